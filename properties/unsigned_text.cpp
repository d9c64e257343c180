/*
 * Implements both parsers with one 64-bit routine bounded by the type's largest value. It skips
 * white space and a sign, then hands the digit run to ParseDecimal, whose failure becomes the
 * out-of-range error.
 */
#include "properties/unsigned_text.h"

#include <cctype>
#include <limits>
#include <stdexcept>

#include "base/decimal_number.h"

namespace {

// The C library's leniency around the one strict reading of the digits.
uint64_t ParseUnsigned(const std::string& text, uint64_t largest, const char* invalidMessage,
                       const char* rangeMessage) {
    size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at] == '-';
        ++at;
    }
    // Only the digit run is read, so "12abc" gives 12.
    const size_t digits = DecimalDigitsAt(text, at);
    // A lone sign such as "+" has no digits and fails here too.
    if (digits == 0) throw std::invalid_argument(invalidMessage);
    const Result<uint64_t> value = ParseDecimal(text.substr(at, digits), 0, largest);
    if (!value) throw std::out_of_range(rangeMessage);
    // Negation wraps in the width of the result, as the C library's conversion does.
    return negative ? (largest - value.Value() + 1) & largest : value.Value();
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
