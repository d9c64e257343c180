#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plugin/error_init.h"
#include "properties/property_table.h"
#include "properties/string_property.h"
#include "session/timeline_printer.h"

// The host's view of the plugin's errors: every state property the plugin named, with the
// catalogue's texts where the catalogue has them, and a subscription on each that shows every
// change on the timeline. Callbacks hold the watch weakly and fall silent once it is gone.
class ErrorWatch : public std::enable_shared_from_this<ErrorWatch> {
  public:
    struct Error {
        std::string guid;
        std::string name;
        std::shared_ptr<StringProperty> state;
        std::string body;  // empty where the host uses its own text
        std::string remedy;
    };

    // GUIDs not found in the table as string state properties are left out and listed in
    // *missing.
    static std::shared_ptr<ErrorWatch> Create(PropertyTable& table,
                                              const std::vector<std::string>& guids,
                                              const std::vector<ErrorInit>& catalogue,
                                              TimelinePrinter& timeline,
                                              std::vector<std::string>* missing);

    // Told of every change the timeline shows, on the thread that made it, under the watch's
    // lock: it must not block or write a state. Set before Start.
    using Listener = std::function<void(const TimelinePrinter::StateChange& change)>;
    void SetListener(Listener listener) { listener_ = std::move(listener); }

    // Subscribes to every state property; from then on each change is shown. The states at
    // this moment count as shown; those not "Inactive" are shown now, and counted in the result.
    size_t Start();
    // Called with every error's value shown so far at once, then with every value shown after
    // it, in the order shown (under the watch's lock, so it must not call back into the
    // watch). An empty follower ends it. Once Start ran.
    using Follower = std::function<void(size_t index, const std::string& value)>;
    void Follow(Follower follower);
    // Writes the user's answer (or "Reactivate") into the error's state property, as the touch
    // screen does; the error's callbacks run on the calling thread. False for an unknown error.
    bool Answer(const std::string& nameOrGuid, const std::string& word) const;
    const std::vector<Error>& Errors() const { return errors_; }
    // By name or GUID; null when none matches.
    const Error* Find(const std::string& nameOrGuid) const;

    static const char kPrinterErrorGroupGuid[];
    static const char kUseOriginalMarker[];

  private:
    explicit ErrorWatch(TimelinePrinter& timeline) : timeline_(timeline) {}
    void Show(size_t index);
    void Tell(const TimelinePrinter::StateChange& change);

    TimelinePrinter& timeline_;
    Listener listener_;
    std::vector<Error> errors_;  // fixed after Create
    // The value last shown for each error. A host answer's notification runs after the nested
    // ones it causes, and would show the final value a second time; reading and showing under
    // one lock also keeps changes from two threads in the order they were read.
    std::mutex showLock_;
    std::vector<std::string> shown_;  // guarded by showLock_
    Follower follower_;               // guarded by showLock_
};
