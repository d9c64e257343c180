/*
 * Turns the --journal-keep text into JournalLimits. It splits at the first comma into an age and
 * an optional size, and sets only maxAge and maxBytes. keepUnsent and pruneEvery keep their
 * defaults.
 */
#include "journal/journal_limits.h"

#include "base/decimal_number.h"

namespace {

// Digits, at most nine of them, then a unit; false for anything else.
bool NumberWithUnit(const std::string& text, uint64_t* number, std::string* unit) {
    const size_t digits = DecimalDigitsAt(text);
    // The 999999999 bound caps the number at nine digits. The unit is everything after the digits
    // and is compared exactly, so "90D" or "90 d" fail.
    const Result<uint64_t> parsed = ParseDecimal(text.substr(0, digits), 0, 999999999);
    if (!parsed) return false;
    *number = parsed.Value();
    *unit = text.substr(digits);
    return true;
}

}  // namespace

Result<JournalLimits> ParseJournalLimits(const std::string& text) {
    const size_t comma = text.find(',');
    const std::string age = text.substr(0, comma);
    const std::string size = comma == std::string::npos ? "" : text.substr(comma + 1);
    JournalLimits parsed;
    uint64_t number = 0;
    std::string unit;
    if (!NumberWithUnit(age, &number, &unit) || (unit != "d" && unit != "h") ||
        (unit == "h" && number == 0) || (unit == "d" && number == 0)) {
        return Fail(
            "--journal-keep needs AGE[,SIZE] such as 90d or 90d,64MB (AGE in d or h, at least "
            "1h), not \"" +
            text + "\"");
    }
    parsed.maxAge = std::chrono::hours(unit == "d" ? number * 24 : number);
    if (comma != std::string::npos) {
        uint64_t scale = 0;
        if (NumberWithUnit(size, &number, &unit)) {
            scale = unit == "KB"   ? 1024
                    : unit == "MB" ? 1024 * 1024
                    : unit == "GB" ? 1ull << 30
                                   : 0;
        }
        // "64KB" is 65536 bytes and passes, while "63KB" and "0MB" fail. A trailing comma leaves
        // size empty, which also fails. The largest product, 999999999 × 2^30, still fits in
        // uint64_t.
        if (scale == 0 || number * scale < 64 * 1024) {
            return Fail(
                "--journal-keep needs a SIZE such as 64MB (in KB, MB or GB, at least 64KB), not "
                "\"" +
                size + "\"");
        }
        parsed.maxBytes = number * scale;
    }
    return parsed;
}
