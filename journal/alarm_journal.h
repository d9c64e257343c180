#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "journal/alarm_transition.h"
#include "journal/journal_limits.h"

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
    // How Open went: a journal that could not be used at all is refused; a file that is no
    // journal is kept aside under another name and a new journal started.
    struct Opening {
        std::unique_ptr<AlarmJournal> journal;
        std::string problem;  // why it was refused (one line, naming the file)
        std::string notice;   // what was done to an unusable file, for the log
    };
    static Opening Open(const std::string& path, JournalLimits limits);

    AlarmJournal(const AlarmJournal&) = delete;
    AlarmJournal& operator=(const AlarmJournal&) = delete;
    // Commits what is queued, then closes.
    ~AlarmJournal();

    // The id the next new occurrence gets; ids are never used twice in one journal.
    int64_t NextOccurrence() const { return nextOccurrence_; }

    // Queues a transition; afterCommit (may be empty) runs on the writer thread once it is
    // committed. Safe from any thread.
    void Append(AlarmTransition transition, std::function<void()> afterCommit);
    // Queues work that runs after everything queued before it is committed.
    void After(std::function<void()> work);
    // Waits until everything queued so far is committed and its work has run.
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
    // Told on the writer thread when commits start failing (once per reason) and when they
    // work again. Set before anything is appended.
    void SetLog(std::function<void(const std::string& line)> log) { log_ = std::move(log); }

    static constexpr size_t kQueueLimit = 16384;

  private:
    struct Item {
        bool hasTransition = false;
        AlarmTransition transition;
        std::function<void()> afterCommit;
    };

    AlarmJournal(sqlite3* db, std::string path, JournalLimits limits, int64_t nextOccurrence);
    void Push(Item item);
    void Run();
    bool Write(const std::deque<Item>& batch, const std::vector<int64_t>& published,
               std::string* problem);
    // The statements of Write; false (nothing prepared) when SQLite refuses them.
    bool Prepare();
    void Finalize();
    void Prune();

    sqlite3* db_;
    const std::string path_;
    const JournalLimits limits_;
    const int64_t nextOccurrence_;

    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<Item> queue_;                           // guarded by lock_
    std::vector<int64_t> published_;                   // guarded by lock_: to mark
    uint64_t queued_ = 0;                              // guarded by lock_: items ever queued
    uint64_t done_ = 0;                                // guarded by lock_: items committed and run
    bool stopping_ = false;                            // guarded by lock_
    std::string lastProblem_;                          // guarded by lock_
    std::chrono::steady_clock::time_point lastPrune_;  // writer thread only
    std::string toldProblem_;                          // writer thread only
    // Writer thread only, once prepared: the statements every batch runs.
    sqlite3_stmt* insert_ = nullptr;
    sqlite3_stmt* occurrence_ = nullptr;
    sqlite3_stmt* answered_ = nullptr;
    sqlite3_stmt* cleared_ = nullptr;
    sqlite3_stmt* published_statement_ = nullptr;
    std::function<void(const std::string& line)> log_;
    std::function<void()> committed_;  // guarded by lock_
    std::thread writer_;
};
