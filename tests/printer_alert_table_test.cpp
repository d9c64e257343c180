// The alert table the SNMP subagent serves, made from hand-built snapshots: its rows and their
// indexes, the device's status, and the values looked up by the names a master may send.
#include "snmp/printer_alert_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "snmp/printer_mib_values.h"
#include "tests/snapshot_fixture.h"

namespace {

const char kCutter[] = "9FB14D87-6D7E-482C-A5C6-2C82EB087F28";
const char kCutterReminder[] = "DEC2E92E-F5E7-4E61-A0BF-560E490AE22F";
const char kMismatch[] = "418ECBFB-4DA0-490D-9520-D89F84108B47";
const char kFonts[] = "F64CAD18-53C3-4659-95AC-A0AAFC0C117D";

std::vector<int32_t> Indexes(const std::vector<PrinterAlertRow>& rows) {
    std::vector<int32_t> indexes;
    for (const PrinterAlertRow& row : rows) indexes.push_back(row.index);
    return indexes;
}

bool ValidUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        if (i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// A row per standing error; a cleared error's row goes and its next occurrence gets a new,
// higher index, also once the table was empty; only critical rows are announced; the counters
// count every row added.
TEST(PrinterAlertTableTest, IndexesRiseAndAreNeverGivenTwice) {
    PrinterAlertTable table;
    std::vector<PrinterAlertRow> added =
        table.Update(SnapshotOf({{kCutter, "Active", 1}, {kCutterReminder, "Inactive", 0}}));
    ASSERT_EQ(Indexes(added), std::vector<int32_t>{1});
    EXPECT_EQ(added[0].alert.severity, AlertSeverity::Critical);
    EXPECT_EQ(added[0].alert.code, 8);
    EXPECT_EQ(added[0].description,
              "Cutter jammed: The cutter cannot return to its home position.");
    EXPECT_EQ(added[0].raisedAt, TestMoment(1));

    // A reminder is a warning: a row, no announcement. An answer keeps the jam's row.
    added = table.Update(SnapshotOf({{kCutter, "OK", 1}, {kCutterReminder, "Active", 2}}));
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(Indexes(table.Rows()), (std::vector<int32_t>{1, 2}));

    added = table.Update(SnapshotOf({{kCutter, "Inactive", 3}, {kCutterReminder, "Active", 2}}));
    EXPECT_TRUE(added.empty());
    EXPECT_EQ(Indexes(table.Rows()), std::vector<int32_t>{2});

    added = table.Update(SnapshotOf({{kCutter, "Active", 4}, {kCutterReminder, "Active", 2}}));
    EXPECT_EQ(Indexes(added), std::vector<int32_t>{3});
    EXPECT_EQ(Indexes(table.Rows()), (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(table.CriticalEvents(), 2u);
    EXPECT_EQ(table.AllEvents(), 3u);

    // Both clear: the table is empty, and the next raise still gets an index never given.
    added = table.Update(SnapshotOf({{kCutter, "Inactive", 5}, {kCutterReminder, "Inactive", 5}}));
    EXPECT_TRUE(added.empty());
    EXPECT_TRUE(table.Rows().empty());
    added = table.Update(SnapshotOf({{kCutter, "Active", 6}, {kCutterReminder, "Inactive", 5}}));
    EXPECT_EQ(Indexes(added), std::vector<int32_t>{4});
    EXPECT_EQ(Indexes(table.Rows()), std::vector<int32_t>{4});
    EXPECT_EQ(table.AllEvents(), 4u);
}

// The parameters are in the description and follow the state while the row keeps its index; a
// description longer than the MIB's 255 octets is cut between UTF-8 sequences.
TEST(PrinterAlertTableTest, TheDescriptionHoldsTheParametersWithinTheMibsLimit) {
    PrinterAlertTable table;
    table.Update(SnapshotOf({{kMismatch, "Active|42|42", 1}}));
    ASSERT_EQ(table.Rows().size(), 1u);
    EXPECT_EQ(table.Rows()[0].description,
              "Media and ribbon do not match: The loaded media asks for ribbon 42; the ribbon in "
              "the printer is another one.");
    table.Update(SnapshotOf({{kMismatch, "Active|43|43", 1}}));
    ASSERT_EQ(table.Rows().size(), 1u);
    EXPECT_EQ(table.Rows()[0].index, 1);
    EXPECT_NE(table.Rows()[0].description.find("ribbon 43;"), std::string::npos);

    for (const std::string& unit : {std::string("é"), std::string("€"), std::string("𝄞")}) {
        std::string long_;
        while (long_.size() < 400) long_ += unit;
        const std::string value = "Active|" + long_ + "|1";
        table.Update(SnapshotOf({{kMismatch, value.c_str(), 1}}));
        const std::string description = table.Rows()[0].description;
        EXPECT_LE(description.size(), 255u) << unit;
        EXPECT_GT(description.size(), 251u) << unit;
        EXPECT_TRUE(ValidUtf8(description)) << unit;
    }
}

// hrDeviceStatus, hrPrinterStatus and hrPrinterDetectedErrorState from the link and the rows.
TEST(PrinterAlertTableTest, TheDeviceStatusFollowsTheLinkAndTheAlerts) {
    const struct {
        const char* what;
        PrinterLink link;
        std::vector<StandingSpec> errors;
        int32_t deviceStatus;
        int32_t printerStatus;
        uint8_t detected[2];
    } cases[] = {
        {"not reached yet", PrinterLink::Connecting, {}, 1, 2, {0, 0}},
        {"no alert", PrinterLink::Connected, {{kCutter, "Inactive", 0}}, 2, 3, {0, 0}},
        {"a reminder", PrinterLink::Connected, {{kCutterReminder, "Active", 0}}, 3, 3, {0, 0x02}},
        {"an import warning", PrinterLink::Connected, {{kFonts, "Active", 0}}, 3, 3, {0, 0}},
        {"a jam and a reminder",
         PrinterLink::Connected,
         {{kCutter, "Active", 0}, {kCutterReminder, "Active", 0}},
         5,
         1,
         {0x04, 0x02}},
        {"hung", PrinterLink::Unresponsive, {{kCutter, "Active", 0}}, 5, 2, {0x06, 0}},
        {"lost", PrinterLink::Reconnecting, {}, 5, 2, {0x02, 0}},
        {"never reached", PrinterLink::Unreachable, {}, 5, 2, {0x02, 0}},
    };
    for (const auto& c : cases) {
        PrinterAlertTable table;
        RaisedErrors now = SnapshotOf(c.errors);
        now.link = c.link;
        table.Update(now);
        const PrinterDeviceState state = table.DeviceState();
        EXPECT_EQ(state.deviceStatus, c.deviceStatus) << c.what;
        EXPECT_EQ(state.printerStatus, c.printerStatus) << c.what;
        EXPECT_EQ(state.detected[0], c.detected[0]) << c.what;
        EXPECT_EQ(state.detected[1], c.detected[1]) << c.what;
    }
}

// What a master may ask for, however odd the name: a GET finds only what is served, a GETNEXT
// the first value after the name within the registration it was sent to, or nothing.
TEST(PrinterAlertTableTest, LooksUpAnyNameAMasterSends) {
    PrinterAlertTable table;
    RaisedErrors now = SnapshotOf({{kCutter, "Active", 1}, {kCutterReminder, "Active", 2}});
    now.link = PrinterLink::Connected;
    table.Update(now);
    const std::vector<MibValue> values = PrinterMibValues(table, 100, TestMoment(5));
    const MibOid entry = {1, 3, 6, 1, 2, 1, 43, 18, 1, 1};
    const MibOid status = {1, 3, 6, 1, 2, 1, 25, 3, 2, 1, 5, kPrinterDeviceIndex};
    auto under = [](MibOid name, std::initializer_list<uint32_t> tail) {
        name.insert(name.end(), tail);
        return name;
    };
    MibOid longest(128, 0xFFFFFFFFu);
    const struct {
        const char* what;
        MibOid name;
        MibOid subtree;
        const char* get;   // OidText of the exact value, or "" for none
        const char* next;  // OidText of the next value, or "" for none
    } cases[] = {
        {"empty", {}, entry, "", "1.3.6.1.2.1.43.18.1.1.1.2000001.1"},
        {"before the table", {1, 3, 6}, entry, "", "1.3.6.1.2.1.43.18.1.1.1.2000001.1"},
        {"the entry itself", entry, entry, "", "1.3.6.1.2.1.43.18.1.1.1.2000001.1"},
        {"a cell", under(entry, {2, kPrinterDeviceIndex, 1}), entry,
         "1.3.6.1.2.1.43.18.1.1.2.2000001.1", "1.3.6.1.2.1.43.18.1.1.2.2000001.2"},
        {"a column's end", under(entry, {2, kPrinterDeviceIndex, 2}), entry,
         "1.3.6.1.2.1.43.18.1.1.2.2000001.2", "1.3.6.1.2.1.43.18.1.1.3.2000001.1"},
        {"another device", under(entry, {2, 1, 1}), entry, "", "1.3.6.1.2.1.43.18.1.1.2.2000001.1"},
        {"a row never given", under(entry, {2, kPrinterDeviceIndex, 7}), entry, "",
         "1.3.6.1.2.1.43.18.1.1.3.2000001.1"},
        {"past the columns", under(entry, {10}), entry, "", ""},
        {"the largest parts", under(entry, {0xFFFFFFFFu, 0xFFFFFFFFu}), entry, "", ""},
        {"longer than a cell", under(entry, {9, kPrinterDeviceIndex, 2, 0}), entry, "", ""},
        {"128 parts", longest, entry, "", ""},
        {"a single cell's registration", status, status, "1.3.6.1.2.1.25.3.2.1.5.2000001", ""},
        {"before a single cell",
         {1, 3, 6, 1, 2, 1, 25},
         status,
         "",
         "1.3.6.1.2.1.25.3.2.1.5.2000001"},
    };
    for (const auto& c : cases) {
        const MibValue* exact = FindMibValue(values, c.name);
        EXPECT_EQ(exact ? OidText(exact->name) : "", c.get) << c.what;
        const MibValue* next = NextMibValue(values, c.name, c.subtree);
        EXPECT_EQ(next ? OidText(next->name) : "", c.next) << c.what;
    }
    // prtAlertTime is the agent's uptime at the raise: 10 s now, the reminder raised 3 s ago;
    // 0 for one raised before the agent started.
    const MibOid reminderTime = under(entry, {9, kPrinterDeviceIndex, 2});
    const std::vector<MibValue> later = PrinterMibValues(table, 1000, TestMoment(5));
    const MibValue* time = FindMibValue(later, reminderTime);
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->type, MibValue::Type::TimeTicks);
    EXPECT_EQ(time->number, 700);
    time = FindMibValue(values, reminderTime);
    ASSERT_NE(time, nullptr);
    EXPECT_EQ(time->number, 0);
}

}  // namespace
