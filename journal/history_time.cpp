/*
 * Turns the text of a history time option into milliseconds since 1970-01-01 UTC. ParseHistoryTime
 * first checks the shape of the text character by character with Digits, then checks the calendar
 * with DaysIn and IsLeap, and only then counts days with DaysSinceEpoch, so the arithmetic never
 * sees a month outside 1 to 12 or a day the month lacks.
 */
#include "journal/history_time.h"

#include <cstdint>

namespace {

// count decimal digits of text from at; false when one is no digit (or the text ends).
bool Digits(const std::string& text, size_t at, size_t count, int* value) {
    // Checking the length first keeps every index below text.size(): for "2026-1", Digits(text, 5,
    // 2) fails here instead of reading on.
    if (at + count > text.size()) return false;
    *value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        *value = *value * 10 + (text[i] - '0');
    }
    return true;
}

bool IsLeap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysIn(int year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeap(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the day of the proleptic Gregorian calendar (H. Hinnant's
// days_from_civil): no time_t, which is 32 bits on the printer.
int64_t DaysSinceEpoch(int year, int month, int day) {
    // Worked for 1970-01-01: y = 1969, era = 4, yearOfEra = 369, dayOfYear = 306, dayOfEra =
    // 135080, and 4 * 146097 + 135080 - 719468 = 0. Counting years from March puts 29 February
    // last in its year.
    const int64_t y = year - (month <= 2 ? 1 : 0);
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yearOfEra = y - era * 400;
    const int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

Result<JournalTime> ParseHistoryTime(const std::string& what, const std::string& text) {
    const Failure refused = Fail(
        what + " needs a time such as 2026-12-13 or 2026-12-13T10:15:00Z, not \"" + text + "\"");
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // operator[] at size() yields the null character, so on the four-character text "2026" text[4]
    // just fails the '-' test.
    if (!Digits(text, 0, 4, &year) || text[4] != '-' || !Digits(text, 5, 2, &month) ||
        text[7] != '-' || !Digits(text, 8, 2, &day)) {
        return refused;
    }
    int64_t milliseconds = 0;
    if (text.size() > 10) {
        if (text[10] != 'T' || !Digits(text, 11, 2, &hour) || text[13] != ':' ||
            !Digits(text, 14, 2, &minute) || text[16] != ':' || !Digits(text, 17, 2, &second)) {
            return refused;
        }
        size_t at = 19;
        if (at < text.size() && text[at] == '.') {
            const size_t first = ++at;
            // Each fraction digit weighs a tenth of the one before, and from the fourth digit on
            // scale is 0: ".5" gives 500 ms, ".1234" gives 123 ms.
            int64_t scale = 100;
            for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, scale /= 10) {
                milliseconds += (text[at] - '0') * scale;
            }
            if (at == first) return refused;
        }
        // Only a single 'Z' may end the text; an offset such as "+01:00" is refused.
        if (at + 1 != text.size() || text[at] != 'Z') return refused;
    }
    const std::string said = what + ": \"" + text + "\" ";
    if (year == 0) return Fail(said + "has no year 0 (years run from 0001 to 9999)");
    if (month < 1 || month > 12) return Fail(said + "has no month " + std::to_string(month));
    if (day < 1 || day > DaysIn(year, month)) {
        return Fail(said + "has no day " + std::to_string(day) + " (month " +
                    std::to_string(month) + " of " + std::to_string(year) + " has " +
                    std::to_string(DaysIn(year, month)) + " days)");
    }
    if (hour > 23 || minute > 59 || second > 59) {
        return Fail(said + "is no time of day (00:00:00 to 23:59:59)");
    }
    const int64_t seconds = DaysSinceEpoch(year, month, day) * 86400 + hour * 3600 + minute * 60 +
                            static_cast<int64_t>(second);
    return JournalTime(std::chrono::milliseconds(seconds * 1000 + milliseconds));
}
