#include "journal/occurrence_tracker.h"

#include "errors/state_vocabulary.h"

OccurrenceTracker::OccurrenceTracker(int64_t nextOccurrence, Sink sink)
    : next_(nextOccurrence), sink_(std::move(sink)) {}

void OccurrenceTracker::Emit(const ErrorDescription& error, Open& open, TransitionKind kind,
                             Clock::time_point time, std::vector<std::string> parameters,
                             std::string word, AnswerOrigin origin) {
    if (!sink_) return;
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

void OccurrenceTracker::Begin(Open& open, Clock::time_point time) {
    open = Open{};
    open.open = true;
    open.id = next_ == 0 ? 0 : next_++;
    open.began = time;
}

void OccurrenceTracker::Clear(const ErrorDescription& error, Open& open, Clock::time_point time) {
    if (!open.open) return;
    Emit(error, open, TransitionKind::Cleared, time, {}, {});
    open = Open{};
}

void OccurrenceTracker::Resume(const ErrorDescription& error, const ResumedOccurrence& resumed,
                               const StateValue& now, Clock::time_point time) {
    std::lock_guard<std::mutex> hold(lock_);
    Open& open = open_[error.guid];
    open = Open{};
    open.open = true;
    open.id = resumed.id;
    open.began = resumed.began;
    open.parameters = resumed.parameters;
    open.answer = resumed.answer;
    open.quiet = false;
    if (IsRaised(PhaseOf(now.word)) && !now.parameters.empty() &&
        now.parameters != open.parameters) {
        open.parameters = now.parameters;
        Emit(error, open, TransitionKind::ParametersChanged, time, now.parameters, {});
    }
}

void OccurrenceTracker::ClosedWhileDown(const std::string& guid, const std::string& name,
                                        int64_t id, Clock::time_point hostStopped,
                                        Clock::time_point time) {
    std::lock_guard<std::mutex> hold(lock_);
    if (!sink_) return;
    AlarmTransition transition;
    transition.occurrence = id;
    transition.kind = TransitionKind::ClearedWhileDown;
    transition.errorGuid = guid;
    transition.errorName = name;
    transition.time = time;
    transition.hostStopped = hostStopped;
    sink_(transition);
}

void OccurrenceTracker::News(ErrorNews& news) {
    const ErrorDescription& error = *news.error;
    std::lock_guard<std::mutex> hold(lock_);
    Open& open = open_[error.guid];
    open.quiet = false;
    if (news.Phase() == StatePhase::Inactive) {
        if (open.reevaluations > 0 && open.open) {
            // Told after the Reevaluated; the news itself says Inactive already.
            open.clearHeld = true;
            open.clearedAt = news.time;
        } else {
            Clear(error, open, news.time);
        }
        news.raisedAt.reset();
        news.occurrence = 0;
        news.answer.reset();
        return;
    }
    open.clearHeld = false;
    if (!open.open) {
        Begin(open, news.time);
        open.parameters = news.now.parameters;
        Emit(error, open, TransitionKind::Raised, news.time, news.now.parameters, news.now.word);
    } else if (IsRaised(news.Phase()) && news.now.parameters != open.parameters &&
               !news.now.parameters.empty()) {
        // Parameters belong to a raised state; an answer word carries none.
        open.parameters = news.now.parameters;
        Emit(error, open, TransitionKind::ParametersChanged, news.time, news.now.parameters, {});
    }
    news.raisedAt = open.began;
    news.occurrence = open.id;
    news.answer = open.answer;
}

void OccurrenceTracker::BeforeAnswer(const ErrorDescription& error, const std::string& word,
                                     const AnswerOrigin& origin, Clock::time_point time) {
    std::lock_guard<std::mutex> hold(lock_);
    Open& open = open_[error.guid];
    // Written into an error that cleared meanwhile, the word takes it out of Inactive: that
    // begins one.
    if (!open.open) {
        Begin(open, time);
        open.quiet = true;
    }
    const bool reevaluation = FirstStateField(word) == kStateReactivate;
    if (reevaluation) ++open.reevaluations;
    open.answer = AnswerNote{word, origin, time};
    Emit(error, open, reevaluation ? TransitionKind::ReevaluationAsked : TransitionKind::Answered,
         time, {}, word, origin);
}

void OccurrenceTracker::AfterAnswer(const ErrorDescription& error, const std::string& word,
                                    const std::string& stateAfter, Clock::time_point time) {
    std::lock_guard<std::mutex> hold(lock_);
    Open& open = open_[error.guid];
    if (FirstStateField(word) == kStateReactivate) {
        if (open.reevaluations > 0) --open.reevaluations;
        Emit(error, open, TransitionKind::Reevaluated, time, {},
             std::string(FirstStateField(stateAfter)));
        if (open.reevaluations == 0 && open.clearHeld) {
            open.clearHeld = false;
            Clear(error, open, open.clearedAt);
            return;
        }
    }
    // Begun by the answer and back to Inactive before any news came: no news will close it.
    if (open.open && open.quiet && PhaseOf(FirstStateField(stateAfter)) == StatePhase::Inactive) {
        Clear(error, open, time);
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
    return found == open_.end() || !found->second.open ? 0 : found->second.id;
}
