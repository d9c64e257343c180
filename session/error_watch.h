#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "errors/answer_origin.h"
#include "errors/error_news.h"
#include "journal/occurrence_tracker.h"
#include "plugin/error_init.h"
#include "properties/property_table.h"
#include "properties/string_property.h"
#include "session/timeline_printer.h"

class AlarmJournal;

// The host's view of the plugin's errors: every state property the plugin named, each with its
// description (built once, here, from the reference and the catalogue the plugin handed over),
// and a subscription on each that turns every change into news for the timeline and the
// listeners. With an alarm journal, every change and every answer is an occurrence's transition
// first, and the news goes out only once the journal has committed it: nothing is shown or
// published that a crash could take back. Callbacks hold the watch weakly and fall silent once
// it is gone.
class ErrorWatch : public std::enable_shared_from_this<ErrorWatch> {
  public:
    struct Error {
        std::shared_ptr<const ErrorDescription> description;
        std::shared_ptr<StringProperty> state;
    };

    // GUIDs not found in the table as string state properties are left out and listed in
    // *missing.
    static std::shared_ptr<ErrorWatch> Create(PropertyTable& table,
                                              const std::vector<std::string>& guids,
                                              const std::vector<ErrorInit>& catalogue,
                                              TimelinePrinter& timeline,
                                              std::vector<std::string>* missing,
                                              AlarmJournal* journal = nullptr);
    ~ErrorWatch();

    // Told of every change the timeline shows, in order: on the thread that made it, or with a
    // journal on its writer thread once the change is committed. It must not block or write a
    // state. Set before Start.
    using Listener = std::function<void(const ErrorNews& news)>;
    void SetListener(Listener listener) { listener_ = std::move(listener); }

    // Subscribes to every state property; from then on each change is shown. The states at
    // this moment count as shown; those not "Inactive" are shown now, and counted in the result.
    size_t Start();
    // Told every error's state shown so far at once (news whose before is its now), then every
    // change shown after it, in the order shown (under the watch's lock, so it must not call
    // back into the watch). An empty follower ends it. Once Start ran.
    void Follow(Listener follower);
    // Writes the user's answer (or "Reactivate") into the error's state property, as the touch
    // screen does; the error's callbacks run on the calling thread. origin says where it came
    // from, for the journal. False for an error that is not this watch's.
    bool Answer(const ErrorDescription& error, const std::string& word,
                const AnswerOrigin& origin) const;
    // Tells the journal of the reminders' acknowledgements remembered from an earlier run:
    // remembered(guid) gives the value of the host's property with that GUID (group "App
    // messaging"), or false when none was remembered.
    void AcknowledgementsRestored(
        const std::function<bool(const std::string& guid, std::string* value)>& remembered);
    const std::vector<Error>& Errors() const { return errors_; }
    // Every error's description, in the plugin's order.
    std::vector<std::shared_ptr<const ErrorDescription>> Descriptions() const;
    // By name or GUID; null when none matches.
    const Error* Find(const std::string& nameOrGuid) const;

  private:
    explicit ErrorWatch(TimelinePrinter& timeline) : timeline_(timeline) {}
    void Show(size_t index);
    // Through the journal where there is one; caller holds showLock_.
    void Tell(const ErrorNews& news);
    void Deliver(const ErrorNews& news);

    TimelinePrinter& timeline_;
    AlarmJournal* journal_ = nullptr;
    std::unique_ptr<OccurrenceTracker> tracker_;  // with a journal
    Listener listener_;
    std::vector<Error> errors_;  // fixed after Create
    // The value last shown for each error. A host answer's notification runs after the nested
    // ones it causes, and would show the final value a second time; reading and showing under
    // one lock also keeps changes from two threads in the order they were read.
    mutable std::mutex showLock_;
    std::vector<std::string> shown_;  // guarded by showLock_
    // The latest answer of each error's current occurrence.
    mutable std::vector<std::optional<AnswerNote>> answers_;  // guarded by showLock_
    // What went out to the timeline and the listeners: with a journal, behind shown_.
    std::mutex deliverLock_;
    std::vector<std::string> delivered_;                       // guarded by deliverLock_
    std::vector<std::optional<AnswerNote>> deliveredAnswers_;  // guarded by deliverLock_
    Listener follower_;                                        // guarded by deliverLock_
};
