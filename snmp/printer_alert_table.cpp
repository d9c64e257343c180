#include "snmp/printer_alert_table.h"

#include <algorithm>
#include <climits>

namespace {

// PrtLocalizedDescriptionStringTC is at most 255 octets; a cut never splits a UTF-8 sequence.
std::string Description(const std::string& text) {
    constexpr size_t kLimit = 255;
    if (text.size() <= kLimit) return text;
    size_t end = kLimit;
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

bool LinkDown(PrinterLink link) {
    return link == PrinterLink::Unresponsive || link == PrinterLink::Reconnecting ||
           link == PrinterLink::Unreachable;
}

void SetBit(uint8_t (&octets)[2], DetectedError bit) {
    if (bit == DetectedError::None) return;
    const int number = static_cast<int>(bit);
    octets[number / 8] = static_cast<uint8_t>(octets[number / 8] | (0x80 >> (number % 8)));
}

}  // namespace

std::vector<PrinterAlertRow> PrinterAlertTable::Update(const RaisedErrors& now) {
    std::vector<PrinterAlertRow> added;
    std::lock_guard<std::mutex> hold(lock_);
    link_ = now.link;
    std::map<std::string, PrinterAlertRow> standing;
    for (const ErrorStanding& error : now.errors) {
        // The row stays while the condition stands, acknowledged or not.
        if (!error.error || !error.Standing()) continue;
        const ErrorDescription& description = *error.error;
        auto kept = rows_.find(description.guid);
        const bool fresh = kept == rows_.end();
        PrinterAlertRow row;
        if (!fresh) {
            row = kept->second;
        } else {
            // Past the largest index the table must start again from 1, which the RFC allows
            // only when the agent restarts; a host would need two billion raises to get there.
            if (lastIndex_ == INT32_MAX) continue;
            row.index = ++lastIndex_;
            row.alert = PrinterMibAlertOf(description);
            row.raisedAt = error.raisedAt.value_or(RaisedErrors::Clock::now());
        }
        // The title and the body, which holds the parameters (the ribbon a media asks for); they
        // may change while the error stands.
        const ShownTexts texts = description.Texts(error.state.parameters);
        row.description = Description(texts.title + ": " + texts.body);
        if (fresh) {
            ++allEvents_;
            if (row.alert.severity == AlertSeverity::Critical) {
                ++criticalEvents_;
                added.push_back(row);
            }
        }
        standing.emplace(description.guid, std::move(row));
    }
    rows_ = std::move(standing);
    return added;
}

std::vector<PrinterAlertRow> PrinterAlertTable::Rows() const {
    std::vector<PrinterAlertRow> rows;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (const auto& entry : rows_) rows.push_back(entry.second);
    }
    std::sort(rows.begin(), rows.end(),
              [](const PrinterAlertRow& a, const PrinterAlertRow& b) { return a.index < b.index; });
    return rows;
}

PrinterDeviceState PrinterAlertTable::DeviceState() const {
    std::lock_guard<std::mutex> hold(lock_);
    PrinterDeviceState state;
    bool critical = false;
    for (const auto& entry : rows_) {
        SetBit(state.detected, entry.second.alert.detected);
        critical = critical || entry.second.alert.severity == AlertSeverity::Critical;
    }
    // RFC 2790's pairs: running/idle, warning/idle with a non-critical alert, down/other with a
    // critical one; a printer that cannot be reached is down, offline and of unknown status.
    if (LinkDown(link_)) {
        SetBit(state.detected, DetectedError::Offline);
        state.deviceStatus = 5;
        state.printerStatus = 2;
    } else if (link_ == PrinterLink::Connecting) {
        state.deviceStatus = 1;
        state.printerStatus = 2;
    } else if (critical) {
        state.deviceStatus = 5;
        state.printerStatus = 1;
    } else if (!rows_.empty()) {
        state.deviceStatus = 3;
        state.printerStatus = 3;
    } else {
        state.deviceStatus = 2;
        state.printerStatus = 3;
    }
    return state;
}

uint32_t PrinterAlertTable::CriticalEvents() const {
    std::lock_guard<std::mutex> hold(lock_);
    return criticalEvents_;
}

uint32_t PrinterAlertTable::AllEvents() const {
    std::lock_guard<std::mutex> hold(lock_);
    return allEvents_;
}
