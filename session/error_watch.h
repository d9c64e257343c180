#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "errors/answer_origin.h"
#include "errors/error_news.h"
#include "journal/occurrence_tracker.h"
#include "plugin/error_init.h"
#include "properties/property_table.h"
#include "properties/string_property.h"

class AlarmJournal;
class NewsHub;

// The host's view of the plugin's errors: every state property the plugin named, each with its
// description (built once, here, from the reference and the catalogue the plugin handed over),
// and a subscription on each that turns every change into news for the session's hub. Every
// change and every answer is also a step of an occurrence (OccurrenceTracker), written to the
// alarm journal where there is one; an occurrence kept open by an earlier run goes on while its
// error still stands. Every answer, whoever gives it, passes one check here before it is
// written. Callbacks hold the watch weakly and fall silent once it is gone.
class ErrorWatch : public std::enable_shared_from_this<ErrorWatch> {
  public:
    using Clock = std::chrono::system_clock;

    struct Error {
        std::shared_ptr<const ErrorDescription> description;
        std::shared_ptr<StringProperty> state;
    };
    // How the occurrences of the host's earlier run stood when it stopped.
    struct Resumption {
        std::vector<ResumedOccurrence> open;
        // When that run gave its last sign of life; empty where unknown.
        std::optional<Clock::time_point> hostStopped;
    };

    // GUIDs not found in the table as string state properties are left out and listed in
    // *missing.
    static std::shared_ptr<ErrorWatch> Create(PropertyTable& table,
                                              const std::vector<std::string>& guids,
                                              const std::vector<ErrorInit>& catalogue,
                                              std::vector<std::string>* missing);
    ~ErrorWatch();

    // Subscribes to every state property and tells hub the errors as they stand now: an error
    // that stands and had an occurrence open in the earlier run goes on with it (its age, its
    // answer); one that does not begins one; an occurrence of the earlier run whose error no
    // longer stands is closed as cleared while the host was down. From then on every change is
    // news. journal (may be null) and hub must outlive the watch. The number of errors not
    // Inactive now.
    size_t Start(NewsHub& hub, AlarmJournal* journal, const Resumption& resumption);

    // Answers are refused while printerCheck fails (a printer that does not respond: what an
    // answer makes the plugin write would only pile up for it). Set before Start.
    void CheckPrinterWith(std::function<Status()> printerCheck);
    // Whether word may be written into the error now: it is this watch's, it takes the word
    // (errors/answer_check.h), the printer check passes, and it stands (an Inactive error has
    // nothing to answer).
    Status CheckAnswer(const ErrorDescription& error, const std::string& word) const;
    // Writes the user's answer (or "Reactivate") into the error's state property, as the touch
    // screen does, once CheckAnswer passes; the error's callbacks run on the calling thread.
    // origin says where it came from, for the journal and the outputs.
    Status Answer(const ErrorDescription& error, const std::string& word,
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
    ErrorWatch() = default;
    void Show(size_t index);
    // Caller holds showLock_.
    Status CheckLocked(const ErrorDescription& error, const std::string& word) const;

    NewsHub* hub_ = nullptr;
    std::function<Status()> printerCheck_;        // fixed once started
    std::unique_ptr<OccurrenceTracker> tracker_;  // once started
    std::vector<Error> errors_;                   // fixed after Create
    // The value last read for each error. A host answer's notification runs after the nested
    // ones it causes, and would show the final value a second time; reading and telling under
    // one lock also keeps changes from two threads in the order they were read.
    mutable std::mutex showLock_;
    std::vector<std::string> shown_;  // guarded by showLock_
};
