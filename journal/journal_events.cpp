#include "journal/journal_events.h"

#include <sqlite3.h>

#include <chrono>

#include "journal/sqlite_text.h"
#include "json/json_string_literal.h"
#include "platform/utc_time.h"

std::unique_ptr<JournalEventReader> JournalEventReader::Open(const std::string& path,
                                                             const std::string& printerId,
                                                             std::string* problem) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        *problem = path + ": " + sqlite3_errmsg(db);
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT seq, occurrence, kind, error_name, error_guid, time_ms, "
                           "parameters, word, source, by_whom, comment, answer_id FROM transitions "
                           "WHERE seq > ? AND published = 0 ORDER BY seq LIMIT ?",
                           -1, &statement, nullptr) != SQLITE_OK) {
        *problem = path + ": " + sqlite3_errmsg(db);
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<JournalEventReader>(new JournalEventReader(db, statement, printerId));
}

JournalEventReader::~JournalEventReader() {
    sqlite3_finalize(statement_);
    sqlite3_close(db_);
}

bool JournalEventReader::Read(int64_t afterSeq, size_t limit, std::vector<JournalEvent>* events,
                              std::string* problem) {
    sqlite3_bind_int64(statement_, 1, afterSeq);
    sqlite3_bind_int64(statement_, 2, static_cast<int64_t>(limit));
    int code = SQLITE_ROW;
    while ((code = sqlite3_step(statement_)) == SQLITE_ROW) {
        JournalEvent event;
        event.seq = sqlite3_column_int64(statement_, 0);
        const bool inOccurrence = sqlite3_column_type(statement_, 1) != SQLITE_NULL;
        const auto time = std::chrono::system_clock::time_point(
            std::chrono::milliseconds(sqlite3_column_int64(statement_, 5)));
        // The parameters are kept as the JSON list the writer made of them.
        event.json = "{\"seq\": " + std::to_string(event.seq) +
                     ", \"printer\": " + JsonStringLiteral(printerId_) + ", \"occurrence\": " +
                     (inOccurrence ? std::to_string(sqlite3_column_int64(statement_, 1)) : "null") +
                     ", \"event_type\": " + JsonStringLiteral(SqliteText(statement_, 2)) +
                     ", \"error\": " + JsonStringLiteral(SqliteText(statement_, 3)) +
                     ", \"guid\": " + JsonStringLiteral(SqliteText(statement_, 4)) +
                     ", \"time\": \"" + platform::Rfc3339Utc(time) +
                     "\", \"parameters\": " + SqliteText(statement_, 6) +
                     ", \"word\": " + JsonStringLiteral(SqliteText(statement_, 7)) +
                     ", \"source\": " + JsonStringLiteral(SqliteText(statement_, 8)) +
                     ", \"by\": " + JsonStringLiteral(SqliteText(statement_, 9)) +
                     ", \"comment\": " + JsonStringLiteral(SqliteText(statement_, 10)) +
                     ", \"answer_id\": " + JsonStringLiteral(SqliteText(statement_, 11)) + "}";
        events->push_back(std::move(event));
    }
    const bool ok = code == SQLITE_DONE;
    if (!ok) *problem = sqlite3_errmsg(db_);
    sqlite3_reset(statement_);
    return ok;
}
