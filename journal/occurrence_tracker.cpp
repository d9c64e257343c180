#include "journal/occurrence_tracker.h"

#include "errors/state_vocabulary.h"

OccurrenceTracker::OccurrenceTracker(int64_t nextOccurrence, Sink sink)
    : next_(nextOccurrence), sink_(std::move(sink)) {}

void OccurrenceTracker::Emit(const ErrorDescription& error, Open& open, TransitionKind kind,
                             Clock::time_point time, std::vector<std::string> parameters,
                             std::string word, AnswerOrigin origin) {
    AlarmTransition transition;
    transition.occurrence = open.id;
    transition.kind = kind;
    transition.errorGuid = error.guid;
    transition.errorName = error.name;
    transition.time = time;
    transition.parameters = std::move(parameters);
    transition.word = std::move(word);
    transition.origin = std::move(origin);
    sink_(transition);
}

void OccurrenceTracker::Clear(const ErrorDescription& error, Open& open, Clock::time_point time) {
    if (open.id == 0) return;
    Emit(error, open, TransitionKind::Cleared, time, {}, {});
    open.id = 0;
    open.parameters.clear();
}

void OccurrenceTracker::News(const ErrorNews& news) {
    const ErrorDescription& error = *news.error;
    std::lock_guard<std::mutex> hold(lock_);
    Open& open = open_[error.guid];
    if (news.Phase() == StatePhase::Inactive) {
        if (open.reevaluations > 0 && open.id != 0) {
            open.clearHeld = true;
            open.clearedAt = news.time;
            return;
        }
        Clear(error, open, news.time);
        return;
    }
    open.clearHeld = false;
    if (open.id == 0) {
        open.id = next_++;
        open.parameters = news.now.parameters;
        Emit(error, open, TransitionKind::Raised, news.time, news.now.parameters, news.now.word);
        return;
    }
    // Parameters belong to a raised state; an answer word carries none.
    if (IsRaised(news.Phase()) && news.now.parameters != open.parameters &&
        !news.now.parameters.empty()) {
        open.parameters = news.now.parameters;
        Emit(error, open, TransitionKind::ParametersChanged, news.time, news.now.parameters, {});
    }
}

void OccurrenceTracker::BeforeAnswer(const ErrorDescription& error, const std::string& word,
                                     const AnswerOrigin& origin, Clock::time_point time) {
    std::lock_guard<std::mutex> hold(lock_);
    Open& open = open_[error.guid];
    // Written into an Inactive error, the word takes it out of Inactive: that begins one.
    if (open.id == 0) open.id = next_++;
    const bool reevaluation = FirstStateField(word) == kStateReactivate;
    if (reevaluation) ++open.reevaluations;
    Emit(error, open, reevaluation ? TransitionKind::ReevaluationAsked : TransitionKind::Answered,
         time, {}, word, origin);
}

void OccurrenceTracker::AfterAnswer(const ErrorDescription& error, const std::string& word,
                                    const std::string& stateAfter, Clock::time_point time) {
    if (FirstStateField(word) != kStateReactivate) return;
    std::lock_guard<std::mutex> hold(lock_);
    Open& open = open_[error.guid];
    if (open.reevaluations > 0) --open.reevaluations;
    Emit(error, open, TransitionKind::Reevaluated, time, {},
         std::string(FirstStateField(stateAfter)));
    if (open.reevaluations == 0 && open.clearHeld) {
        open.clearHeld = false;
        Clear(error, open, open.clearedAt);
    }
}

void OccurrenceTracker::AcknowledgementRestored(const ErrorDescription& error,
                                                const std::string& value, Clock::time_point time) {
    std::lock_guard<std::mutex> hold(lock_);
    Open none;
    Emit(error, none, TransitionKind::AcknowledgementRestored, time, {}, value);
}

int64_t OccurrenceTracker::OpenOccurrence(const std::string& guid) {
    std::lock_guard<std::mutex> hold(lock_);
    const auto found = open_.find(guid);
    return found == open_.end() ? 0 : found->second.id;
}
