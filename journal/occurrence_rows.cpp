#include "journal/occurrence_rows.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <map>

#include "errors/error_description.h"
#include "errors/state_vocabulary.h"
#include "journal/sqlite_text.h"
#include "journal/stored_parameters.h"

namespace {

int64_t Milliseconds(const std::optional<JournalTime>& time, int64_t otherwise) {
    return time ? time->time_since_epoch().count() : otherwise;
}

// What the screen shows for the row's error: described as the host describes it, from the GUID,
// so an error renamed since still gets its title. Each error is described once per read.
void AddShownTexts(OccurrenceRow& row, std::map<std::string, ErrorDescription>& described) {
    auto found = described.find(row.guid);
    if (found == described.end()) {
        found = described.emplace(row.guid, DescribeError(0, row.guid, row.error, "", "")).first;
    }
    const ErrorDescription& error = found->second;
    row.title =
        error.Texts(ReadStoredParameters(row.parameters).value_or(std::vector<std::string>()))
            .title;
    if (row.answered) row.answerLabel = error.AnswerLabel(row.word);
}

}  // namespace

Result<std::vector<OccurrenceRow>> ReadOccurrences(const std::string& path,
                                                   const OccurrenceFilter& filter) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return Fail(path + ": no journal there");
    }
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        Failure failure = Fail(path + ": " + sqlite3_errmsg(db));
        sqlite3_close(db);
        return failure;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* statement = nullptr;
    // A journal from before the host's runs were kept has no clears while it was down.
    int64_t version = 0;
    if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
        sqlite3_step(statement) == SQLITE_ROW) {
        version = sqlite3_column_int64(statement, 0);
    }
    sqlite3_finalize(statement);
    statement = nullptr;
    const std::string downColumn =
        version >= 2 ? "(SELECT host_stopped_ms FROM transitions WHERE occurrence = "
                       "occurrences.id AND kind = 'cleared_while_down' LIMIT 1)"
                     : "NULL";
    // The step that decides whether an answer stands: the latest answer, Check again or change of
    // parameters (which the detectors raise anew); null for an occurrence without such steps.
    const char* lastStep =
        "(SELECT kind FROM transitions WHERE occurrence = occurrences.id AND kind IN "
        "('answered', 'reevaluation_asked', 'parameters_changed') ORDER BY seq DESC LIMIT 1)";
    // The newest first to apply the limit, then oldest first for the reader.
    const std::string query =
        "SELECT * FROM (SELECT id, error_name, error_guid, began_ms, parameters, "
        "first_answer_ms, first_answer_word, first_answer_source, first_answer_by, "
        "first_answer_comment, cleared_ms, " +
        downColumn + ", " + lastStep +
        " FROM occurrences WHERE began_ms >= ? AND began_ms < ? "
        "AND (? = '' OR error_name = ? OR error_guid = ?) ORDER BY began_ms DESC, id DESC "
        "LIMIT ?) ORDER BY began_ms, id";
    const char* sql = query.c_str();
    std::vector<OccurrenceRow> rows;
    bool ok = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_bind_int64(statement, 1, Milliseconds(filter.since, INT64_MIN));
        sqlite3_bind_int64(statement, 2, Milliseconds(filter.until, INT64_MAX));
        for (int index : {3, 4, 5}) {
            sqlite3_bind_text(statement, index, filter.error.c_str(), -1, SQLITE_TRANSIENT);
        }
        sqlite3_bind_int64(statement, 6,
                           filter.newest == 0 ? -1 : static_cast<int64_t>(filter.newest));
        int code = SQLITE_ROW;
        std::map<std::string, ErrorDescription> described;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            OccurrenceRow row;
            row.id = sqlite3_column_int64(statement, 0);
            row.error = SqliteText(statement, 1);
            row.guid = SqliteText(statement, 2);
            row.began = sqlite3_column_int64(statement, 3);
            row.parameters = SqliteText(statement, 4);
            row.answered = sqlite3_column_type(statement, 5) != SQLITE_NULL;
            row.answeredAt = sqlite3_column_int64(statement, 5);
            row.word = SqliteText(statement, 6);
            row.source = SqliteText(statement, 7);
            row.by = SqliteText(statement, 8);
            row.comment = SqliteText(statement, 9);
            row.cleared = sqlite3_column_type(statement, 10) != SQLITE_NULL;
            row.clearedAt = sqlite3_column_int64(statement, 10);
            row.clearedWhileDown = sqlite3_column_type(statement, 11) != SQLITE_NULL;
            row.hostStopped = sqlite3_column_int64(statement, 11);
            // Without its steps (a row written by hand), the first answer is all there is.
            const std::string step = SqliteText(statement, 12);
            row.acknowledged =
                !row.cleared &&
                (step.empty() ? row.answered && row.word != kStateReactivate : step == "answered");
            AddShownTexts(row, described);
            rows.push_back(std::move(row));
        }
        ok = code == SQLITE_DONE;
    }
    const std::string problem =
        ok ? std::string() : path + ": cannot be read as a journal: " + sqlite3_errmsg(db);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    if (!ok) return Fail(problem);
    return rows;
}
