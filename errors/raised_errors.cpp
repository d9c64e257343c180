#include "errors/raised_errors.h"

#include <algorithm>

#include "errors/state_vocabulary.h"

const char* const kAnswerSources[3] = {"panel", "mqtt", "scenario"};

void RaisedErrors::ErrorsKnown(std::vector<ErrorStanding> standings) {
    errors = std::move(standings);
    for (const ErrorStanding& standing : errors) {
        for (const ErrorAnswer& answer : standing.error->answers) {
            for (const char* source : kAnswerSources) answers[{answer.word, source}];
        }
    }
}

const ErrorStanding* RaisedErrors::Find(const ErrorDescription& error) const {
    if (error.index >= errors.size() || errors[error.index].error.get() != &error) return nullptr;
    return &errors[error.index];
}

void RaisedErrors::Apply(const ErrorNews& news) {
    if (Find(*news.error) == nullptr) return;
    ErrorStanding& standing = errors[news.error->index];
    const bool began = !standing.Outstanding() && IsOutstanding(news.Phase());
    standing.known = true;
    standing.value = news.value;
    standing.state = news.now;
    standing.since = news.time;
    if (!IsOutstanding(news.Phase())) {
        // An occurrence ends with its answer.
        standing.raisedAt.reset();
        standing.occurrence = 0;
        standing.answer.reset();
        return;
    }
    standing.raisedAt = news.raisedAt ? news.raisedAt : news.time;
    standing.occurrence = news.occurrence;
    standing.answer = news.answer;
    if (began) ++standing.occurrences;
}

void RaisedErrors::Apply(const AnswerNews& answer) {
    ++answers[{answer.note.word, answer.note.origin.source}];
    if (Find(*answer.error) == nullptr) return;
    ErrorStanding& standing = errors[answer.error->index];
    if (standing.Outstanding()) standing.answer = answer.note;
}

std::vector<const ErrorStanding*> RaisedErrors::RaisedNewestFirst() const {
    std::vector<const ErrorStanding*> raised;
    for (const ErrorStanding& standing : errors) {
        if (standing.Raised()) raised.push_back(&standing);
    }
    std::stable_sort(raised.begin(), raised.end(),
                     [](const ErrorStanding* a, const ErrorStanding* b) {
                         const Clock::time_point at = a->raisedAt.value_or(a->since);
                         const Clock::time_point bt = b->raisedAt.value_or(b->since);
                         if (at != bt) return at > bt;
                         return a->error->index < b->error->index;
                     });
    return raised;
}

size_t RaisedErrors::RaisedCount() const {
    return static_cast<size_t>(std::count_if(errors.begin(), errors.end(),
                                             [](const ErrorStanding& s) { return s.Raised(); }));
}

const ErrorStanding* RaisedErrors::NewestTaking(const std::string& word) const {
    for (const ErrorStanding* candidate : RaisedNewestFirst()) {
        if (!candidate->error->Takes(word)) continue;
        if (word == kStateReactivate && candidate->error->IsReminder()) continue;
        return candidate;
    }
    return nullptr;
}

std::optional<RaisedErrors::Clock::time_point> RaisedErrors::OldestUnansweredFault() const {
    std::optional<Clock::time_point> oldest;
    for (const ErrorStanding& standing : errors) {
        // An answer word in the state counts as an answer, whoever wrote it.
        if (standing.error->IsReminder() || !standing.Raised() || standing.answer) continue;
        const Clock::time_point at = standing.raisedAt.value_or(standing.since);
        if (!oldest || at < *oldest) oldest = at;
    }
    return oldest;
}
