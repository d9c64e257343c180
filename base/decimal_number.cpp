#include "base/decimal_number.h"

Result<uint64_t> ParseDecimal(const std::string& text, uint64_t least, uint64_t most) {
    if (text.empty()) return Fail("an empty text is not a number");
    uint64_t value = 0;
    bool tooLarge = false;
    for (const char c : text) {
        if (c < '0' || c > '9') return Fail("\"" + text + "\" is not an unsigned decimal number");
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        // Every digit is still checked, so "99999999999999999999x" is no number at all.
        if (tooLarge || digit > most || value > (most - digit) / 10) {
            tooLarge = true;
            continue;
        }
        value = value * 10 + digit;
    }
    if (tooLarge) return Fail("\"" + text + "\" is larger than " + std::to_string(most));
    if (value < least) return Fail("\"" + text + "\" is smaller than " + std::to_string(least));
    return value;
}

size_t DecimalDigitsAt(const std::string& text, size_t at) {
    size_t end = at;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    return end - at;
}
