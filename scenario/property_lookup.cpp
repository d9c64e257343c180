#include "scenario/property_lookup.h"

#include <cctype>
#include <cstdint>
#include <limits>

#include "base/decimal_number.h"
#include "properties/bool_property.h"
#include "properties/uint32_property.h"
#include "properties/uint64_property.h"
#include "session/property_names.h"

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

ValueKind KindOf(const Property& property) {
    if (dynamic_cast<const BoolProperty*>(&property)) return ValueKind::Bool;
    if (dynamic_cast<const UInt32Property*>(&property)) return ValueKind::UInt32;
    if (dynamic_cast<const UInt64Property*>(&property)) return ValueKind::UInt64;
    return ValueKind::String;
}

const char* KindName(ValueKind kind) {
    switch (kind) {
        case ValueKind::Bool:
            return "Bool";
        case ValueKind::UInt32:
            return "UInt32";
        case ValueKind::UInt64:
            return "UInt64";
        case ValueKind::String:
            break;
    }
    return "String";
}

bool NormalizeValue(ValueKind kind, const std::string& text, std::string* canonical,
                    std::string* problem) {
    switch (kind) {
        case ValueKind::Bool:
            if (Lower(text) == "true" || Lower(text) == "false") {
                *canonical = Lower(text) == "true" ? "True" : "False";
                return true;
            }
            *problem = "\"" + text + "\" is not a boolean (True or False)";
            return false;
        case ValueKind::UInt32:
            if (const Result<uint64_t> number =
                    ParseDecimal(text, 0, std::numeric_limits<uint32_t>::max())) {
                *canonical = std::to_string(number.Value());
                return true;
            }
            *problem = "\"" + text + "\" is not an unsigned 32-bit number";
            return false;
        case ValueKind::UInt64:
            if (const Result<uint64_t> number = ParseDecimal(text)) {
                *canonical = std::to_string(number.Value());
                return true;
            }
            *problem = "\"" + text + "\" is not an unsigned 64-bit number";
            return false;
        case ValueKind::String:
            break;
    }
    *canonical = text;
    return true;
}

bool FindCandidate(const std::vector<PropertyCandidate>& candidates, const std::string& spec,
                   size_t* index, std::string* problem) {
    std::vector<size_t> matches;
    auto collect = [&](auto matching) {
        matches.clear();
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (matching(*candidates[i].property)) matches.push_back(i);
        }
        return !matches.empty();
    };
    const size_t colon = spec.find(':');
    const size_t slash = spec.rfind('/');
    bool found = false;
    if (IsGuidText(spec)) {
        found = collect([&](const Property& p) { return p.GetGuid() == spec; });
    } else if (colon != std::string::npos && IsGuidText(spec.substr(0, colon))) {
        const std::string group = spec.substr(0, colon);
        const std::string guid = spec.substr(colon + 1);
        found = collect(
            [&](const Property& p) { return p.GetGroupGuid() == group && p.GetGuid() == guid; });
    }
    if (!found) found = collect([&](const Property& p) { return p.GetName() == spec; });
    if (!found && slash != std::string::npos) {
        const std::string group = spec.substr(0, slash);
        const std::string name = spec.substr(slash + 1);
        found = collect([&](const Property& p) {
            return p.GetName() == name && (p.GetGroupName() == group || p.GetGroupGuid() == group);
        });
    }
    if (matches.size() == 1) {
        *index = matches[0];
        return true;
    }
    if (matches.empty()) {
        std::vector<std::string> names;
        for (const PropertyCandidate& candidate : candidates) {
            names.push_back(candidate.property->GetName());
        }
        *problem = "no property \"" + spec + "\"" + SuggestionText(NearestNames(spec, names));
        return false;
    }
    *problem = "\"" + spec + "\" is ambiguous; say which:";
    for (size_t i : matches) {
        const Property& p = *candidates[i].property;
        *problem += " \"" + DisplayName(p) + "\" (" + p.GetGroupGuid() + ":" + p.GetGuid() + ")";
    }
    return false;
}
