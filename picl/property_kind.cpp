#include "picl/property_kind.h"

#include <cstdint>
#include <limits>

#include "base/decimal_number.h"

namespace {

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
bool NormalizeUnsigned(const std::string& text, uint64_t largest, std::string* canonical,
                       std::string* problem) {
    const Result<uint64_t> value = ParseDecimal(text, 0, largest);
    if (!value) {
        *problem = value.Problem();
        return false;
    }
    *canonical = std::to_string(value.Value());
    return true;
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

bool NormalizeValue(PropertyKind kind, const std::string& text, std::string* canonical,
                    std::string* problem) {
    switch (kind) {
        case PropertyKind::Bool:
            if (EqualsIgnoringCase(text, "true")) {
                *canonical = "True";
                return true;
            }
            if (EqualsIgnoringCase(text, "false")) {
                *canonical = "False";
                return true;
            }
            *problem = "\"" + text + "\" is neither True nor False";
            return false;
        case PropertyKind::String:
            *canonical = text;
            return true;
        case PropertyKind::UInt32:
            return NormalizeUnsigned(text, std::numeric_limits<uint32_t>::max(), canonical,
                                     problem);
        case PropertyKind::UInt64:
            return NormalizeUnsigned(text, std::numeric_limits<uint64_t>::max(), canonical,
                                     problem);
    }
    *problem = "unknown kind";
    return false;
}
