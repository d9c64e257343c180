#include "base/nearest_names.h"

#include <algorithm>
#include <cctype>
#include <utility>

namespace {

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
