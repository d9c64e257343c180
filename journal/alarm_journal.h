#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/result.h"
#include "journal/alarm_transition.h"
#include "journal/journal_limits.h"
#include "journal/journal_lock.h"
#include "journal/occurrence_tracker.h"

struct sqlite3;
struct sqlite3_stmt;

// The alarm journal: every occurrence of every error and each of its transitions, in an SQLite
// database on disk. One writer thread takes what Append queues and commits it in batches, with
// the write-ahead log and full synchronisation, so that a committed transition survives a crash
// or a power cut; the work queued with a transition runs only once it is committed, so that
// nothing is shown or published that the journal could lose. The queue is bounded: when it is
// full, Append waits for the writer (which commits thousands of transitions a second).
class AlarmJournal {
  public:
    using Clock = std::chrono::system_clock;

    // Opens the journal at path, or starts one there. A file that could not be used at all is
    // refused, and so is a journal another host holds (journal/journal_lock.h); a file that is
    // no journal (or a damaged one) is kept aside under another name, a new journal started,
    // and log told so. An older journal is brought to this version. A journal that takes the
    // place of the one the host before noted at the path (deleted, kept aside, another one, or
    // an older copy of it, which gets a new id) begins with a "journal_replaced" transition that
    // says how far that one's events went.
    static Result<std::unique_ptr<AlarmJournal>> Open(const std::string& path, JournalLimits limits,
                                                      const Log& log = {});

    AlarmJournal(const AlarmJournal&) = delete;
    AlarmJournal& operator=(const AlarmJournal&) = delete;
    // Commits what is queued, notes when this host stopped, then closes and lets the journal
    // go to the next host.
    ~AlarmJournal();

    // The journal's id, which every event carries (journal/journal_identity.h).
    const std::string& Id() const { return id_; }

    // The id the next new occurrence gets; ids are never used twice in one journal.
    int64_t NextOccurrence() const { return nextOccurrence_; }
    // The occurrences an earlier run left open, oldest first, as they were when it opened.
    const std::vector<ResumedOccurrence>& OpenAtStart() const { return openAtStart_; }
    // When the host that wrote the journal before last gave a sign of life: when it stopped, or
    // for one that was killed, its last commit or heartbeat (at most a minute before it died).
    // Empty for a new journal.
    std::optional<Clock::time_point> LastRunEnded() const { return lastRunEnded_; }

    // Queues a transition; afterCommit (may be empty) runs on the writer thread once it is
    // committed. Safe from any thread.
    void Append(AlarmTransition transition, std::function<void()> afterCommit);
    // Queues work that runs after everything queued before it is committed.
    void After(std::function<void()> work);
    // Waits until everything queued so far is committed and its work has run, and the events
    // marked published so far are so in the file.
    void Flush();

    // The broker acknowledged the event of the transition with this sequence number: it is
    // marked published with the next commit and not sent again. Never waits.
    void MarkPublished(int64_t seq);
    // Told on the writer thread after every commit that added transitions; it must not wait
    // for the journal. Empty to stop; from any thread.
    void SetCommitted(std::function<void()> committed);

    const std::string& Path() const { return path_; }

    // Why the last commit failed (a full disk, say), or empty; such transitions are kept in the
    // queue and tried again.
    std::string LastProblem() const;
    // Told on the writer thread when commits start failing (once per reason, a warning) and
    // when they work again, and when pruning cannot keep the size bound; Open's log until set.
    // From any thread.
    void SetLog(Log log);

    static constexpr size_t kQueueLimit = 16384;

  private:
    struct Item {
        bool hasTransition = false;
        AlarmTransition transition;
        std::function<void()> afterCommit;
    };

    AlarmJournal(sqlite3* db, std::string path, std::string id, JournalLimits limits,
                 std::unique_ptr<JournalLock> holder, int64_t nextOccurrence, int64_t run);
    void Push(Item item);
    void Run();
    bool Write(const std::deque<Item>& batch, const std::vector<int64_t>& published,
               std::string* problem);
    // The statements of Write; false (nothing prepared) when SQLite refuses them.
    bool Prepare();
    void Finalize();
    void Prune();
    // Notes that this host is alive (stopping: that it stopped) in its run's row.
    void Heartbeat(bool stopping);
    // Notes beside the journal how far its events went, for the host after this one.
    void NoteMark();
    void Say(Severity severity, const std::string& line) const;

    sqlite3* db_;
    const std::string path_;
    const std::string id_;
    const JournalLimits limits_;
    // The lock of the journal; the opening thread, then the writer thread, then the destructor.
    std::unique_ptr<JournalLock> holder_;
    const int64_t nextOccurrence_;
    const int64_t run_;  // this host's row in host_runs
    std::vector<ResumedOccurrence> openAtStart_;
    std::optional<Clock::time_point> lastRunEnded_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Item> queue_;                           // guarded by lock_
    std::vector<int64_t> published_;                   // guarded by lock_: to mark
    uint64_t queued_ = 0;                              // guarded by lock_: items ever queued
    uint64_t done_ = 0;                                // guarded by lock_: items committed and run
    uint64_t marksQueued_ = 0;                         // guarded by lock_: MarkPublished calls
    uint64_t marksDone_ = 0;                           // guarded by lock_: those committed
    bool stopping_ = false;                            // guarded by lock_
    std::string lastProblem_;                          // guarded by lock_
    std::chrono::steady_clock::time_point lastPrune_;  // writer thread only
    std::chrono::steady_clock::time_point lastBeat_;   // writer thread only
    std::string toldProblem_;                          // writer thread only
    bool toldOverSize_ = false;                        // writer thread only
    // Writer thread only, once prepared: the statements every batch runs.
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* occurrence_ = nullptr;
    sqlite3_stmt* answered_ = nullptr;
    sqlite3_stmt* cleared_ = nullptr;
    sqlite3_stmt* published_statement_ = nullptr;
    sqlite3_stmt* alive_ = nullptr;
    sqlite3_stmt* mark_ = nullptr;
    Log log_;                          // guarded by lock_
    std::function<void()> committed_;  // guarded by lock_
    std::thread writer_;
};
