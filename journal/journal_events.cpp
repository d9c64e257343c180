/*
 * Turns committed rows of the transitions table, joined with their replacements row if they have
 * one, into one-line JSON events for the broker. Open reads the journal's id and prepares the one
 * SELECT that Read binds, steps and resets on each call, so the reader holds a connection and a
 * statement until it is destroyed. A "journal_replaced" row gets the replacement fields; every
 * other row gets the error's fields, with host_stopped only when that column is set. CountUnsent
 * counts the rows still marked unpublished.
 */
#include "journal/journal_events.h"

#include <sqlite3.h>

#include <chrono>
#include <optional>

#include "journal/alarm_transition.h"
#include "journal/sqlite_statements.h"
#include "journal/sqlite_text.h"
#include "journal/stored_parameters.h"
#include "json/json_object_writer.h"
#include "platform/utc_time.h"

namespace {

// Keeps a NULL column apart from an empty text, so the event can say null where the journal holds
// nothing.
std::optional<std::string> OptionalText(sqlite3_stmt* statement, int index) {
    if (sqlite3_column_type(statement, index) == SQLITE_NULL) return std::nullopt;
    return SqliteText(statement, index);
}

std::optional<int64_t> OptionalInteger(sqlite3_stmt* statement, int index) {
    if (sqlite3_column_type(statement, index) == SQLITE_NULL) return std::nullopt;
    return sqlite3_column_int64(statement, index);
}

}  // namespace

Result<std::unique_ptr<JournalEventReader>> JournalEventReader::Open(const std::string& path,
                                                                     const std::string& printerId) {
    sqlite3* db = nullptr;
    // Read-only, so the reader never writes the journal. On failure SQLite may still have made a
    // handle that carries the message, so it is closed as well.
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
        Failure failure = Fail(path + ": " + sqlite3_errmsg(db));
        sqlite3_close(db);
        return failure;
    }
    // While the writer holds a lock, calls wait up to 5 seconds before failing as busy.
    sqlite3_busy_timeout(db, 5000);
    int code = SQLITE_OK;
    const std::string journalId = QueryText(db, "SELECT id FROM journal LIMIT 1", &code);
    sqlite3_stmt* statement = nullptr;
    // The parameters are afterSeq, replayThrough and limit, in that order. With afterSeq 10 and
    // replayThrough 15, rows 11 to 15 come whether published or not, and later rows only while
    // unpublished; with replayThrough 0 only unpublished rows come. The LEFT JOIN leaves the
    // replacement columns NULL for ordinary transitions.
    if (code != SQLITE_OK || journalId.empty() ||
        sqlite3_prepare_v2(
            db,
            "SELECT t.seq, t.occurrence, t.kind, t.error_name, t.error_guid, t.time_ms, "
            "t.parameters, t.word, t.source, t.by_whom, t.comment, t.answer_id, "
            "t.host_stopped_ms, r.reason, r.previous_journal, r.previous_last_seq, "
            "r.previous_sent_through, r.restored_last_seq FROM transitions AS t "
            "LEFT JOIN replacements AS r "
            "ON r.seq = t.seq WHERE t.seq > ? AND (t.published = 0 OR t.seq <= ?) ORDER BY t.seq "
            "LIMIT ?",
            -1, &statement, nullptr) != SQLITE_OK) {
        Failure failure =
            Fail(path + ": " +
                 (journalId.empty() && code == SQLITE_OK ? std::string("the journal has no id")
                                                         : std::string(sqlite3_errmsg(db))));
        sqlite3_close(db);
        return failure;
    }
    return std::unique_ptr<JournalEventReader>(
        new JournalEventReader(db, statement, printerId, journalId));
}

JournalEventReader::~JournalEventReader() {
    // The statement is finalized before the close, since SQLite will not close a connection that
    // still has unfinalized statements.
    sqlite3_finalize(statement_);
    sqlite3_close(db_);
}

Result<std::vector<JournalEvent>> JournalEventReader::Read(int64_t afterSeq, size_t limit,
                                                           int64_t replayThrough) {
    std::vector<JournalEvent> events;
    // The statement was reset by the previous call, so binding again replaces its old values.
    sqlite3_bind_int64(statement_, 1, afterSeq);
    sqlite3_bind_int64(statement_, 2, replayThrough);
    sqlite3_bind_int64(statement_, 3, static_cast<int64_t>(limit));
    int code = SQLITE_ROW;
    while ((code = sqlite3_step(statement_)) == SQLITE_ROW) {
        JournalEvent event;
        event.seq = sqlite3_column_int64(statement_, 0);
        // Column indices follow the SELECT: 0 seq, 1 occurrence, 2 kind, 3 error_name, 4
        // error_guid, 5 time_ms, 6 to 12 the rest of the transition, and 13 to 17 the replacement.
        const bool inOccurrence = sqlite3_column_type(statement_, 1) != SQLITE_NULL;
        const auto time = std::chrono::system_clock::time_point(
            std::chrono::milliseconds(sqlite3_column_int64(statement_, 5)));
        JsonObjectWriter out;
        out.BeginObject();
        out.Key("seq").Integer(event.seq);
        out.Key("printer").String(printerId_);
        out.Key("journal").String(journalId_);
        out.Key("occurrence")
            .OptionalInteger(inOccurrence
                                 ? std::optional<int64_t>(sqlite3_column_int64(statement_, 1))
                                 : std::nullopt);
        const std::string kind = SqliteText(statement_, 2);
        out.Key("event_type").String(kind);
        // A replacement row ends after its own fields; continue skips the error fields below.
        if (kind == TransitionKindName(TransitionKind::JournalReplaced)) {
            out.Key("time").String(platform::Rfc3339Utc(time));
            out.Key("reason").String(SqliteText(statement_, 13));
            out.Key("previous_journal").OptionalString(OptionalText(statement_, 14));
            out.Key("previous_last_seq").OptionalInteger(OptionalInteger(statement_, 15));
            out.Key("previous_sent_through").OptionalInteger(OptionalInteger(statement_, 16));
            out.Key("restored_last_seq").OptionalInteger(OptionalInteger(statement_, 17));
            event.json = out.EndObject().Text();
            events.push_back(std::move(event));
            continue;
        }
        out.Key("error").String(SqliteText(statement_, 3));
        out.Key("guid").String(SqliteText(statement_, 4));
        out.Key("time").String(platform::Rfc3339Utc(time));
        WriteStoredParameters(out.Key("parameters"), SqliteText(statement_, 6));
        out.Key("word").String(SqliteText(statement_, 7));
        out.Key("source").String(SqliteText(statement_, 8));
        out.Key("by").String(SqliteText(statement_, 9));
        out.Key("comment").String(SqliteText(statement_, 10));
        out.Key("answer_id").String(SqliteText(statement_, 11));
        // Only where an occurrence cleared while the host was down: since when it was.
        if (sqlite3_column_type(statement_, 12) != SQLITE_NULL) {
            out.Key("host_stopped")
                .String(platform::Rfc3339Utc(std::chrono::system_clock::time_point(
                    std::chrono::milliseconds(sqlite3_column_int64(statement_, 12)))));
        }
        event.json = out.EndObject().Text();
        events.push_back(std::move(event));
    }
    const bool done = code == SQLITE_DONE;
    // Taken before the reset, which would clear the message.
    const std::string problem = done ? std::string() : sqlite3_errmsg(db_);
    // Resetting lets the next Read bind and run the same statement from its start; on a failure
    // the events gathered so far are dropped.
    sqlite3_reset(statement_);
    if (!done) return Fail(problem);
    return events;
}

Result<int64_t> JournalEventReader::CountUnsent() {
    int code = SQLITE_OK;
    const std::optional<int64_t> count =
        QueryInteger(db_, "SELECT COUNT(*) FROM transitions WHERE published = 0", &code);
    // A failed count is reported rather than read as 0; when no value comes back, the count is 0.
    if (code != SQLITE_OK) return Fail(sqlite3_errmsg(db_));
    return count.value_or(0);
}
