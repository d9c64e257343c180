#include "fleet/raised_errors.h"

#include <algorithm>

#include "errors/state_vocabulary.h"

void SortNewestFirst(std::vector<RaisedError>* raised) {
    std::stable_sort(raised->begin(), raised->end(),
                     [](const RaisedError& a, const RaisedError& b) {
                         if (a.raisedAt != b.raisedAt) return a.raisedAt > b.raisedAt;
                         return a.error->index < b.error->index;
                     });
}

const RaisedError* NewestTaking(const std::vector<RaisedError>& raised, const std::string& word) {
    for (const RaisedError& candidate : raised) {
        if (!candidate.error->Takes(word)) continue;
        if (word == kStateReactivate && candidate.error->IsReminder()) continue;
        return &candidate;
    }
    return nullptr;
}
