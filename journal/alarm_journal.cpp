/*
 * Keeps alarm transitions in an SQLite journal file with one background writer thread. Open checks
 * the path, takes the journal lock before touching the file, logs when this journal replaced
 * another or an older copy of itself, reads the occurrences an earlier run left open, adds a
 * host_runs row for this run and starts the writer. Append and After push items into a bounded
 * queue. Run takes them in batches and commits each batch, together with the published marks, in
 * one transaction, retrying failed batches in order. When idle, the writer beats and prunes.
 * NoteMark hands the journal id, last seq and sent-through seq to the lock holder, and the
 * destructor stops the writer before it closes the file and releases the lock.
 */
#include "journal/alarm_journal.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>

#include "errors/state_value.h"
#include "journal/journal_file.h"
#include "journal/journal_identity.h"
#include "journal/journal_pruning.h"
#include "journal/sqlite_statements.h"
#include "journal/sqlite_text.h"
#include "journal/stored_parameters.h"
#include "json/json_string_literal.h"

namespace {

// Transitions committed together; larger batches only make the wait of the last one longer.
constexpr size_t kBatchLimit = 4096;
// Wait after a failed commit before the batch is tried again; the wait ends early when the journal
// is stopping.
constexpr auto kRetryPause = std::chrono::seconds(1);
// How often an idle writer notes that the host is alive.
constexpr auto kBeatEvery = std::chrono::minutes(1);
// Rows of earlier runs kept in host_runs.
constexpr int kRunsKept = 100;

// Milliseconds since the epoch, the unit of every *_ms column written here.
int64_t Milliseconds(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// Turns a stored *_ms value back into a time point of the journal's Clock.
AlarmJournal::Clock::time_point TimeOf(int64_t milliseconds) {
    return AlarmJournal::Clock::time_point(std::chrono::milliseconds(milliseconds));
}

// The occurrences an earlier run left open, with their latest parameters, the last change of
// their state and their latest answer.
bool ReadOpenOccurrences(sqlite3* db, std::vector<ResumedOccurrence>* open, std::string* problem) {
    // All three statements are prepared once and reused for every open occurrence. If any prepare
    // fails, ok is false, the loop never runs and the failure is reported through sqlite3_errmsg.
    sqlite3_stmt* occurrences = nullptr;
    sqlite3_stmt* changed = nullptr;
    sqlite3_stmt* answer = nullptr;
    bool ok = sqlite3_prepare_v2(db,
                                 "SELECT id, error_guid, error_name, began_ms, parameters FROM "
                                 "occurrences WHERE cleared_ms IS NULL ORDER BY id",
                                 -1, &occurrences, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db,
                                 "SELECT time_ms, kind, parameters, word FROM transitions WHERE "
                                 "occurrence = ? "
                                 "AND kind IN ('raised', 'parameters_changed', 'answered', "
                                 "'reevaluation_asked', 'reevaluated') ORDER BY seq",
                                 -1, &changed, nullptr) == SQLITE_OK &&
              sqlite3_prepare_v2(db,
                                 "SELECT word, source, by_whom, comment, answer_id, time_ms FROM "
                                 "transitions WHERE occurrence = ? AND kind IN ('answered', "
                                 "'reevaluation_asked') ORDER BY seq DESC LIMIT 1",
                                 -1, &answer, nullptr) == SQLITE_OK;
    // Starts as a row code so that a failed prepare is not mistaken for a clean end of the rows.
    int code = SQLITE_ROW;
    while (ok && (code = sqlite3_step(occurrences)) == SQLITE_ROW) {
        ResumedOccurrence resumed;
        resumed.id = sqlite3_column_int64(occurrences, 0);
        resumed.guid = SqliteText(occurrences, 1);
        resumed.name = SqliteText(occurrences, 2);
        resumed.began = TimeOf(sqlite3_column_int64(occurrences, 3));
        // An occurrence with no matching transitions dates its last change to its start.
        resumed.changed = resumed.began;
        // Parameters that cannot be read become an empty list rather than failing the whole open.
        resumed.parameters =
            ReadStoredParameters(SqliteText(occurrences, 4)).value_or(std::vector<std::string>{});
        // Rebound for each occurrence; the reset at the end of this pass is what lets the
        // statement run again.
        sqlite3_bind_int64(changed, 1, resumed.id);
        // The state each step left, as the watch saw it: a raised word with its parameters, or
        // an answer word alone.
        std::string word;
        // The last matching transition wins. For example, raised (word W, parameters A), then
        // parameters_changed (parameters B), then answered (word X) leaves word X with parameters
        // B, dated by the answer.
        while (sqlite3_step(changed) == SQLITE_ROW) {
            resumed.changed = TimeOf(sqlite3_column_int64(changed, 0));
            const std::string kind = SqliteText(changed, 1);
            if (kind == "raised" || kind == "parameters_changed") {
                resumed.parameters = ReadStoredParameters(SqliteText(changed, 2))
                                         .value_or(std::vector<std::string>{});
            }
            // A reevaluation request counts as the word "Reactivate". A parameters_changed row
            // keeps whatever word came before it.
            if (kind == "reevaluation_asked") {
                word = "Reactivate";
            } else if (kind != "parameters_changed") {
                word = SqliteText(changed, 3);
            }
        }
        resumed.value = word;
        // Only a word whose phase is raised carries the parameters. Word W with parameters
        // {"a","b"} gives the value "W|a|b", while an answer word stands alone.
        if (IsRaised(PhaseOf(word))) {
            for (const std::string& parameter : resumed.parameters)
                resumed.value += "|" + parameter;
        }
        sqlite3_reset(changed);
        // Latest answered or reevaluation_asked row only; with none, resumed.answer keeps its
        // default.
        sqlite3_bind_int64(answer, 1, resumed.id);
        if (sqlite3_step(answer) == SQLITE_ROW) {
            resumed.answer = AnswerNote{SqliteText(answer, 0),
                                        AnswerOrigin{SqliteText(answer, 1), SqliteText(answer, 2),
                                                     SqliteText(answer, 3), SqliteText(answer, 4)},
                                        TimeOf(sqlite3_column_int64(answer, 5))};
        }
        sqlite3_reset(answer);
        open->push_back(std::move(resumed));
    }
    // The outer loop must end with SQLITE_DONE; any other step code, like a failed prepare, fails
    // the whole read.
    ok = ok && code == SQLITE_DONE;
    if (!ok) *problem = sqlite3_errmsg(db);
    // Finalized on every path, whether or not the prepares succeeded.
    sqlite3_finalize(occurrences);
    sqlite3_finalize(changed);
    sqlite3_finalize(answer);
    return ok;
}

// What the log says of a journal that took the place of another.
std::string ReplacementLine(const std::string& path, const std::string& id,
                            const JournalReplacement& replacement) {
    const std::optional<JournalMark>& before = replacement.previous;
    std::string line =
        "journal: " + path + " is the new journal " + id + " (" + replacement.reason + ")";
    if (!before) return line + "; nothing is known of the journal before it";
    // Example: the previous lastSeq is 50, sentThrough is 40 and the restored copy ends at 45.
    // Transitions 46 to 50 are lost, sent becomes max(40, 45) = 45, and events 46 to 50 are
    // reported as never sent.
    if (replacement.restoredLastSeq) {
        // What the copy lacks went out, or never will.
        const int64_t back = *replacement.restoredLastSeq;
        line += ", an older copy of the journal " + before->journal + " back at seq " +
                std::to_string(back) + " of " + std::to_string(before->lastSeq) + ": transitions " +
                std::to_string(back + 1) + " to " + std::to_string(before->lastSeq) +
                " are lost from it";
        const int64_t sent = std::max(before->sentThrough, back);
        if (sent >= before->lastSeq) return line + "; their events went out";
        return line + "; events " + std::to_string(sent + 1) + " to " +
               std::to_string(before->lastSeq) + " never went out";
    }
    // A different journal took the place of the previous one; only its unsent range is reported.
    line += " after the journal " + before->journal + ", ";
    if (before->sentThrough >= before->lastSeq) return line + "all of whose events went out";
    return line + "whose events " + std::to_string(before->sentThrough + 1) + " to " +
           std::to_string(before->lastSeq) + " never went out";
}

}  // namespace

Result<std::unique_ptr<AlarmJournal>> AlarmJournal::Open(const std::string& path,
                                                         JournalLimits limits, const Log& log) {
    // The path is checked and the lock is taken before the file is opened; every early return
    // after this releases the lock when holder goes out of scope.
    if (Status usable = CheckJournalPath(path); !usable) return usable.Forward();
    // Before anything is kept aside or written: the host that holds it is the one to do that.
    Result<std::unique_ptr<JournalLock>> taken = JournalLock::Take(path);
    if (!taken) return taken.Forward();
    std::unique_ptr<JournalLock> holder = std::move(taken).Value();
    Result<OpenedJournalFile> file = OpenJournalFile(path, *holder, log);
    if (!file) return file.Forward();
    sqlite3* db = file->db;
    std::string id = file->id;
    std::string problem;
    const int64_t now = Milliseconds(Clock::now());
    // The host before noted another journal here, or the file here was kept aside.
    const std::optional<JournalMark>& before = holder->Found();
    // The lock holder remembered a journal with a different id from the file now opened.
    const bool otherBefore = before && before->journal != id;
    // The journal noted here, with fewer transitions than it had: an older copy of itself put
    // back. Its seqs after the copy's last were given once already, to other transitions, so it
    // goes on under an id of its own.
    const bool restored = before && !otherBefore && file->lastSeq < before->lastSeq;
    JournalReplacement replacement;
    replacement.reason = file->keptAside;
    // The reason is chosen by priority: a kept-aside file's reason first, then "missing" or
    // "replaced" for another journal, then "restored". Only the restored case gets a fresh id.
    if (replacement.reason.empty() && otherBefore) {
        replacement.reason = file->created ? "missing" : "replaced";
    }
    if (replacement.reason.empty() && restored) {
        replacement.reason = "restored";
        replacement.restoredLastSeq = file->lastSeq;
        replacement.newId = NewJournalId();
    }
    if (!replacement.reason.empty()) {
        // The previous mark is attached only when it described another journal or this one before
        // it was restored. A file kept aside under the same id is logged as having nothing known
        // before it.
        if (otherBefore || restored) replacement.previous = before;
        const Result<int64_t> noted = NoteReplacement(db, now, replacement);
        if (!noted) {
            sqlite3_close(db);
            return Fail(path + ": " + noted.Problem());
        }
        // The new id takes effect only after NoteReplacement succeeded, so the log line and
        // NoteMark use the id now in the file.
        if (!replacement.newId.empty()) id = replacement.newId;
        if (log) log(Severity::Warning, ReplacementLine(path, id, replacement));
    }
    std::vector<ResumedOccurrence> open;
    // Read before this run's host_runs row or any transition of this run exists.
    if (!ReadOpenOccurrences(db, &open, &problem)) {
        sqlite3_close(db);
        return Fail(path + ": cannot read its open occurrences: " + problem);
    }
    int code = SQLITE_OK;
    // A journal from before the runs were kept dates the end of the last run by its last
    // transition.
    std::optional<int64_t> ended = QueryInteger(
        db, "SELECT COALESCE(stopped_ms, alive_ms) FROM host_runs ORDER BY id DESC LIMIT 1", &code);
    // Fallback when host_runs has no row. With no transitions either, lastRunEnded_ stays unset.
    if (!ended) ended = QueryInteger(db, "SELECT MAX(time_ms) FROM transitions", &code);
    // A new run starts alive now, with stopped_ms left NULL until the destructor's final
    // heartbeat.
    const std::string start = "INSERT INTO host_runs (started_ms, alive_ms) VALUES (" +
                              std::to_string(now) + ", " + std::to_string(now) + ")";
    if (!Exec(db, start.c_str(), &problem)) {
        sqlite3_close(db);
        return Fail(path + ": " + problem);
    }
    // The run id that Heartbeat, Write and Prune update or measure against.
    const int64_t run = sqlite3_last_insert_rowid(db);
    // The highest occurrence id ever handed out, as AUTOINCREMENT records it, or 0 when none was.
    // New occurrences are numbered from the next one, so ids are never reused even after pruning.
    const int64_t last =
        QueryInteger(db, "SELECT seq FROM sqlite_sequence WHERE name = 'occurrences'", &code)
            .value_or(0);
    std::unique_ptr<AlarmJournal> journal(
        new AlarmJournal(db, path, id, limits, std::move(holder), last + 1, run));
    journal->log_ = log;
    journal->openAtStart_ = std::move(open);
    if (ended) journal->lastRunEnded_ = TimeOf(*ended);
    // Runs on this thread before the writer exists, so the prepared statements are never used by
    // two threads at once.
    journal->NoteMark();
    // The raw pointer stays valid because the destructor joins this thread before anything is
    // freed.
    journal->writer_ = std::thread([raw = journal.get()] { raw->Run(); });
    return journal;
}

AlarmJournal::AlarmJournal(sqlite3* db, std::string path, std::string id, JournalLimits limits,
                           std::unique_ptr<JournalLock> holder, int64_t nextOccurrence, int64_t run)
    : db_(db),
      path_(std::move(path)),
      id_(std::move(id)),
      limits_(limits),
      holder_(std::move(holder)),
      nextOccurrence_(nextOccurrence),
      run_(run) {}

// The order matters. The writer is stopped and joined first, then the last heartbeat writes
// stopped_ms, the mark is noted, statements are finalized and the database is closed before the
// lock goes.
AlarmJournal::~AlarmJournal() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    // Wakes the writer and any Push or Flush blocked on the queue.
    changed_.notify_all();
    if (writer_.joinable()) writer_.join();
    Heartbeat(true);
    NoteMark();
    Finalize();
    sqlite3_close(db_);
    // Only once the file is closed may the next host have it.
    holder_.reset();
}

// Blocks while the queue is full; once stopping, it no longer blocks. queued_ counts every item
// ever pushed, which is what Flush waits against.
void AlarmJournal::Push(Item item) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return queue_.size() < kQueueLimit || stopping_; });
    queue_.push_back(std::move(item));
    ++queued_;
    changed_.notify_all();
}

// afterCommit runs on the writer thread once the batch holding this transition has been dealt
// with.
void AlarmJournal::Append(AlarmTransition transition, std::function<void()> afterCommit) {
    Item item;
    item.hasTransition = true;
    item.transition = std::move(transition);
    item.afterCommit = std::move(afterCommit);
    Push(std::move(item));
}

// An item without a transition, so work runs in queue order after every transition queued before
// it.
void AlarmJournal::After(std::function<void()> work) {
    Item item;
    item.afterCommit = std::move(work);
    Push(std::move(item));
}

// Waits for everything queued and marked before the call, not for later items. It also returns
// when stopping has emptied the queue.
void AlarmJournal::Flush() {
    std::unique_lock<std::mutex> hold(lock_);
    const uint64_t target = queued_;
    const uint64_t marks = marksQueued_;
    changed_.wait(hold, [&] {
        return (done_ >= target && marksDone_ >= marks) || (stopping_ && queue_.empty());
    });
}

void AlarmJournal::SetCommitted(std::function<void()> committed) {
    std::lock_guard<std::mutex> hold(lock_);
    committed_ = std::move(committed);
}

// The seq is written as published in the next batch; marksQueued_ lets Flush wait for it.
void AlarmJournal::MarkPublished(int64_t seq) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        published_.push_back(seq);
        ++marksQueued_;
    }
    changed_.notify_all();
}

void AlarmJournal::SetLog(Log log) {
    std::lock_guard<std::mutex> hold(lock_);
    log_ = std::move(log);
}

// The log is copied under the lock and called outside it, so a log callback cannot deadlock with
// SetLog.
void AlarmJournal::Say(Severity severity, const std::string& line) const {
    Log log;
    {
        std::lock_guard<std::mutex> hold(lock_);
        log = log_;
    }
    if (log) log(severity, line);
}

std::string AlarmJournal::LastProblem() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lastProblem_;
}

// The writer loop; the only code that writes transitions once Open has returned.
void AlarmJournal::Run() {
    lastPrune_ = std::chrono::steady_clock::now();
    lastBeat_ = lastPrune_;
    std::deque<Item> batch;
    std::vector<int64_t> published;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(lock_);
            // An idle journal still says now and then that its host is alive, and is pruned.
            const auto beat = lastBeat_ + kBeatEvery;
            const auto prune = lastPrune_ + limits_.pruneEvery;
            // Sleeps until the earlier of the next beat and the next prune unless work or stopping
            // arrives; false means it timed out with nothing to do.
            const bool woken = changed_.wait_until(hold, std::min(beat, prune), [this] {
                return !queue_.empty() || !published_.empty() || stopping_;
            });
            if (!woken) {
                hold.unlock();
                const auto now = std::chrono::steady_clock::now();
                if (now >= beat) Heartbeat(false);
                if (now >= prune) Prune();
                continue;
            }
            // Stopping with nothing left ends the thread. Stopping with work still queued goes
            // through one more batch.
            if (queue_.empty() && published_.empty()) return;
            // At most kBatchLimit items are taken; the rest wait for the next pass.
            while (!queue_.empty() && batch.size() < kBatchLimit) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
            published.insert(published.end(), published_.begin(), published_.end());
            published_.clear();
            changed_.notify_all();  // room in the queue
        }
        std::string problem;
        const bool written = Write(batch, published, &problem);
        // Marks count as done only when written. On failure they stay in the local vector and go
        // with the next attempt.
        const size_t marked = written ? published.size() : 0;
        if (written) published.clear();
        // A failure is logged only when its text differs from the last one told, so a lasting
        // failure is logged once.
        if (!written && problem != toldProblem_) {
            Say(Severity::Warning, "journal: cannot commit " + std::to_string(batch.size()) +
                                       " transitions: " + problem +
                                       "; they are kept and tried again");
        }
        if (!written) toldProblem_ = problem;
        if (written && !toldProblem_.empty()) {
            toldProblem_.clear();
            Say(Severity::Info, "journal: committing again");
        }
        // When stopping, a failed batch is not put back. Its callbacks run and it counts as done
        // below, so Flush and the destructor do not wait forever.
        if (!written) {
            std::unique_lock<std::mutex> hold(lock_);
            lastProblem_ = problem;
            if (!stopping_) {
                // Tried again in a while: nothing is dropped while there is hope.
                for (auto item = batch.rbegin(); item != batch.rend(); ++item) {
                    queue_.push_front(std::move(*item));
                }
                batch.clear();
                changed_.wait_for(hold, kRetryPause, [this] { return stopping_; });
                continue;
            }
        }
        bool transitions = false;
        for (Item& item : batch) {
            transitions = transitions || item.hasTransition;
            if (item.afterCommit) item.afterCommit();
        }
        std::function<void()> committed;
        {
            std::lock_guard<std::mutex> hold(lock_);
            done_ += batch.size();
            marksDone_ += marked;
            if (written) lastProblem_.clear();
            // committed_ is only called for batches that held at least one transition, not for
            // After-only batches.
            if (transitions) committed = committed_;
        }
        if (written) NoteMark();
        if (committed) committed();
        changed_.notify_all();
        batch.clear();
        // A busy journal is still pruned once pruneEvery has passed, since the timed wait above
        // may never time out.
        if (std::chrono::steady_clock::now() - lastPrune_ >= limits_.pruneEvery) Prune();
    }
}

// Prepares lazily and only once. If any statement fails, all are finalized, so the next call tries
// every one again.
bool AlarmJournal::Prepare() {
    if (insert_ != nullptr) return true;
    const bool ok =
        sqlite3_prepare_v2(db_,
                           "INSERT INTO transitions (occurrence, time_ms, kind, error_guid, "
                           "error_name, parameters, word, source, by_whom, comment, answer_id, "
                           "host_stopped_ms) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &insert_, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db_,
                           "INSERT OR IGNORE INTO occurrences (id, error_guid, error_name, "
                           "began_ms, parameters) VALUES (?, ?, ?, ?, ?)",
                           -1, &occurrence_, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db_,
                           "UPDATE occurrences SET first_answer_ms = ?, first_answer_word = ?, "
                           "first_answer_source = ?, first_answer_by = ?, "
                           "first_answer_comment = ? WHERE id = ? AND first_answer_ms IS NULL",
                           -1, &answered_, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db_, "UPDATE occurrences SET cleared_ms = ? WHERE id = ?", -1, &cleared_,
                           nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db_, "UPDATE transitions SET published = 1 WHERE seq = ?", -1,
                           &published_statement_, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db_, "UPDATE host_runs SET alive_ms = ?, stopped_ms = ? WHERE id = ?",
                           -1, &alive_, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db_,
                           "SELECT (SELECT seq FROM sqlite_sequence WHERE name = 'transitions'), "
                           "(SELECT MIN(seq) FROM transitions WHERE published = 0)",
                           -1, &mark_, nullptr) == SQLITE_OK;
    if (!ok) Finalize();
    return ok;
}

void AlarmJournal::Finalize() {
    for (sqlite3_stmt** statement :
         {&insert_, &occurrence_, &answered_, &cleared_, &published_statement_, &alive_, &mark_}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
}

// The final heartbeat (stopping true) also sets stopped_ms; ordinary beats leave it NULL.
void AlarmJournal::Heartbeat(bool stopping) {
    if (!Prepare()) return;
    const int64_t now = Milliseconds(Clock::now());
    sqlite3_bind_int64(alive_, 1, now);
    if (stopping) {
        sqlite3_bind_int64(alive_, 2, now);
    } else {
        sqlite3_bind_null(alive_, 2);
    }
    sqlite3_bind_int64(alive_, 3, run_);
    Step(alive_);
    lastBeat_ = std::chrono::steady_clock::now();
}

bool AlarmJournal::Write(const std::deque<Item>& batch, const std::vector<int64_t>& published,
                         std::string* problem) {
    // IMMEDIATE takes the write lock at once, so a busy database fails here before any row is
    // touched.
    if (!Exec(db_, "BEGIN IMMEDIATE", problem)) return false;
    // Prepared once, on the writer thread, and kept for every batch.
    bool ok = Prepare();
    sqlite3_stmt* const insert = insert_;
    sqlite3_stmt* const occurrence = occurrence_;
    sqlite3_stmt* const answered = answered_;
    sqlite3_stmt* const cleared = cleared_;
    bool transitions = false;
    for (const Item& item : batch) {
        if (!ok) break;
        if (!item.hasTransition) continue;
        transitions = true;
        const AlarmTransition& t = item.transition;
        const int64_t time = Milliseconds(t.time);
        const std::string parameters = JsonStringArray(t.parameters);
        // INSERT OR IGNORE: the first transition of an occurrence creates its row, and later ones
        // leave it as it is.
        if (t.occurrence != 0) {
            sqlite3_bind_int64(occurrence, 1, t.occurrence);
            BindText(occurrence, 2, t.errorGuid);
            BindText(occurrence, 3, t.errorName);
            sqlite3_bind_int64(occurrence, 4, time);
            BindText(occurrence, 5, parameters);
            ok = Step(occurrence);
            sqlite3_bind_int64(insert, 1, t.occurrence);
        } else {
            sqlite3_bind_null(insert, 1);
        }
        sqlite3_bind_int64(insert, 2, time);
        BindText(insert, 3, TransitionKindName(t.kind));
        BindText(insert, 4, t.errorGuid);
        BindText(insert, 5, t.errorName);
        BindText(insert, 6, parameters);
        BindText(insert, 7, t.word);
        BindText(insert, 8, t.origin.source);
        BindText(insert, 9, t.origin.by);
        BindText(insert, 10, t.origin.comment);
        BindText(insert, 11, t.origin.id);
        if (t.hostStopped) {
            sqlite3_bind_int64(insert, 12, Milliseconds(*t.hostStopped));
        } else {
            sqlite3_bind_null(insert, 12);
        }
        ok = ok && Step(insert);
        // "Reactivate" (Check again) is an answer too: the first of either is the occurrence's.
        if (ok &&
            (t.kind == TransitionKind::Answered || t.kind == TransitionKind::ReevaluationAsked) &&
            t.occurrence != 0) {
            sqlite3_bind_int64(answered, 1, time);
            BindText(answered, 2, t.word);
            BindText(answered, 3, t.origin.source);
            BindText(answered, 4, t.origin.by);
            BindText(answered, 5, t.origin.comment);
            sqlite3_bind_int64(answered, 6, t.occurrence);
            ok = Step(answered);
        }
        if (ok && t.occurrence != 0 &&
            (t.kind == TransitionKind::Cleared || t.kind == TransitionKind::ClearedWhileDown)) {
            sqlite3_bind_int64(cleared, 1, time);
            sqlite3_bind_int64(cleared, 2, t.occurrence);
            ok = Step(cleared);
        }
    }
    // Marks ride in the same transaction as the batch, so they are written or lost together with
    // it.
    for (const int64_t seq : published) {
        if (!ok) break;
        sqlite3_bind_int64(published_statement_, 1, seq);
        ok = Step(published_statement_);
    }
    if (ok && transitions) {
        // Each commit is a sign of life, so that a host killed later is dated to its last one.
        sqlite3_bind_int64(alive_, 1, Milliseconds(Clock::now()));
        sqlite3_bind_null(alive_, 2);
        sqlite3_bind_int64(alive_, 3, run_);
        ok = Step(alive_);
        lastBeat_ = std::chrono::steady_clock::now();
    }
    // Any failed step rolls back the whole batch, so a retry never finds half of it written.
    if (!ok) *problem = path_ + ": " + sqlite3_errmsg(db_);
    std::string ignored;
    if (!ok) {
        Exec(db_, "ROLLBACK", &ignored);
        return false;
    }
    // A failed COMMIT still needs the rollback to end the transaction before the next BEGIN.
    if (!Exec(db_, "COMMIT", problem)) {
        *problem = path_ + ": " + *problem;
        Exec(db_, "ROLLBACK", &ignored);
        return false;
    }
    return true;
}

void AlarmJournal::Prune() {
    lastPrune_ = std::chrono::steady_clock::now();
    const Result<PruneOutcome> pruned =
        PruneJournal(db_, limits_, Milliseconds(Clock::now()), run_ - kRunsKept + 1);
    if (!pruned) {
        Say(Severity::Warning, "journal: cannot prune " + path_ + ": " + pruned.Problem());
        return;
    }
    // The size warning is given once per spell over the limit and again only after the journal was
    // back under it.
    if (!pruned->overSize) {
        toldOverSize_ = false;
        return;
    }
    if (toldOverSize_) return;
    toldOverSize_ = true;
    const auto megabytes = [](uint64_t bytes) {
        char text[32];
        std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / (1 << 20));
        return std::string(text);
    };
    Say(Severity::Warning, "journal: " + path_ + " holds " + megabytes(pruned->dataBytes) +
                               ", more than the " + megabytes(limits_.maxBytes) +
                               " it may keep, but what is left stays: the open " + "occurrences (" +
                               std::to_string(pruned->openKept) +
                               ") and the events that have not gone out to the broker (" +
                               std::to_string(pruned->unsentKept) + ")");
}

// sentThrough is the seq just before the lowest unpublished one, or the last seq when all went
// out. With last 120 and lowest unpublished 101, the mark says 100.
void AlarmJournal::NoteMark() {
    if (!Prepare()) return;
    if (sqlite3_step(mark_) == SQLITE_ROW) {
        const int64_t last = sqlite3_column_int64(mark_, 0);
        const bool unsent = sqlite3_column_type(mark_, 1) != SQLITE_NULL;
        const int64_t sentThrough = unsent ? sqlite3_column_int64(mark_, 1) - 1 : last;
        holder_->Note(JournalMark{id_, last, sentThrough});
    }
    sqlite3_reset(mark_);
}
