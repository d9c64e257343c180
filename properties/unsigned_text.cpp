#include "properties/unsigned_text.h"

#include <cctype>
#include <limits>
#include <stdexcept>

namespace {

uint64_t ParseUnsigned(const std::string& text, uint64_t largest, const char* invalidMessage,
                       const char* rangeMessage) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    const size_t firstDigit = at;
    uint64_t value = 0;
    bool overflow = false;
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at) {
        const uint64_t digit = static_cast<uint64_t>(text[at] - '0');
        if (value > (largest - digit) / 10) overflow = true;
        if (!overflow) value = value * 10 + digit;
    }
    if (at == firstDigit) throw std::invalid_argument(invalidMessage);
    if (overflow) throw std::out_of_range(rangeMessage);
    // Negation wraps in the width of the result, as the C library's conversion does.
    return negative ? (largest - value + 1) & largest : value;
}

}  // namespace

uint32_t ParseUnsigned32(const std::string& text) {
    return static_cast<uint32_t>(ParseUnsigned(text, std::numeric_limits<uint32_t>::max(),
                                               "invalid stoul argument",
                                               "stoul argument out of range"));
}

uint64_t ParseUnsigned64(const std::string& text) {
    return ParseUnsigned(text, std::numeric_limits<uint64_t>::max(), "invalid stoull argument",
                         "stoull argument out of range");
}
