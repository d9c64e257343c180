#include "session/error_watch.h"

#include <map>

#include "errors/answer_check.h"
#include "errors/raised_errors.h"
#include "errors/state_vocabulary.h"
#include "journal/alarm_journal.h"
#include "session/news_hub.h"

namespace {

// Now, to the millisecond: what the journal and the state file keep, so that an occurrence reads
// the same after a restart as before it.
ErrorWatch::Clock::time_point Now() {
    return std::chrono::time_point_cast<std::chrono::milliseconds>(ErrorWatch::Clock::now());
}

// The catalogue's text, or empty where the plugin leaves the host its own.
std::string CatalogueText(const std::string& text) {
    return text == kUseOriginalMarker ? std::string() : text;
}

}  // namespace

std::shared_ptr<ErrorWatch> ErrorWatch::Create(PropertyTable& table,
                                               const std::vector<std::string>& guids,
                                               const std::vector<ErrorInit>& catalogue,
                                               std::vector<std::string>* missing) {
    std::shared_ptr<ErrorWatch> watch(new ErrorWatch());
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

size_t ErrorWatch::Start(NewsHub& hub, AlarmJournal* journal, const Resumption& resumption) {
    std::weak_ptr<ErrorWatch> weak = shared_from_this();
    std::lock_guard<std::mutex> hold(showLock_);
    hub_ = &hub;
    OccurrenceTracker::Sink sink;
    if (journal != nullptr) {
        sink = [journal](const AlarmTransition& transition) { journal->Append(transition, {}); };
    }
    tracker_ = std::make_unique<OccurrenceTracker>(journal ? journal->NextOccurrence() : 0,
                                                   std::move(sink));
    // Subscribed under the lock: a change made meanwhile is told after the first states.
    for (size_t index = 0; index < errors_.size(); ++index) {
        errors_[index].state->Subscribe([weak, index](const std::shared_ptr<Property>&) {
            if (std::shared_ptr<ErrorWatch> watch = weak.lock()) watch->Show(index);
        });
    }
    shown_.clear();
    for (const Error& error : errors_) shown_.push_back(error.state->GetValue());

    // The earlier run's open occurrences by GUID, the newest last: a journal that an older host
    // left with several open for one error goes on with the newest and closes the others.
    std::map<std::string, std::vector<const ResumedOccurrence*>> kept;
    for (const ResumedOccurrence& open : resumption.open) kept[open.guid].push_back(&open);

    const Clock::time_point now = Now();
    std::vector<ErrorStanding> standings;
    size_t outstanding = 0;
    for (const Error& error : errors_) {
        const ErrorDescription& description = *error.description;
        ErrorStanding standing;
        standing.error = error.description;
        standing.known = true;
        standing.value = shown_[description.index];
        standing.state = ParseStateValue(standing.value);
        standing.since = now;
        if (standing.Outstanding()) {
            ++outstanding;
            standing.occurrences = 1;
            auto found = kept.find(description.guid);
            if (found != kept.end() && !found->second.empty()) {
                const ResumedOccurrence& resumed = *found->second.back();
                found->second.pop_back();
                tracker_->Resume(description, resumed, standing.state, now);
                standing.raisedAt = resumed.began;
                // Unchanged since the host stopped; otherwise it changed while the host was away.
                if (resumed.value == standing.value) standing.since = resumed.changed;
                standing.occurrence = resumed.id;
                standing.answer = resumed.answer;
            } else {
                ErrorNews news{error.description,
                               standing.value,
                               StateValue{kStateInactive, {}},
                               standing.state,
                               now,
                               std::nullopt,
                               std::nullopt,
                               0};
                tracker_->News(news);
                standing.raisedAt = news.raisedAt;
                standing.occurrence = news.occurrence;
                standing.answer = news.answer;
            }
        }
        standings.push_back(std::move(standing));
    }
    for (const auto& [guid, left] : kept) {
        for (const ResumedOccurrence* resumed : left) {
            tracker_->ClosedWhileDown(guid, resumed->name, resumed->id,
                                      resumption.hostStopped.value_or(resumed->changed), now);
        }
    }
    hub.PostErrorsKnown(std::move(standings));
    return outstanding;
}

void ErrorWatch::CheckPrinterWith(std::function<Status()> printerCheck) {
    printerCheck_ = std::move(printerCheck);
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
    ErrorNews news{error.description,      value, ParseStateValue(shown_[index]),
                   ParseStateValue(value), Now(), std::nullopt,
                   std::nullopt,           0};
    tracker_->News(news);
    shown_[index] = std::move(value);
    hub_->Post(std::move(news));
}

Status ErrorWatch::CheckLocked(const ErrorDescription& error, const std::string& word) const {
    if (error.index >= errors_.size() || errors_[error.index].description.get() != &error) {
        return Fail("the error is not this host's");
    }
    if (Status taken = CheckAnswerWord(error, word); !taken) return taken;
    if (tracker_ == nullptr) return Fail("the host is still starting");
    if (printerCheck_) {
        if (Status printer = printerCheck_(); !printer) return printer;
    }
    if (PhaseOf(FirstStateField(shown_[error.index])) == StatePhase::Inactive) {
        return Fail("\"" + error.name + "\" is not raised: there is nothing to answer");
    }
    return Done();
}

Status ErrorWatch::CheckAnswer(const ErrorDescription& error, const std::string& word) const {
    std::lock_guard<std::mutex> hold(showLock_);
    return CheckLocked(error, word);
}

Status ErrorWatch::Answer(const ErrorDescription& error, const std::string& word,
                          const AnswerOrigin& origin) const {
    {
        // Checked, noted and told before the write, whose news is told on this thread while it
        // runs.
        std::lock_guard<std::mutex> hold(showLock_);
        if (Status checked = CheckLocked(error, word); !checked) return checked;
        const Clock::time_point now = Now();
        tracker_->BeforeAnswer(error, word, origin, now);
        hub_->Post(AnswerNews{errors_[error.index].description, AnswerNote{word, origin, now}});
    }
    const std::shared_ptr<StringProperty>& state = errors_[error.index].state;
    state->SetValue(word);
    tracker_->AfterAnswer(error, word, state->GetValue(), Now());
    return Done();
}

void ErrorWatch::AcknowledgementsRestored(
    const std::function<bool(const std::string& guid, std::string* value)>& remembered) {
    if (!tracker_) return;
    for (const Error& error : errors_) {
        const ErrorReference* reference = FindErrorReference(error.description->guid);
        if (reference == nullptr || reference->acknowledgementGuid == nullptr) continue;
        std::string value;
        if (!remembered(reference->acknowledgementGuid, &value)) continue;
        tracker_->AcknowledgementRestored(*error.description, value, Now());
    }
}
