#include "journal/alarm_journal.h"

#include <errno.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "errors/state_value.h"
#include "journal/sqlite_text.h"
#include "journal/stored_parameters.h"
#include "json/json_string_literal.h"
#include "platform/file_folder.h"

namespace {

// Transitions committed together; larger batches only make the wait of the last one longer.
constexpr size_t kBatchLimit = 4096;
constexpr auto kRetryPause = std::chrono::seconds(1);
constexpr int kSchemaVersion = 2;
// How often an idle writer notes that the host is alive and prunes.
constexpr auto kBeatEvery = std::chrono::minutes(1);
// Rows of earlier runs kept in host_runs.
constexpr int kRunsKept = 100;

// Version 2 added the host's runs, whose last sign of life dates what cleared while it was
// down, and that time on the transition that says so.
const char kRuns[] =
    "CREATE TABLE host_runs ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " started_ms INTEGER NOT NULL, alive_ms INTEGER NOT NULL, stopped_ms INTEGER);";

const char kSchema[] =
    "CREATE TABLE occurrences ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " error_guid TEXT NOT NULL, error_name TEXT NOT NULL,"
    " began_ms INTEGER NOT NULL, parameters TEXT NOT NULL DEFAULT '[]',"
    " first_answer_ms INTEGER, first_answer_word TEXT, first_answer_source TEXT,"
    " first_answer_by TEXT, first_answer_comment TEXT,"
    " cleared_ms INTEGER);"
    "CREATE INDEX occurrences_began ON occurrences (began_ms);"
    "CREATE TABLE transitions ("
    " seq INTEGER PRIMARY KEY AUTOINCREMENT,"
    " occurrence INTEGER REFERENCES occurrences (id) ON DELETE CASCADE,"
    " time_ms INTEGER NOT NULL, kind TEXT NOT NULL,"
    " error_guid TEXT NOT NULL, error_name TEXT NOT NULL,"
    " parameters TEXT NOT NULL DEFAULT '[]', word TEXT NOT NULL DEFAULT '',"
    " source TEXT NOT NULL DEFAULT '', by_whom TEXT NOT NULL DEFAULT '',"
    " comment TEXT NOT NULL DEFAULT '', answer_id TEXT NOT NULL DEFAULT '',"
    " published INTEGER NOT NULL DEFAULT 0, host_stopped_ms INTEGER);"
    "CREATE INDEX transitions_occurrence ON transitions (occurrence);"
    "CREATE INDEX transitions_time ON transitions (time_ms);";

const char kFromVersion1[] = "ALTER TABLE transitions ADD COLUMN host_stopped_ms INTEGER;";

int64_t Milliseconds(std::chrono::system_clock::time_point time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// One statement run to its end; false with *problem.
bool Exec(sqlite3* db, const char* sql, std::string* problem) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
    *problem = message != nullptr ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    return false;
}

// The first column of the first row as text; empty when there is none. *code gets the result.
std::string QueryText(sqlite3* db, const char* sql, int* code) {
    sqlite3_stmt* statement = nullptr;
    *code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    std::string text;
    if (*code == SQLITE_OK) {
        *code = sqlite3_step(statement);
        if (*code == SQLITE_ROW) {
            text = SqliteText(statement, 0);
            *code = SQLITE_OK;
        } else if (*code == SQLITE_DONE) {
            *code = SQLITE_OK;
        }
    }
    sqlite3_finalize(statement);
    return text;
}

// The first column of the first row as a number; empty when there is no row or it is NULL.
// *code gets the result.
std::optional<int64_t> QueryInteger(sqlite3* db, const char* sql, int* code) {
    sqlite3_stmt* statement = nullptr;
    *code = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    std::optional<int64_t> value;
    if (*code == SQLITE_OK) {
        *code = sqlite3_step(statement);
        if (*code == SQLITE_ROW) {
            if (sqlite3_column_type(statement, 0) != SQLITE_NULL) {
                value = sqlite3_column_int64(statement, 0);
            }
            *code = SQLITE_OK;
        } else if (*code == SQLITE_DONE) {
            *code = SQLITE_OK;
        }
    }
    sqlite3_finalize(statement);
    return value;
}

// A name beside path that nothing has yet: PATH.damaged-20261213T101500Z[-N].
std::string AsideName(const std::string& path) {
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    std::string name = path + ".damaged-" + stamp;
    for (int n = 2; ::access(name.c_str(), F_OK) == 0; ++n) {
        name = path + ".damaged-" + stamp + "-" + std::to_string(n);
    }
    return name;
}

// Moves the file (and the log files SQLite keeps beside it) aside; false with *problem.
bool KeepAside(const std::string& path, std::string* aside, std::string* problem) {
    *aside = AsideName(path);
    if (::rename(path.c_str(), aside->c_str()) != 0) {
        *problem = path + ": cannot keep it aside as " + *aside + ": " + std::strerror(errno);
        return false;
    }
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const std::string log = path + suffix;
        if (::access(log.c_str(), F_OK) == 0) ::rename(log.c_str(), (*aside + suffix).c_str());
    }
    return true;
}

bool IsDatabaseHeader(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char header[16] = {};
    file.read(header, sizeof header);
    return file.gcount() == 16 && std::memcmp(header, "SQLite format 3", 16) == 0;
}

// Opens and checks, bringing an older journal to this version; null with *problem, or with
// *damaged when the file is no usable journal.
sqlite3* OpenChecked(const std::string& path, std::string* problem, bool* damaged) {
    *damaged = false;
    sqlite3* db = nullptr;
    int code =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        *problem = path + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    const std::string check = QueryText(db, "PRAGMA quick_check", &code);
    if (code == SQLITE_NOTADB || code == SQLITE_CORRUPT || (code == SQLITE_OK && check != "ok")) {
        *damaged = true;
        sqlite3_close(db);
        return nullptr;
    }
    const std::string mode = QueryText(db, "PRAGMA journal_mode=WAL", &code);
    if (code != SQLITE_OK || mode != "wal") {
        *problem = path + ": cannot use a write-ahead log: " + sqlite3_errmsg(db);
        sqlite3_close(db);
        return nullptr;
    }
    std::string why;
    if (!Exec(db, "PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON", &why)) {
        *problem = path + ": " + why;
        sqlite3_close(db);
        return nullptr;
    }
    const int64_t version = QueryInteger(db, "PRAGMA user_version", &code).value_or(0);
    if (version > kSchemaVersion) {
        *problem = path + ": written by a newer version of the journal (" +
                   std::to_string(version) + "); it is left as it is";
        sqlite3_close(db);
        return nullptr;
    }
    if (version < kSchemaVersion) {
        const std::string steps =
            version == 0 ? std::string(kSchema) + kRuns : std::string(kFromVersion1) + kRuns;
        const std::string migrate = "BEGIN IMMEDIATE;" + steps +
                                    "PRAGMA user_version=" + std::to_string(kSchemaVersion) +
                                    "; COMMIT;";
        if (!Exec(db, migrate.c_str(), &why)) {
            *problem = path +
                       (version == 0 ? ": cannot create the journal: "
                                     : ": cannot bring the journal to version " +
                                           std::to_string(kSchemaVersion) + ": ") +
                       why;
            Exec(db, "ROLLBACK", &why);
            sqlite3_close(db);
            return nullptr;
        }
    }
    return db;
}

AlarmJournal::Clock::time_point TimeOf(int64_t milliseconds) {
    return AlarmJournal::Clock::time_point(std::chrono::milliseconds(milliseconds));
}

// The occurrences an earlier run left open, with their latest parameters, the last change of
// their state and their latest answer.
bool ReadOpenOccurrences(sqlite3* db, std::vector<ResumedOccurrence>* open, std::string* problem) {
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
    int code = SQLITE_ROW;
    while (ok && (code = sqlite3_step(occurrences)) == SQLITE_ROW) {
        ResumedOccurrence resumed;
        resumed.id = sqlite3_column_int64(occurrences, 0);
        resumed.guid = SqliteText(occurrences, 1);
        resumed.name = SqliteText(occurrences, 2);
        resumed.began = TimeOf(sqlite3_column_int64(occurrences, 3));
        resumed.changed = resumed.began;
        resumed.parameters =
            ReadStoredParameters(SqliteText(occurrences, 4)).value_or(std::vector<std::string>{});
        sqlite3_bind_int64(changed, 1, resumed.id);
        // The state each step left, as the watch saw it: a raised word with its parameters, or
        // an answer word alone.
        std::string word;
        while (sqlite3_step(changed) == SQLITE_ROW) {
            resumed.changed = TimeOf(sqlite3_column_int64(changed, 0));
            const std::string kind = SqliteText(changed, 1);
            if (kind == "raised" || kind == "parameters_changed") {
                resumed.parameters = ReadStoredParameters(SqliteText(changed, 2))
                                         .value_or(std::vector<std::string>{});
            }
            if (kind == "reevaluation_asked") {
                word = "Reactivate";
            } else if (kind != "parameters_changed") {
                word = SqliteText(changed, 3);
            }
        }
        resumed.value = word;
        if (IsRaised(PhaseOf(word))) {
            for (const std::string& parameter : resumed.parameters)
                resumed.value += "|" + parameter;
        }
        sqlite3_reset(changed);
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
    ok = ok && code == SQLITE_DONE;
    if (!ok) *problem = sqlite3_errmsg(db);
    sqlite3_finalize(occurrences);
    sqlite3_finalize(changed);
    sqlite3_finalize(answer);
    return ok;
}

}  // namespace

Result<std::unique_ptr<AlarmJournal>> AlarmJournal::Open(const std::string& path,
                                                         JournalLimits limits, const Log& log) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) return Fail(path + " is a directory; --journal needs a file");
        if (!S_ISREG(info.st_mode)) {
            return Fail(path +
                        " is not a regular file (a device, a FIFO or a socket); --journal needs a "
                        "file");
        }
        // Read-only by its mode is read-only for root too: someone froze it.
        if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            return Fail(path + " is read-only; the journal is left as it is");
        }
        if (::access(path.c_str(), R_OK | W_OK) != 0) {
            return Fail(path + ": " + std::strerror(errno) + "; the journal is left as it is");
        }
    } else if (errno != ENOENT) {
        return Fail(path + ": " + std::strerror(errno));
    }
    // The write-ahead log lives beside the journal.
    std::string problem;
    if (!platform::FolderTakesNewFiles(path, &problem)) {
        return Fail(problem + "; the journal " + path + " needs a folder it may write");
    }
    std::string aside;
    if (info.st_size > 0 && !IsDatabaseHeader(path)) {
        if (!KeepAside(path, &aside, &problem)) return Fail(problem);
        if (log) {
            log(Severity::Warning, "journal: " + path + " is no journal; kept aside as " + aside +
                                       ", a new one started");
        }
    }
    bool damaged = false;
    sqlite3* db = OpenChecked(path, &problem, &damaged);
    if (damaged) {
        if (!KeepAside(path, &aside, &problem)) return Fail(problem);
        if (log) {
            log(Severity::Warning,
                "journal: " + path + " is damaged; kept aside as " + aside + ", a new one started");
        }
        db = OpenChecked(path, &problem, &damaged);
    }
    if (db == nullptr) {
        return Fail(problem.empty() ? path + ": cannot be opened as a journal" : problem);
    }
    std::vector<ResumedOccurrence> open;
    if (!ReadOpenOccurrences(db, &open, &problem)) {
        sqlite3_close(db);
        return Fail(path + ": cannot read its open occurrences: " + problem);
    }
    int code = SQLITE_OK;
    // A journal from before the runs were kept dates the end of the last run by its last
    // transition.
    std::optional<int64_t> ended = QueryInteger(
        db, "SELECT COALESCE(stopped_ms, alive_ms) FROM host_runs ORDER BY id DESC LIMIT 1", &code);
    if (!ended) ended = QueryInteger(db, "SELECT MAX(time_ms) FROM transitions", &code);
    const int64_t now = Milliseconds(Clock::now());
    const std::string start = "INSERT INTO host_runs (started_ms, alive_ms) VALUES (" +
                              std::to_string(now) + ", " + std::to_string(now) + ")";
    if (!Exec(db, start.c_str(), &problem)) {
        sqlite3_close(db);
        return Fail(path + ": " + problem);
    }
    const int64_t run = sqlite3_last_insert_rowid(db);
    const int64_t last =
        QueryInteger(db, "SELECT seq FROM sqlite_sequence WHERE name = 'occurrences'", &code)
            .value_or(0);
    std::unique_ptr<AlarmJournal> journal(new AlarmJournal(db, path, limits, last + 1, run));
    journal->openAtStart_ = std::move(open);
    if (ended) journal->lastRunEnded_ = TimeOf(*ended);
    journal->writer_ = std::thread([raw = journal.get()] { raw->Run(); });
    return journal;
}

AlarmJournal::AlarmJournal(sqlite3* db, std::string path, JournalLimits limits,
                           int64_t nextOccurrence, int64_t run)
    : db_(db),
      path_(std::move(path)),
      limits_(limits),
      nextOccurrence_(nextOccurrence),
      run_(run) {}

AlarmJournal::~AlarmJournal() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable()) writer_.join();
    Heartbeat(true);
    Finalize();
    sqlite3_close(db_);
}

void AlarmJournal::Push(Item item) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return queue_.size() < kQueueLimit || stopping_; });
    queue_.push_back(std::move(item));
    ++queued_;
    changed_.notify_all();
}

void AlarmJournal::Append(AlarmTransition transition, std::function<void()> afterCommit) {
    Item item;
    item.hasTransition = true;
    item.transition = std::move(transition);
    item.afterCommit = std::move(afterCommit);
    Push(std::move(item));
}

void AlarmJournal::After(std::function<void()> work) {
    Item item;
    item.afterCommit = std::move(work);
    Push(std::move(item));
}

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

void AlarmJournal::MarkPublished(int64_t seq) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        published_.push_back(seq);
        ++marksQueued_;
    }
    changed_.notify_all();
}

std::string AlarmJournal::LastProblem() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lastProblem_;
}

void AlarmJournal::Run() {
    lastPrune_ = std::chrono::steady_clock::now();
    lastBeat_ = lastPrune_;
    std::deque<Item> batch;
    std::vector<int64_t> published;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(lock_);
            // An idle journal still says now and then that its host is alive, and is pruned.
            const bool woken = changed_.wait_until(hold, lastBeat_ + kBeatEvery, [this] {
                return !queue_.empty() || !published_.empty() || stopping_;
            });
            if (!woken) {
                hold.unlock();
                Heartbeat(false);
                Prune();
                continue;
            }
            if (queue_.empty() && published_.empty()) return;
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
        const size_t marked = written ? published.size() : 0;
        if (written) published.clear();
        if (!written && problem != toldProblem_ && log_) {
            log_(Severity::Warning, "journal: cannot commit " + std::to_string(batch.size()) +
                                        " transitions: " + problem +
                                        "; they are kept and tried again");
        }
        if (!written) toldProblem_ = problem;
        if (written && !toldProblem_.empty()) {
            toldProblem_.clear();
            if (log_) log_(Severity::Info, "journal: committing again");
        }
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
            if (transitions) committed = committed_;
        }
        if (committed) committed();
        changed_.notify_all();
        batch.clear();
        if (std::chrono::steady_clock::now() - lastPrune_ >= kBeatEvery) Prune();
    }
}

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
                           -1, &alive_, nullptr) == SQLITE_OK;
    if (!ok) Finalize();
    return ok;
}

void AlarmJournal::Finalize() {
    for (sqlite3_stmt** statement :
         {&insert_, &occurrence_, &answered_, &cleared_, &published_statement_, &alive_}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
}

namespace {

bool Step(sqlite3_stmt* statement) {
    const bool done = sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_reset(statement);
    sqlite3_clear_bindings(statement);
    return done;
}

void BindText(sqlite3_stmt* statement, int index, const std::string& value) {
    sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
}

}  // namespace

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
        if (ok && t.kind == TransitionKind::Answered && t.occurrence != 0) {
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
    if (!ok) *problem = path_ + ": " + sqlite3_errmsg(db_);
    std::string ignored;
    if (!ok) {
        Exec(db_, "ROLLBACK", &ignored);
        return false;
    }
    if (!Exec(db_, "COMMIT", problem)) {
        *problem = path_ + ": " + *problem;
        Exec(db_, "ROLLBACK", &ignored);
        return false;
    }
    return true;
}

void AlarmJournal::Prune() {
    lastPrune_ = std::chrono::steady_clock::now();
    const int64_t oldest = Milliseconds(Clock::now() - limits_.maxAge);
    std::string problem;
    const std::string byAge = "DELETE FROM occurrences WHERE began_ms < " + std::to_string(oldest) +
                              "; DELETE FROM transitions WHERE occurrence IS NULL AND time_ms < " +
                              std::to_string(oldest) + "; DELETE FROM host_runs WHERE id <= " +
                              std::to_string(run_ - kRunsKept);
    Exec(db_, byAge.c_str(), &problem);
    // Freed pages are used again, so the file stops growing once the oldest go.
    for (int round = 0; round < 64; ++round) {
        int code = SQLITE_OK;
        const int64_t pages = QueryInteger(db_, "PRAGMA page_count", &code).value_or(0);
        const int64_t free = QueryInteger(db_, "PRAGMA freelist_count", &code).value_or(0);
        const int64_t size = QueryInteger(db_, "PRAGMA page_size", &code).value_or(0);
        if (static_cast<uint64_t>((pages - free) * size) <= limits_.maxBytes) break;
        if (!Exec(db_,
                  "DELETE FROM occurrences WHERE id IN (SELECT id FROM occurrences ORDER BY id "
                  "LIMIT MAX(1, (SELECT COUNT(*) FROM occurrences) / 10))",
                  &problem)) {
            break;
        }
    }
}
