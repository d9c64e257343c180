#include "snmp/printer_mib_values.h"

#include <algorithm>

namespace {

const MibOid kPrtAlertEntry = {1, 3, 6, 1, 2, 1, 43, 18, 1, 1};
const MibOid kPrtGeneralEntry = {1, 3, 6, 1, 2, 1, 43, 5, 1, 1};
const MibOid kHrDeviceEntry = {1, 3, 6, 1, 2, 1, 25, 3, 2, 1};
const MibOid kHrPrinterEntry = {1, 3, 6, 1, 2, 1, 25, 3, 5, 1};
const MibOid kHrDevicePrinter = {1, 3, 6, 1, 2, 1, 25, 3, 1, 5};

constexpr uint32_t kAlertCriticalEvents = 18;
constexpr uint32_t kAlertAllEvents = 19;
// At most 64 octets (hrDeviceDescr).
constexpr char kDeviceDescription[] = "Label printer (errors by vorel-host)";

MibOid Under(const MibOid& entry, std::initializer_list<uint32_t> tail) {
    MibOid name = entry;
    name.insert(name.end(), tail);
    return name;
}

MibValue Integer(MibOid name, int64_t number, MibValue::Type type = MibValue::Type::Integer) {
    MibValue value;
    value.name = std::move(name);
    value.type = type;
    value.number = number;
    return value;
}

MibValue Octets(MibOid name, std::string octets) {
    MibValue value;
    value.name = std::move(name);
    value.type = MibValue::Type::OctetString;
    value.octets = std::move(octets);
    return value;
}

bool Below(const MibOid& name, const MibOid& subtree) {
    return name.size() >= subtree.size() &&
           std::equal(subtree.begin(), subtree.end(), name.begin());
}

// The row's value of column (1 to 9) of prtAlertEntry.
MibValue AlertColumn(const PrinterAlertRow& row, uint32_t column, uint32_t uptimeTicks,
                     std::chrono::system_clock::time_point now) {
    const MibOid name =
        Under(kPrtAlertEntry, {column, kPrinterDeviceIndex, static_cast<uint32_t>(row.index)});
    switch (column) {
        case 1:
            return Integer(name, row.index);
        case 2:
            return Integer(name, static_cast<int64_t>(row.alert.severity));
        case 3:
            return Integer(name, static_cast<int64_t>(row.alert.training));
        case 4:
            return Integer(name, static_cast<int64_t>(row.alert.group));
        case 5:
            return Integer(name, row.alert.groupIndex);
        case 6:
            return Integer(name, row.alert.location);
        case 7:
            return Integer(name, row.alert.code);
        case 8:
            return Octets(name, row.description);
        default: {
            const auto age =
                std::chrono::duration_cast<std::chrono::milliseconds>(now - row.raisedAt).count() /
                10;
            const int64_t ticks =
                std::max<int64_t>(0, int64_t{uptimeTicks} - std::max<int64_t>(0, age));
            return Integer(name, ticks, MibValue::Type::TimeTicks);
        }
    }
}

}  // namespace

std::vector<MibOid> PrinterMibRegistrations() {
    return {Under(kHrDeviceEntry, {1, kPrinterDeviceIndex}),
            Under(kHrDeviceEntry, {2, kPrinterDeviceIndex}),
            Under(kHrDeviceEntry, {3, kPrinterDeviceIndex}),
            Under(kHrDeviceEntry, {4, kPrinterDeviceIndex}),
            Under(kHrDeviceEntry, {5, kPrinterDeviceIndex}),
            Under(kHrDeviceEntry, {6, kPrinterDeviceIndex}),
            Under(kHrPrinterEntry, {1, kPrinterDeviceIndex}),
            Under(kHrPrinterEntry, {2, kPrinterDeviceIndex}),
            Under(kPrtGeneralEntry, {kAlertCriticalEvents, kPrinterDeviceIndex}),
            Under(kPrtGeneralEntry, {kAlertAllEvents, kPrinterDeviceIndex}),
            kPrtAlertEntry};
}

std::vector<MibValue> PrinterMibValues(const PrinterAlertTable& table, uint32_t uptimeTicks,
                                       std::chrono::system_clock::time_point now) {
    const PrinterDeviceState state = table.DeviceState();
    std::vector<MibValue> values;
    values.push_back(Integer(Under(kHrDeviceEntry, {1, kPrinterDeviceIndex}), kPrinterDeviceIndex));
    MibValue type;
    type.name = Under(kHrDeviceEntry, {2, kPrinterDeviceIndex});
    type.type = MibValue::Type::ObjectId;
    type.objectId = kHrDevicePrinter;
    values.push_back(type);
    values.push_back(Octets(Under(kHrDeviceEntry, {3, kPrinterDeviceIndex}), kDeviceDescription));
    // No product registration: the ProductID of "unknown".
    MibValue product;
    product.name = Under(kHrDeviceEntry, {4, kPrinterDeviceIndex});
    product.type = MibValue::Type::ObjectId;
    product.objectId = {0, 0};
    values.push_back(product);
    values.push_back(Integer(Under(kHrDeviceEntry, {5, kPrinterDeviceIndex}), state.deviceStatus));
    values.push_back(Integer(Under(kHrDeviceEntry, {6, kPrinterDeviceIndex}), table.DeviceErrors(),
                             MibValue::Type::Counter32));
    values.push_back(
        Integer(Under(kHrPrinterEntry, {1, kPrinterDeviceIndex}), state.printerStatus));
    values.push_back(Octets(Under(kHrPrinterEntry, {2, kPrinterDeviceIndex}),
                            std::string(reinterpret_cast<const char*>(state.detected), 2)));
    values.push_back(Integer(Under(kPrtGeneralEntry, {kAlertCriticalEvents, kPrinterDeviceIndex}),
                             table.CriticalEvents(), MibValue::Type::Counter32));
    values.push_back(Integer(Under(kPrtGeneralEntry, {kAlertAllEvents, kPrinterDeviceIndex}),
                             table.AllEvents(), MibValue::Type::Counter32));
    const std::vector<PrinterAlertRow> rows = table.Rows();
    for (uint32_t column = 1; column <= 9; ++column) {
        for (const PrinterAlertRow& row : rows) {
            values.push_back(AlertColumn(row, column, uptimeTicks, now));
        }
    }
    std::sort(values.begin(), values.end(),
              [](const MibValue& a, const MibValue& b) { return a.name < b.name; });
    return values;
}

const MibValue* FindMibValue(const std::vector<MibValue>& values, const MibOid& name) {
    auto found =
        std::lower_bound(values.begin(), values.end(), name,
                         [](const MibValue& value, const MibOid& key) { return value.name < key; });
    return found != values.end() && found->name == name ? &*found : nullptr;
}

const MibValue* NextMibValue(const std::vector<MibValue>& values, const MibOid& name,
                             const MibOid& subtree) {
    // A search that starts before the subtree starts at its beginning.
    auto next = name < subtree ? std::lower_bound(values.begin(), values.end(), subtree,
                                                  [](const MibValue& value, const MibOid& key) {
                                                      return value.name < key;
                                                  })
                               : std::upper_bound(values.begin(), values.end(), name,
                                                  [](const MibOid& key, const MibValue& value) {
                                                      return key < value.name;
                                                  });
    return next != values.end() && Below(next->name, subtree) ? &*next : nullptr;
}

MibOid PrinterV2AlertOid() {
    return {1, 3, 6, 1, 2, 1, 43, 18, 2, 0, 1};
}

std::vector<MibValue> PrinterV2AlertVarbinds(const PrinterAlertRow& row) {
    std::vector<MibValue> varbinds;
    for (uint32_t column = 1; column <= 7; ++column) {
        if (column == 3) continue;  // the training level is not among the notification's objects
        varbinds.push_back(AlertColumn(row, column, 0, row.raisedAt));
    }
    return varbinds;
}

std::string OidText(const MibOid& name) {
    std::string text;
    for (uint32_t part : name) {
        if (!text.empty()) text += '.';
        text += std::to_string(part);
    }
    return text;
}
