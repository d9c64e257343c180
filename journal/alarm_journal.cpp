#include "journal/alarm_journal.h"

#include <errno.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>

#include "json/json_string_literal.h"

namespace {

// Transitions committed together; larger batches only make the wait of the last one longer.
constexpr size_t kBatchLimit = 4096;
constexpr auto kPruneEvery = std::chrono::minutes(1);
constexpr auto kRetryPause = std::chrono::seconds(1);
constexpr int kSchemaVersion = 1;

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
    " published INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX transitions_occurrence ON transitions (occurrence);"
    "CREATE INDEX transitions_time ON transitions (time_ms);";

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
            const unsigned char* value = sqlite3_column_text(statement, 0);
            if (value != nullptr) text = reinterpret_cast<const char*>(value);
            *code = SQLITE_OK;
        } else if (*code == SQLITE_DONE) {
            *code = SQLITE_OK;
        }
    }
    sqlite3_finalize(statement);
    return text;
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

std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Opens and checks; null with *problem, or with *damaged when the file is no usable journal.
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
    const int version = std::atoi(QueryText(db, "PRAGMA user_version", &code).c_str());
    if (version > kSchemaVersion) {
        *problem = path + ": written by a newer version of the journal (" +
                   std::to_string(version) + "); it is left as it is";
        sqlite3_close(db);
        return nullptr;
    }
    if (version == 0) {
        const std::string create = std::string("BEGIN IMMEDIATE;") + kSchema +
                                   "PRAGMA user_version=" + std::to_string(kSchemaVersion) +
                                   "; COMMIT;";
        if (!Exec(db, create.c_str(), &why)) {
            *problem = path + ": cannot create the journal: " + why;
            Exec(db, "ROLLBACK", &why);
            sqlite3_close(db);
            return nullptr;
        }
    }
    return db;
}

}  // namespace

AlarmJournal::Opening AlarmJournal::Open(const std::string& path, JournalLimits limits) {
    Opening opening;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            opening.problem = path + " is a directory; --journal needs a file";
            return opening;
        }
        if (!S_ISREG(info.st_mode)) {
            opening.problem = path +
                              " is not a regular file (a device, a FIFO or a socket); "
                              "--journal needs a file";
            return opening;
        }
        // Read-only by its mode is read-only for root too: someone froze it.
        if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
            opening.problem = path + " is read-only; the journal is left as it is";
            return opening;
        }
        if (::access(path.c_str(), R_OK | W_OK) != 0) {
            opening.problem = path + ": " + std::strerror(errno) + "; the journal is left as it is";
            return opening;
        }
    } else if (errno != ENOENT) {
        opening.problem = path + ": " + std::strerror(errno);
        return opening;
    }
    // The write-ahead log lives beside the journal.
    if (::access(Folder(path).c_str(), W_OK | X_OK) != 0) {
        opening.problem = Folder(path) + ": " + std::strerror(errno) + "; the journal " + path +
                          " needs a folder it may write";
        return opening;
    }
    std::string aside;
    if (info.st_size > 0 && !IsDatabaseHeader(path)) {
        if (!KeepAside(path, &aside, &opening.problem)) return opening;
        opening.notice = path + " is no journal; kept aside as " + aside + ", a new one started";
    }
    bool damaged = false;
    sqlite3* db = OpenChecked(path, &opening.problem, &damaged);
    if (damaged) {
        if (!KeepAside(path, &aside, &opening.problem)) return opening;
        opening.notice = path + " is damaged; kept aside as " + aside + ", a new one started";
        db = OpenChecked(path, &opening.problem, &damaged);
    }
    if (db == nullptr) {
        if (opening.problem.empty()) opening.problem = path + ": cannot be opened as a journal";
        return opening;
    }
    int code = SQLITE_OK;
    const int64_t last = std::atoll(
        QueryText(db, "SELECT seq FROM sqlite_sequence WHERE name = 'occurrences'", &code).c_str());
    opening.journal.reset(new AlarmJournal(db, path, limits, last + 1));
    return opening;
}

AlarmJournal::AlarmJournal(sqlite3* db, std::string path, JournalLimits limits,
                           int64_t nextOccurrence)
    : db_(db), path_(std::move(path)), limits_(limits), nextOccurrence_(nextOccurrence) {
    writer_ = std::thread([this] { Run(); });
}

AlarmJournal::~AlarmJournal() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (writer_.joinable()) writer_.join();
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
    changed_.wait(hold, [&] { return done_ >= target || (stopping_ && queue_.empty()); });
}

void AlarmJournal::SetCommitted(std::function<void()> committed) {
    std::lock_guard<std::mutex> hold(lock_);
    committed_ = std::move(committed);
}

void AlarmJournal::MarkPublished(int64_t seq) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        published_.push_back(seq);
    }
    changed_.notify_all();
}

std::string AlarmJournal::LastProblem() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lastProblem_;
}

void AlarmJournal::Run() {
    lastPrune_ = std::chrono::steady_clock::now();
    std::deque<Item> batch;
    std::vector<int64_t> published;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(lock_);
            changed_.wait(hold,
                          [this] { return !queue_.empty() || !published_.empty() || stopping_; });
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
        if (written) published.clear();
        if (!written && problem != toldProblem_ && log_) {
            log_("journal: cannot commit " + std::to_string(batch.size()) +
                 " transitions: " + problem + "; they are kept and tried again");
        }
        if (!written) toldProblem_ = problem;
        if (written && !toldProblem_.empty()) {
            toldProblem_.clear();
            if (log_) log_("journal: committing again");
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
            if (written) lastProblem_.clear();
            if (transitions) committed = committed_;
        }
        if (committed) committed();
        changed_.notify_all();
        batch.clear();
        if (std::chrono::steady_clock::now() - lastPrune_ >= kPruneEvery) Prune();
    }
}

bool AlarmJournal::Prepare() {
    if (insert_ != nullptr) return true;
    const bool ok =
        sqlite3_prepare_v2(db_,
                           "INSERT INTO transitions (occurrence, time_ms, kind, error_guid, "
                           "error_name, parameters, word, source, by_whom, comment, answer_id) "
                           "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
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
                           &published_statement_, nullptr) == SQLITE_OK;
    if (!ok) Finalize();
    return ok;
}

void AlarmJournal::Finalize() {
    for (sqlite3_stmt** statement :
         {&insert_, &occurrence_, &answered_, &cleared_, &published_statement_}) {
        sqlite3_finalize(*statement);
        *statement = nullptr;
    }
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
    const auto text = [](sqlite3_stmt* statement, int index, const std::string& value) {
        sqlite3_bind_text(statement, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT);
    };
    const auto run = [&](sqlite3_stmt* statement) {
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return done;
    };
    for (const Item& item : batch) {
        if (!ok) break;
        if (!item.hasTransition) continue;
        const AlarmTransition& t = item.transition;
        const int64_t time = Milliseconds(t.time);
        const std::string parameters = JsonStringArray(t.parameters);
        if (t.occurrence != 0) {
            sqlite3_bind_int64(occurrence, 1, t.occurrence);
            text(occurrence, 2, t.errorGuid);
            text(occurrence, 3, t.errorName);
            sqlite3_bind_int64(occurrence, 4, time);
            text(occurrence, 5, parameters);
            ok = run(occurrence);
            sqlite3_bind_int64(insert, 1, t.occurrence);
        } else {
            sqlite3_bind_null(insert, 1);
        }
        sqlite3_bind_int64(insert, 2, time);
        text(insert, 3, TransitionKindName(t.kind));
        text(insert, 4, t.errorGuid);
        text(insert, 5, t.errorName);
        text(insert, 6, parameters);
        text(insert, 7, t.word);
        text(insert, 8, t.origin.source);
        text(insert, 9, t.origin.by);
        text(insert, 10, t.origin.comment);
        text(insert, 11, t.origin.id);
        ok = ok && run(insert);
        if (ok && t.kind == TransitionKind::Answered && t.occurrence != 0) {
            sqlite3_bind_int64(answered, 1, time);
            text(answered, 2, t.word);
            text(answered, 3, t.origin.source);
            text(answered, 4, t.origin.by);
            text(answered, 5, t.origin.comment);
            sqlite3_bind_int64(answered, 6, t.occurrence);
            ok = run(answered);
        }
        if (ok && t.kind == TransitionKind::Cleared && t.occurrence != 0) {
            sqlite3_bind_int64(cleared, 1, time);
            sqlite3_bind_int64(cleared, 2, t.occurrence);
            ok = run(cleared);
        }
    }
    for (const int64_t seq : published) {
        if (!ok) break;
        sqlite3_bind_int64(published_statement_, 1, seq);
        ok = run(published_statement_);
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
    const int64_t oldest = Milliseconds(std::chrono::system_clock::now() - limits_.maxAge);
    std::string problem;
    const std::string byAge = "DELETE FROM occurrences WHERE began_ms < " + std::to_string(oldest) +
                              "; DELETE FROM transitions WHERE occurrence IS NULL AND time_ms < " +
                              std::to_string(oldest);
    Exec(db_, byAge.c_str(), &problem);
    // Freed pages are used again, so the file stops growing once the oldest go.
    for (int round = 0; round < 64; ++round) {
        int code = SQLITE_OK;
        const int64_t pages = std::atoll(QueryText(db_, "PRAGMA page_count", &code).c_str());
        const int64_t free = std::atoll(QueryText(db_, "PRAGMA freelist_count", &code).c_str());
        const int64_t size = std::atoll(QueryText(db_, "PRAGMA page_size", &code).c_str());
        if (static_cast<uint64_t>((pages - free) * size) <= limits_.maxBytes) break;
        if (!Exec(db_,
                  "DELETE FROM occurrences WHERE id IN (SELECT id FROM occurrences ORDER BY id "
                  "LIMIT MAX(1, (SELECT COUNT(*) FROM occurrences) / 10))",
                  &problem)) {
            break;
        }
    }
}
