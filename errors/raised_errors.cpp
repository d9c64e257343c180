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

namespace {

std::vector<const ErrorStanding*> NewestFirst(const std::vector<ErrorStanding>& errors,
                                              bool (ErrorStanding::*keep)() const) {
    std::vector<const ErrorStanding*> kept;
    for (const ErrorStanding& standing : errors) {
        if ((standing.*keep)()) kept.push_back(&standing);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const ErrorStanding* a, const ErrorStanding* b) {
        const RaisedErrors::Clock::time_point at = a->raisedAt.value_or(a->since);
        const RaisedErrors::Clock::time_point bt = b->raisedAt.value_or(b->since);
        if (at != bt) return at > bt;
        return a->error->index < b->error->index;
    });
    return kept;
}

}  // namespace

AlarmState ErrorStanding::AlarmStateNow() const {
    return AlarmStateOf(known, state, since, raisedAt, answer);
}

std::vector<const ErrorStanding*> RaisedErrors::RaisedNewestFirst() const {
    return NewestFirst(errors, &ErrorStanding::Raised);
}

std::vector<const ErrorStanding*> RaisedErrors::StandingNewestFirst() const {
    return NewestFirst(errors, &ErrorStanding::Standing);
}

AlarmCounts RaisedErrors::Counts() const {
    AlarmCounts counts;
    for (const ErrorStanding& standing : errors) {
        if (!standing.Standing()) continue;
        const bool reminder = standing.error->IsReminder();
        ++(reminder ? counts.remindersStanding : counts.faultsStanding);
        if (standing.Unacknowledged()) {
            ++(reminder ? counts.remindersUnacknowledged : counts.faultsUnacknowledged);
        }
    }
    return counts;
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

std::optional<RaisedErrors::Clock::time_point> RaisedErrors::OldestUnacknowledgedFault() const {
    std::optional<Clock::time_point> oldest;
    for (const ErrorStanding& standing : errors) {
        // Checked again and still there counts as unacknowledged: the screen waits again.
        if (standing.error->IsReminder() || !standing.Unacknowledged()) continue;
        const Clock::time_point at = standing.raisedAt.value_or(standing.since);
        if (!oldest || at < *oldest) oldest = at;
    }
    return oldest;
}
