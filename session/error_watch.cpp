#include "session/error_watch.h"

#include "errors/state_vocabulary.h"
#include "journal/alarm_journal.h"
#include "journal/occurrence_tracker.h"

namespace {

// The catalogue's text, or empty where the plugin leaves the host its own.
std::string CatalogueText(const std::string& text) {
    return text == kUseOriginalMarker ? std::string() : text;
}

}  // namespace

std::shared_ptr<ErrorWatch> ErrorWatch::Create(PropertyTable& table,
                                               const std::vector<std::string>& guids,
                                               const std::vector<ErrorInit>& catalogue,
                                               TimelinePrinter& timeline,
                                               std::vector<std::string>* missing,
                                               AlarmJournal* journal) {
    std::shared_ptr<ErrorWatch> watch(new ErrorWatch(timeline));
    if (journal != nullptr) {
        watch->journal_ = journal;
        watch->tracker_ = std::make_unique<OccurrenceTracker>(
            journal->NextOccurrence(),
            [journal](const AlarmTransition& transition) { journal->Append(transition, {}); });
    }
    for (const std::string& guid : guids) {
        auto state =
            std::dynamic_pointer_cast<StringProperty>(table.Find(guid, kGroupPrinterErrorGuid));
        if (!state) {
            missing->push_back(guid);
            continue;
        }
        std::string body;
        std::string remedy;
        for (const ErrorInit& record : catalogue) {
            if (record.guid != guid) continue;
            body = CatalogueText(record.body);
            remedy = CatalogueText(record.remedy);
        }
        watch->errors_.push_back(
            Error{std::make_shared<const ErrorDescription>(
                      DescribeError(watch->errors_.size(), guid, state->GetName(), body, remedy)),
                  state});
    }
    return watch;
}

ErrorWatch::~ErrorWatch() = default;

size_t ErrorWatch::Start() {
    std::weak_ptr<ErrorWatch> weak = shared_from_this();
    std::lock_guard<std::mutex> hold(showLock_);
    // Subscribed under the lock: a change made meanwhile is shown after the first states.
    for (size_t index = 0; index < errors_.size(); ++index) {
        errors_[index].state->Subscribe([weak, index](const std::shared_ptr<Property>&) {
            if (std::shared_ptr<ErrorWatch> watch = weak.lock()) watch->Show(index);
        });
    }
    size_t raised = 0;
    shown_.clear();
    for (const Error& error : errors_) shown_.push_back(error.state->GetValue());
    answers_.assign(errors_.size(), std::nullopt);
    {
        std::lock_guard<std::mutex> delivering(deliverLock_);
        delivered_ = shown_;
        deliveredAnswers_ = answers_;
    }
    const auto now = std::chrono::system_clock::now();
    for (const Error& error : errors_) {
        const size_t index = error.description->index;
        const StateValue state = ParseStateValue(shown_[index]);
        if (!IsOutstanding(PhaseOf(state.word))) continue;
        ++raised;
        Tell(ErrorNews{error.description, shown_[index], StateValue{kStateInactive, {}}, state, now,
                       std::nullopt});
    }
    return raised;
}

ErrorWatch::FollowerId ErrorWatch::Follow(Listener follower) {
    std::lock_guard<std::mutex> hold(deliverLock_);
    const auto now = std::chrono::system_clock::now();
    for (size_t index = 0; index < delivered_.size(); ++index) {
        const StateValue state = ParseStateValue(delivered_[index]);
        follower(ErrorNews{errors_[index].description, delivered_[index], state, state, now,
                           deliveredAnswers_[index]});
    }
    followers_.emplace_back(nextFollower_, std::move(follower));
    return nextFollower_++;
}

void ErrorWatch::StopFollowing(FollowerId id) {
    std::lock_guard<std::mutex> hold(deliverLock_);
    for (auto follower = followers_.begin(); follower != followers_.end(); ++follower) {
        if (follower->first != id) continue;
        followers_.erase(follower);
        return;
    }
}

std::vector<std::shared_ptr<const ErrorDescription>> ErrorWatch::Descriptions() const {
    std::vector<std::shared_ptr<const ErrorDescription>> descriptions;
    for (const Error& error : errors_) descriptions.push_back(error.description);
    return descriptions;
}

const ErrorWatch::Error* ErrorWatch::Find(const std::string& nameOrGuid) const {
    for (const Error& error : errors_) {
        if (error.description->name == nameOrGuid || error.description->guid == nameOrGuid) {
            return &error;
        }
    }
    return nullptr;
}

void ErrorWatch::Show(size_t index) {
    const Error& error = errors_[index];
    std::lock_guard<std::mutex> hold(showLock_);
    std::string value = error.state->GetValue();
    if (value == shown_[index]) return;
    ErrorNews news{error.description,
                   value,
                   ParseStateValue(shown_[index]),
                   ParseStateValue(value),
                   std::chrono::system_clock::now(),
                   std::nullopt};
    // An answer belongs to the occurrence it was given in; none survives the clear.
    if (news.Phase() == StatePhase::Inactive) answers_[index].reset();
    news.answer = answers_[index];
    shown_[index] = std::move(value);
    Tell(news);
}

void ErrorWatch::Tell(const ErrorNews& news) {
    if (journal_ == nullptr) {
        Deliver(news);
        return;
    }
    tracker_->News(news);
    std::weak_ptr<ErrorWatch> weak = shared_from_this();
    journal_->After([weak, news] {
        if (std::shared_ptr<ErrorWatch> watch = weak.lock()) watch->Deliver(news);
    });
}

void ErrorWatch::Deliver(const ErrorNews& news) {
    std::lock_guard<std::mutex> hold(deliverLock_);
    const size_t index = news.error->index;
    if (index < delivered_.size()) {
        delivered_[index] = news.value;
        deliveredAnswers_[index] = news.answer;
    }
    for (const auto& follower : followers_) follower.second(news);
    timeline_.State(news);
    if (listener_) listener_(news);
}

bool ErrorWatch::Answer(const ErrorDescription& error, const std::string& word,
                        const AnswerOrigin& origin) const {
    if (error.index >= errors_.size() || errors_[error.index].description.get() != &error) {
        return false;
    }
    const std::shared_ptr<StringProperty>& state = errors_[error.index].state;
    const auto now = std::chrono::system_clock::now();
    {
        // Noted before the write, whose news is shown on this thread while it runs; an answer
        // to an error that is not raised begins nothing to attribute.
        std::lock_guard<std::mutex> hold(showLock_);
        if (error.index < shown_.size() &&
            PhaseOf(ParseStateValue(shown_[error.index]).word) != StatePhase::Inactive) {
            answers_[error.index] = AnswerNote{word, origin, now};
        }
    }
    if (tracker_) tracker_->BeforeAnswer(error, word, origin, now);
    state->SetValue(word);
    if (tracker_) {
        tracker_->AfterAnswer(error, word, state->GetValue(), std::chrono::system_clock::now());
    }
    return true;
}

void ErrorWatch::AcknowledgementsRestored(
    const std::function<bool(const std::string& guid, std::string* value)>& remembered) {
    if (!tracker_) return;
    for (const Error& error : errors_) {
        const ErrorReference* reference = FindErrorReference(error.description->guid);
        if (reference == nullptr || reference->acknowledgementGuid == nullptr) continue;
        std::string value;
        if (!remembered(reference->acknowledgementGuid, &value)) continue;
        tracker_->AcknowledgementRestored(*error.description, value,
                                          std::chrono::system_clock::now());
    }
}
