#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <variant>
#include <vector>

#include "errors/error_news.h"
#include "errors/raised_errors.h"
#include "session/connection_event.h"
#include "session/session_observer.h"

class AlarmJournal;

// The session's one truth and the one way news reaches its outputs. It owns the snapshot
// (RaisedErrors) and a thread of its own, the news thread: every piece of news posted (a
// connection event, the errors known after Init, a change of state, an answer) is applied to
// the snapshot there and then told to every observer, in the order posted, whatever thread
// posted it and whatever the options. With an alarm journal, a piece of news goes out only once
// everything appended to the journal before it is committed, so that nothing is shown or
// published that a crash could take back. The queue is bounded: an output that stalls (a
// standard output nobody reads) holds up whoever posts once kQueueLimit pieces wait, as a
// journal that stalls does, and the hub's BusyFor tells a watchdog.
class NewsHub {
  public:
    // journal (may be null) must outlive the hub.
    explicit NewsHub(AlarmJournal* journal);
    NewsHub(const NewsHub&) = delete;
    NewsHub& operator=(const NewsHub&) = delete;
    // Stop.
    ~NewsHub();

    // Observers are added before Start and told in the order added; each must outlive Stop.
    void AddObserver(SessionObserver& observer);
    void Start();
    // Delivers what was posted until now, then ends the thread; later news is dropped.
    void Stop();

    // From any thread.
    void Post(ConnectionEvent event);
    void PostErrorsKnown(std::vector<ErrorStanding> standings);
    void Post(ErrorNews news);
    void Post(AnswerNews answer);
    static constexpr size_t kQueueLimit = 1024;

    // Waits until everything posted so far has been told. Not from the news thread.
    void Settle();
    // A copy of the snapshot as the observers last saw it; from any thread.
    RaisedErrors Snapshot() const;
    // How long the news thread has been telling the observers of the piece of news it took last,
    // or zero while it waits: a watchdog's proof that no output holds it up.
    std::chrono::steady_clock::duration BusyFor() const;

  private:
    struct ErrorsKnown {
        std::vector<ErrorStanding> standings;
    };
    using Item = std::variant<ConnectionEvent, ErrorsKnown, ErrorNews, AnswerNews>;
    // Shared with the journal's callbacks, which may run while the hub goes.
    struct Queue {
        std::mutex lock;
        std::condition_variable changed;
        std::deque<Item> items;  // guarded by lock
        uint64_t queued = 0;     // guarded by lock: items ever queued
        uint64_t told = 0;       // guarded by lock: items applied and told
        bool stopping = false;   // guarded by lock
        bool ended = false;      // guarded by lock: the thread is gone
        std::thread::id thread;  // the news thread, which never waits for room
        // Waits for room, except on the news thread.
        void Push(Item item);
    };

    void Post(Item item);
    void Loop();
    void Deliver(Item& item);

    AlarmJournal* const journal_;
    std::vector<SessionObserver*> observers_;  // fixed once started
    std::shared_ptr<Queue> queue_;
    // Written on the news thread under snapshotLock_; read there without it, elsewhere with it.
    mutable std::mutex snapshotLock_;
    RaisedErrors snapshot_;
    // When the news thread began telling its current piece (steady clock ticks), 0 while idle.
    std::atomic<int64_t> busySince_{0};
    std::thread thread_;
};
