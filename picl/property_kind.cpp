/*
 * Maps PropertyKind to and from its exact name, and checks value text against a kind so that each
 * value has one canonical text. A Bool takes true or false in any letter case. The unsigned kinds
 * go through ParseDecimal, bounded by the kind's maximum, and are printed back with
 * std::to_string. String text passes through unchanged.
 */
#include "picl/property_kind.h"

#include <cstdint>
#include <limits>

#include "base/decimal_number.h"

namespace {

// Folds only the ASCII capitals of text and compares against word, which must be lowercase: "TrUe"
// matches "true", while "truex" fails the length check after the loop.
bool EqualsIgnoringCase(const std::string& text, const char* word) {
    size_t at = 0;
    for (; word[at] != '\0'; ++at) {
        if (at >= text.size()) return false;
        char c = text[at];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[at]) return false;
    }
    return at == text.size();
}

// Strict: a typing error in a model, a command or a scenario is reported instead of being read
// as some number.
Result<std::string> NormalizeUnsigned(const std::string& text, uint64_t largest) {
    // Bounded from 0 to largest, so for UInt32 "4294967296" fails; printing the parsed number
    // again gives the canonical text.
    const Result<uint64_t> value = ParseDecimal(text, 0, largest);
    if (!value) return value.Forward();
    return std::to_string(value.Value());
}

}  // namespace

const char* KindName(PropertyKind kind) {
    switch (kind) {
        case PropertyKind::Bool:
            return "Bool";
        case PropertyKind::String:
            return "String";
        case PropertyKind::UInt32:
            return "UInt32";
        case PropertyKind::UInt64:
            return "UInt64";
    }
    // Reached only for a value outside the four enumerators, such as one cast from an integer.
    return "";
}

bool ParseKindName(const std::string& text, PropertyKind* kind) {
    for (PropertyKind candidate :
         {PropertyKind::Bool, PropertyKind::String, PropertyKind::UInt32, PropertyKind::UInt64}) {
        if (text == KindName(candidate)) {
            *kind = candidate;
            return true;
        }
    }
    return false;
}

Result<std::string> NormalizeValue(PropertyKind kind, const std::string& text) {
    switch (kind) {
        case PropertyKind::Bool:
            if (EqualsIgnoringCase(text, "true")) return std::string("True");
            if (EqualsIgnoringCase(text, "false")) return std::string("False");
            return Fail("\"" + text + "\" is neither True nor False");
        case PropertyKind::String:
            return text;
        case PropertyKind::UInt32:
            return NormalizeUnsigned(text, std::numeric_limits<uint32_t>::max());
        case PropertyKind::UInt64:
            return NormalizeUnsigned(text, std::numeric_limits<uint64_t>::max());
    }
    // As in KindName, only a kind outside the enumerators gets here.
    return Fail("unknown kind");
}
