#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/result.h"

class AlarmJournal;
class EventChannel;
class JournalEventReader;

// Carries the alarm journal's transitions to the broker's events topic, at least once and in
// the order of their sequence numbers. The events wait in the journal, not in memory: a thread
// of its own reads the committed ones the broker has not acknowledged, keeps at most kWindow of
// them on their way, and marks each published once the broker has it. An event the channel
// took stays the channel's across a reconnection (it sends it again itself); what it refused
// while it had no connection goes once it has one. A relay started anew (a restart) begins
// with the oldest unacknowledged event. So a host killed or cut off sends on restart or
// reconnection what the broker never took, each once, and a consumer drops duplicates by
// printer, journal and seq. After a move to another broker the newest events the last one
// acknowledged go again too.
class EventRelay {
  public:
    static constexpr size_t kWindow = 64;
    // Sent again after a move to another broker: the newest events the last one acknowledged,
    // which a bridge between the brokers may not have forwarded before that broker went.
    static constexpr int64_t kReplayAfterMove = 64;

    // Fails when the journal cannot be read. journal and channel must outlive the relay.
    static Result<std::unique_ptr<EventRelay>> Start(AlarmJournal& journal, EventChannel& channel,
                                                     const std::string& printerId, Log log);
    EventRelay(const EventRelay&) = delete;
    EventRelay& operator=(const EventRelay&) = delete;
    // Unhooks from the journal and the channel and ends the thread; what the broker has not
    // acknowledged by then is sent again next time. Best after the channel has stopped.
    ~EventRelay();

  private:
    // What the journal's and the channel's threads tell the relay; shared, so that a late call
    // finds it even while the relay goes.
    struct Signals {
        std::mutex lock;
        std::condition_variable changed;
        bool more = false;         // new commits, or room on the way
        bool reconnected = false;  // a new connection of the channel
        bool otherBroker = false;  // ... to another broker
        bool stop = false;
        std::vector<int64_t> acknowledged;
    };

    EventRelay(AlarmJournal& journal, EventChannel& channel,
               std::unique_ptr<JournalEventReader> reader, Log log);
    void Run();
    // Sends what fits on the way; false when the channel has no connection.
    bool Send();

    AlarmJournal& journal_;
    EventChannel& channel_;
    std::unique_ptr<JournalEventReader> reader_;  // relay thread only
    const Log log_;
    std::shared_ptr<Signals> signals_;
    int64_t cursor_ = 0;         // relay thread only: the last seq the channel took
    int64_t replayThrough_ = 0;  // relay thread only: published events up to it go again
    std::set<int64_t> onWay_;    // relay thread only
    std::string toldProblem_;    // relay thread only
    std::thread thread_;
};
