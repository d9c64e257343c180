#include "base/nearest_names.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Edits (insert, delete, replace, swap two neighbours) from one text to the other when there are
// at most limit of them, else limit + 1. Only the cells within limit of the table's diagonal can
// hold less, so each row computes those; three rows, as a swap looks back two.
size_t EditDistance(const std::string& a, const std::string& b, size_t limit) {
    const size_t far = limit + 1;
    std::vector<size_t> before(b.size() + 1, far), last(b.size() + 1, far), row(b.size() + 1, far);
    for (size_t j = 0; j <= b.size() && j <= limit; ++j) last[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        std::fill(row.begin(), row.end(), far);
        if (i <= limit) row[0] = i;
        const size_t from = i > limit ? i - limit : 1;
        const size_t to = std::min(b.size(), i + limit);
        for (size_t j = from; j <= to; ++j) {
            const size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            size_t edits = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                edits = std::min(edits, before[j - 2] + 1);
            }
            row[j] = std::min(edits, far);
        }
        std::swap(before, last);
        std::swap(last, row);
    }
    return last[b.size()];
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
        // A part of a name ("media out") or a name with more around it is near too.
        const bool contains = wanted.size() >= 3 && (candidate.find(wanted) != std::string::npos ||
                                                     wanted.find(candidate) != std::string::npos);
        // No fewer edits than the lengths differ: most names need no table at all.
        const size_t apart =
            std::max(wanted.size(), candidate.size()) - std::min(wanted.size(), candidate.size());
        if (apart > allowed && !contains) continue;
        size_t distance = EditDistance(wanted, candidate, allowed);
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

bool SameNameAnyCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}
