#include "journal/journal_file.h"

#include <errno.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "journal/journal_identity.h"
#include "journal/journal_lock.h"
#include "journal/sqlite_statements.h"
#include "platform/file_folder.h"

namespace {

constexpr int kSchemaVersion = 4;

// The tables a new file starts with. transitions already has host_stopped_ms, so version 0 skips
// kFromVersion1 but still adds kRuns, kIdentity and kRestoredCopies. The ON DELETE CASCADE clauses
// act only because OpenChecked turns foreign_keys on for the connection: deleting an occurrence
// then deletes its transitions, and those their replacements rows.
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

// Version 2 added the host's runs, whose last sign of life dates what cleared while it was
// down, and that time on the transition that says so.
const char kRuns[] =
    "CREATE TABLE host_runs ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " started_ms INTEGER NOT NULL, alive_ms INTEGER NOT NULL, stopped_ms INTEGER);";

// Version 3 added the journal's id, which its events carry, what it said of a journal it
// replaced, and an index of the events the broker has not taken yet: the relay reads them and
// pruning spares them.
const char kIdentity[] =
    "CREATE TABLE journal (id TEXT NOT NULL, created_ms INTEGER NOT NULL);"
    "CREATE TABLE replacements ("
    " seq INTEGER PRIMARY KEY REFERENCES transitions (seq) ON DELETE CASCADE,"
    " reason TEXT NOT NULL, previous_journal TEXT, previous_last_seq INTEGER,"
    " previous_sent_through INTEGER);"
    "CREATE INDEX transitions_unsent ON transitions (seq) WHERE published = 0;";

// Version 4 added, for a journal put back from an older copy of itself, the last seq the copy
// held.
const char kRestoredCopies[] = "ALTER TABLE replacements ADD COLUMN restored_last_seq INTEGER;";

// Before version 3 "Reactivate" was no first answer: the occurrences that had one get it.
const char kReevaluationsAnswer[] =
    "UPDATE occurrences SET (first_answer_ms, first_answer_word, first_answer_source,"
    " first_answer_by, first_answer_comment) = (SELECT time_ms, word, source, by_whom, comment"
    " FROM transitions WHERE occurrence = occurrences.id"
    " AND kind IN ('answered', 'reevaluation_asked') ORDER BY seq LIMIT 1)"
    " WHERE id IN (SELECT occurrence FROM transitions WHERE kind = 'reevaluation_asked');";

// A name beside path that nothing has yet: PATH.damaged-20261213T101500Z[-N].
std::string AsideName(const std::string& path) {
    // The stamp has whole seconds, so two files kept aside within one second share it, and the
    // loop adds -2, -3 and so on until access finds no such file.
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
    // If this rename fails, nothing has moved and the journal stays where it was.
    if (::rename(path.c_str(), aside->c_str()) != 0) {
        *problem = path + ": cannot keep it aside as " + *aside + ": " + std::strerror(errno);
        return false;
    }
    // The logs go with the file so that a new database at path does not meet the old one's WAL.
    // Their renames are best effort, and a failure is not reported.
    for (const char* suffix : {"-wal", "-shm", "-journal"}) {
        const std::string log = path + suffix;
        if (::access(log.c_str(), F_OK) == 0) ::rename(log.c_str(), (*aside + suffix).c_str());
    }
    return true;
}

bool IsDatabaseHeader(const JournalLock& lock) {
    // The 16 bytes include the terminating zero, which is how every SQLite database file begins.
    return lock.Head(16) == std::string("SQLite format 3\0", 16);
}

// The steps from a version to this one.
std::string Migration(int64_t version) {
    // Versions 1 and 2 also get kReevaluationsAnswer, which rewrites rows they hold; a new file
    // has no rows and skips it. Version 3 needs only the restored_last_seq column.
    const std::string fromVersion2 =
        std::string(kIdentity) + kReevaluationsAnswer + kRestoredCopies;
    if (version == 0) return std::string(kSchema) + kRuns + kIdentity + kRestoredCopies;
    if (version == 1) return std::string(kFromVersion1) + kRuns + fromVersion2;
    if (version == 2) return fromVersion2;
    return kRestoredCopies;
}

// Brings the journal to this version in one transaction, a new id for a journal that had none;
// false with *problem.
bool Migrate(sqlite3* db, int64_t version, std::string* problem) {
    std::string ignored;
    // BEGIN IMMEDIATE takes the write lock before the first change, and the new user_version is
    // written in the same transaction, so after the ROLLBACK a failure at any step leaves the
    // journal at its old version.
    const std::string steps = "BEGIN IMMEDIATE;" + Migration(version);
    sqlite3_stmt* insert = nullptr;
    bool ok = Exec(db, steps.c_str(), problem);
    // Journals of version 3 have their id.
    const bool named = version >= 3;
    // Versions 0 to 2 have no journal row yet and get one, with a new id and the current time in
    // ms. If the prepare fails, problem is still empty and gets SQLite's message below.
    ok =
        ok && (named || sqlite3_prepare_v2(db, "INSERT INTO journal (id, created_ms) VALUES (?, ?)",
                                           -1, &insert, nullptr) == SQLITE_OK);
    if (ok && !named) {
        BindText(insert, 1, NewJournalId());
        sqlite3_bind_int64(insert, 2,
                           std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count());
        ok = Step(insert);
        if (!ok) *problem = sqlite3_errmsg(db);
    } else if (!ok && problem->empty()) {
        *problem = sqlite3_errmsg(db);
    }
    sqlite3_finalize(insert);
    const std::string commit = "PRAGMA user_version=" + std::to_string(kSchemaVersion) + "; COMMIT";
    ok = ok && Exec(db, commit.c_str(), problem);
    if (!ok) Exec(db, "ROLLBACK", &ignored);
    return ok;
}

// Opens and checks, bringing an older journal to this version; null with *problem, or with
// *damaged when the file is no usable journal. *created tells whether it was new.
sqlite3* OpenChecked(const std::string& path, std::string* problem, bool* damaged, bool* created) {
    *damaged = false;
    sqlite3* db = nullptr;
    // SQLITE_OPEN_CREATE makes a missing file an empty database of user_version 0, which Migrate
    // turns into a new journal.
    int code =
        sqlite3_open_v2(path.c_str(), &db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (code != SQLITE_OK) {
        *problem = path + ": " + (db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code));
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    // A file that is no database, or that fails quick_check, is reported only through *damaged,
    // with *problem untouched, so the caller can move it aside and try again.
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
    // foreign_keys holds only for this connection, and the cascades depend on it.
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
    *created = version == 0;
    if (version < kSchemaVersion && !Migrate(db, version, &why)) {
        *problem = path +
                   (version == 0 ? ": cannot create the journal: "
                                 : ": cannot bring the journal to version " +
                                       std::to_string(kSchemaVersion) + ": ") +
                   why;
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

}  // namespace

Status CheckJournalPath(const std::string& path) {
    struct stat info {};
    // A missing file (ENOENT) passes, since OpenJournalFile creates it; any other stat failure is
    // reported with errno's text.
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
    // The folder is checked even for an existing file, because a damaged file is renamed within it
    // and SQLite keeps its -wal and -shm files beside the journal.
    if (std::string problem; !platform::FolderTakesNewFiles(path, &problem)) {
        return Fail(problem + "; the journal " + path + " needs a folder it may write");
    }
    return Done();
}

Result<OpenedJournalFile> OpenJournalFile(const std::string& path, JournalLock& lock,
                                          const Log& log) {
    OpenedJournalFile opened;
    std::string problem;
    std::string aside;
    struct stat info {};
    // An empty file passes, since SQLite treats a zero-length file as a new database; only a
    // non-empty file with another header is moved aside as not_a_journal.
    if (::stat(path.c_str(), &info) == 0 && info.st_size > 0 && !IsDatabaseHeader(lock)) {
        if (!KeepAside(path, &aside, &problem)) return Fail(problem);
        // The lock follows the new file before OpenChecked creates it; if that fails, the open
        // stops with the lock's failure.
        if (Status followed = lock.FollowNewFile(); !followed) return followed.Forward();
        opened.keptAside = "not_a_journal";
        if (log) {
            log(Severity::Warning, "journal: " + path + " is no journal; kept aside as " + aside +
                                       ", a new one started");
        }
    }
    bool damaged = false;
    opened.db = OpenChecked(path, &problem, &damaged, &opened.created);
    if (damaged) {
        if (!KeepAside(path, &aside, &problem)) return Fail(problem);
        if (Status followed = lock.FollowNewFile(); !followed) return followed.Forward();
        opened.keptAside = "damaged";
        if (log) {
            log(Severity::Warning,
                "journal: " + path + " is damaged; kept aside as " + aside + ", a new one started");
        }
        // This second try is on a fresh file. If it too comes back damaged, db is null and problem
        // may be empty, which the generic message below covers.
        opened.db = OpenChecked(path, &problem, &damaged, &opened.created);
    }
    if (opened.db == nullptr) {
        return Fail(problem.empty() ? path + ": cannot be opened as a journal" : problem);
    }
    int code = SQLITE_OK;
    opened.id = QueryText(opened.db, "SELECT id FROM journal LIMIT 1", &code);
    // A failed query and an empty id are both refused, and the connection is closed before
    // returning.
    if (code != SQLITE_OK || opened.id.empty()) {
        const std::string why = code != SQLITE_OK ? sqlite3_errmsg(opened.db) : "it has no id";
        sqlite3_close(opened.db);
        return Fail(path + ": cannot read the journal's id: " + why);
    }
    // sqlite_sequence keeps the highest seq AUTOINCREMENT has handed out, even after those rows
    // are deleted; a journal that never had a transition has no row there and gets 0.
    opened.lastSeq =
        QueryInteger(opened.db, "SELECT seq FROM sqlite_sequence WHERE name = 'transitions'", &code)
            .value_or(0);
    if (code != SQLITE_OK) {
        const std::string why = sqlite3_errmsg(opened.db);
        sqlite3_close(opened.db);
        return Fail(path + ": cannot read the journal's last seq: " + why);
    }
    return opened;
}
