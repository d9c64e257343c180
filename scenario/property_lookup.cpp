/*
 * Resolves what a scenario writer typed to one property among the candidates. It tries in turn an
 * exact GUID, "groupGUID:propertyGUID", a plain name, and "Group/Name" with the group given by
 * name or GUID, keeping the first form that matches anything. A single match is the answer. No
 * match fails with the nearest known names, and several fail listing each with its GUID pair.
 */
#include "scenario/property_lookup.h"

#include "session/property_names.h"

Result<size_t> FindCandidate(const std::vector<PropertyCandidate>& candidates,
                             const std::string& spec) {
    std::vector<size_t> matches;
    // Each call replaces the previous matches and reports whether any were found.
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
    // Also reached when a GUID-shaped spec matched nothing. Whole names are tried before splitting
    // at the last slash, so a property whose own name holds a slash is still found by that name.
    if (!found) found = collect([&](const Property& p) { return p.GetName() == spec; });
    if (!found && slash != std::string::npos) {
        const std::string group = spec.substr(0, slash);
        const std::string name = spec.substr(slash + 1);
        found = collect([&](const Property& p) {
            return p.GetName() == name && (p.GetGroupName() == group || p.GetGroupGuid() == group);
        });
    }
    if (matches.size() == 1) return matches[0];
    if (matches.empty()) {
        std::vector<std::string> names;
        for (const PropertyCandidate& candidate : candidates) {
            names.push_back(candidate.property->GetName());
        }
        return Fail("no property \"" + spec + "\"" + SuggestionText(NearestNames(spec, names)));
    }
    std::string problem = "\"" + spec + "\" is ambiguous; say which:";
    for (size_t i : matches) {
        const Property& p = *candidates[i].property;
        problem += " \"" + DisplayName(p) + "\" (" + p.GetGroupGuid() + ":" + p.GetGuid() + ")";
    }
    return Fail(problem);
}
