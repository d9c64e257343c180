#include "app/property_lookup.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>

#include "properties/bool_property.h"
#include "properties/uint32_property.h"
#include "properties/uint64_property.h"

namespace {

bool IsDecimal(const std::string& text, uint64_t max, uint64_t* value) {
    if (text.empty() || text.size() > 20) return false;
    uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const uint64_t digit = static_cast<uint64_t>(c - '0');
        if (result > (max - digit) / 10) return false;
        result = result * 10 + digit;
    }
    *value = result;
    return true;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Edits (insert, delete, replace, swap two neighbours) from one text to the other.
size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

}  // namespace

std::vector<std::string> NearestNames(const std::string& typed,
                                      const std::vector<std::string>& names, size_t max) {
    // Names are a few dozen characters at most; longer input is surely not a near miss.
    constexpr size_t kLongest = 200;
    const std::string wanted = Lower(typed);
    if (wanted.empty() || wanted.size() > kLongest) return {};
    const size_t allowed = std::max<size_t>(2, wanted.size() / 3);
    std::vector<std::pair<size_t, std::string>> near;
    for (const std::string& name : names) {
        const std::string candidate = Lower(name);
        if (candidate.size() > kLongest) continue;
        size_t distance = EditDistance(wanted, candidate);
        // A part of a name ("media out") or a name with more around it is near too.
        const bool contains = wanted.size() >= 3 && (candidate.find(wanted) != std::string::npos ||
                                                     wanted.find(candidate) != std::string::npos);
        if (distance > allowed && !contains) continue;
        if (contains) distance = std::min(distance, allowed);
        const bool seen = std::any_of(near.begin(), near.end(),
                                      [&name](const auto& entry) { return entry.second == name; });
        if (!seen) near.emplace_back(distance, name);
    }
    std::stable_sort(near.begin(), near.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> result;
    for (size_t i = 0; i < near.size() && i < max; ++i) result.push_back(near[i].second);
    return result;
}

std::string SuggestionText(const std::vector<std::string>& suggestions) {
    if (suggestions.empty()) return std::string();
    std::string text = " (did you mean ";
    for (size_t i = 0; i < suggestions.size(); ++i) {
        if (i > 0) text += i + 1 == suggestions.size() ? " or " : ", ";
        text += "\"" + suggestions[i] + "\"";
    }
    return text + "?)";
}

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
    uint64_t number = 0;
    switch (kind) {
        case ValueKind::Bool:
            if (Lower(text) == "true" || Lower(text) == "false") {
                *canonical = Lower(text) == "true" ? "True" : "False";
                return true;
            }
            *problem = "\"" + text + "\" is not a boolean (True or False)";
            return false;
        case ValueKind::UInt32:
            if (IsDecimal(text, std::numeric_limits<uint32_t>::max(), &number)) {
                *canonical = std::to_string(number);
                return true;
            }
            *problem = "\"" + text + "\" is not an unsigned 32-bit number";
            return false;
        case ValueKind::UInt64:
            if (IsDecimal(text, std::numeric_limits<uint64_t>::max(), &number)) {
                *canonical = std::to_string(number);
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

bool IsGuidText(const std::string& text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

std::string DisplayName(const Property& property) {
    return property.GetGroupName() + "/" + property.GetName();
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
