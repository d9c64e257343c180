/*
 * Turns the occurrence rows a journal holds into lines of history, either one line per occurrence
 * or one summary line per error, as JSON objects, CSV with a header line, or an aligned table for
 * a person. WriteHistory reads the rows through the query's filter, has Summary or Occurrences
 * build every line, then hands them to out in order and stops at the first one out refuses. JSON
 * and CSV give times in UTC as RFC 3339, the table gives local time with its zone. Every duration
 * is counted from the raise, in seconds with three decimals.
 */
#include "journal/history_report.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "journal/occurrence_rows.h"
#include "journal/stored_parameters.h"
#include "json/json_object_writer.h"
#include "platform/local_time.h"
#include "platform/utc_time.h"

namespace {

// The journal's times are milliseconds since the epoch of system_clock.
std::chrono::system_clock::time_point TimePoint(int64_t milliseconds) {
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(milliseconds));
}

// For the programs that read JSON and CSV.
std::string Time(int64_t milliseconds) {
    return platform::Rfc3339Utc(TimePoint(milliseconds));
}

// For the person who reads the table on site.
std::string LocalTime(int64_t milliseconds) {
    return platform::LocalTimeWithZone(TimePoint(milliseconds));
}

// Takes a double so that a percentile, which can fall between two whole milliseconds, keeps its
// fraction.
double SecondsOf(double milliseconds) {
    return milliseconds / 1000.0;
}

double SecondsOf(int64_t milliseconds) {
    return SecondsOf(static_cast<double>(milliseconds));
}

// Seconds as the table and CSV show them; JSON has them as numbers.
std::string Seconds(double milliseconds) {
    // With "%.3f", 1234 ms becomes "1.234" and 38.5 ms becomes "0.039".
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", SecondsOf(milliseconds));
    return text;
}

std::string Seconds(int64_t milliseconds) {
    return Seconds(static_cast<double>(milliseconds));
}

// A CSV field, quoted where it must be.
std::string Csv(const std::string& text) {
    // Text without a comma, quote or line break stays as it is; otherwise the field is quoted and
    // each inner quote doubled, so a"b becomes "a""b".
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

// A table's cell of text from outside (a comment from the broker, a name a journal holds), on one
// line: a line break or a control character must not break the table (nor move the terminal's
// cursor); "-" for nothing.
std::string Cell(std::string text) {
    for (char& c : text) {
        // The cast to unsigned char keeps bytes of 0x80 and above (those of UTF-8 sequences)
        // whatever the signedness of char; only bytes below 0x20 and DEL become blanks.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    }
    return text.empty() ? std::string("-") : text;
}

// Lines of cells with each column as wide as its widest cell, two blanks apart.
std::vector<std::string> Aligned(const std::vector<std::vector<std::string>>& rows) {
    std::vector<size_t> widths;
    for (const auto& row : rows) {
        // Rows may differ in length, so widths grows to the longest row seen.
        widths.resize(std::max(widths.size(), row.size()));
        for (size_t i = 0; i < row.size(); ++i) widths[i] = std::max(widths[i], row[i].size());
    }
    std::vector<std::string> lines;
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < row.size(); ++i) {
            line += row[i];
            // Pads to the column's width plus two: a cell "ab" in a column five wide gets 5 - 2 +
            // 2 = 5 blanks. The last cell of a row gets none.
            if (i + 1 < row.size()) line += std::string(widths[i] - row[i].size() + 2, ' ');
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The value at fraction of the sorted values, in ms, between the two nearest ranks (linear
// interpolation, as NumPy's and Excel's PERCENTILE.INC): the median for 0.5, the mean of the
// two middle values for an even count.
double Percentile(std::vector<int64_t> values, double fraction) {
    // values must not be empty, or size() - 1 wraps; both callers hand over only non-empty
    // vectors. Example: {10, 20, 30, 40} at 0.95 gives rank 2.85, so 30 + 0.85 * (40 - 30) = 38.5
    // ms.
    std::sort(values.begin(), values.end());
    const double rank = fraction * static_cast<double>(values.size() - 1);
    const size_t below = static_cast<size_t>(rank);
    // Clamped for a fraction of 1 or a single value: with one value the rank is 0 and below and
    // above are both 0.
    const size_t above = std::min(below + 1, values.size() - 1);
    const double low = static_cast<double>(values[below]);
    return low + (rank - static_cast<double>(below)) * (static_cast<double>(values[above]) - low);
}

std::vector<std::string> Occurrences(const std::vector<OccurrenceRow>& rows,
                                     HistoryQuery::Format format) {
    std::vector<std::string> lines;
    // One JSON object per line; each field an occurrence lacks is handed to the writer as an empty
    // optional rather than an empty string.
    if (format == HistoryQuery::Format::Json) {
        for (const OccurrenceRow& row : rows) {
            const auto text = [](const std::string& value, bool present) {
                return present ? std::optional<std::string>(value) : std::nullopt;
            };
            // Seconds from the raise to the given time, or empty when that step did not happen.
            const auto seconds = [&row](int64_t at, bool present) {
                return present ? std::optional<double>(SecondsOf(at - row.began)) : std::nullopt;
            };
            JsonObjectWriter out;
            out.BeginObject();
            out.Key("id").Integer(row.id);
            out.Key("error").String(row.error);
            out.Key("title").String(row.title);
            out.Key("guid").String(row.guid);
            out.Key("raised").String(Time(row.began));
            WriteStoredParameters(out.Key("parameters"), row.parameters);
            out.Key("answer").OptionalString(text(row.word, row.answered));
            out.Key("answer_label").OptionalString(text(row.answerLabel, row.answered));
            out.Key("source").OptionalString(text(row.source, row.answered));
            // by and comment are given only for an answered occurrence, and only when not empty.
            out.Key("by").OptionalString(text(row.by, row.answered && !row.by.empty()));
            out.Key("comment").OptionalString(
                text(row.comment, row.answered && !row.comment.empty()));
            out.Key("answered").OptionalString(text(Time(row.answeredAt), row.answered));
            out.Key("to_answer_s").OptionalReal(seconds(row.answeredAt, row.answered), 3);
            out.Key("cleared").OptionalString(text(Time(row.clearedAt), row.cleared));
            out.Key("to_clear_s").OptionalReal(seconds(row.clearedAt, row.cleared), 3);
            out.Key("host_down_at_clear")
                .OptionalString(text(Time(row.hostStopped), row.clearedWhileDown));
            lines.push_back(out.EndObject().Text());
        }
        return lines;
    }
    if (format == HistoryQuery::Format::Csv) {
        // title and answer_label come after the older columns, so the columns before them keep
        // their places.
        lines.push_back(
            "id,error,guid,raised,answer,source,by,comment,to_answer_s,cleared,to_clear_s,"
            "host_down_at_clear,title,answer_label");
        for (const OccurrenceRow& row : rows) {
            // Times and durations of a step that did not happen are left as empty fields; a row
            // has as many fields as the header.
            lines.push_back(std::to_string(row.id) + "," + Csv(row.error) + "," + row.guid + "," +
                            Time(row.began) + "," + Csv(row.word) + "," + Csv(row.source) + "," +
                            Csv(row.by) + "," + Csv(row.comment) + "," +
                            (row.answered ? Seconds(row.answeredAt - row.began) : "") + "," +
                            (row.cleared ? Time(row.clearedAt) : "") + "," +
                            (row.cleared ? Seconds(row.clearedAt - row.began) : "") + "," +
                            (row.clearedWhileDown ? Time(row.hostStopped) : "") + "," +
                            Csv(row.title) + "," + Csv(row.answerLabel));
        }
        return lines;
    }
    // The comment last: a long one widens no column but its own.
    std::vector<std::vector<std::string>> cells = {{"ID", "RAISED", "ERROR", "ANSWER", "FROM", "BY",
                                                    "TO ANSWER", "CLEARED", "TO CLEAR", "COMMENT"}};
    // Cells from outside go through Cell, so a line break in them cannot split the row; the
    // comment stays the last column.
    for (const OccurrenceRow& row : rows) {
        cells.push_back(
            {std::to_string(row.id), LocalTime(row.began), Cell(row.title),
             row.answered ? Cell(row.answerLabel) : "-", row.answered ? Cell(row.source) : "-",
             Cell(row.by), row.answered ? Seconds(row.answeredAt - row.began) + " s" : "-",
             row.cleared ? LocalTime(row.clearedAt) + (row.clearedWhileDown ? " (host down)" : "")
                         : "-",
             row.cleared ? Seconds(row.clearedAt - row.began) + " s" : "-", Cell(row.comment)});
    }
    return Aligned(cells);
}

std::vector<std::string> Summary(const std::vector<OccurrenceRow>& rows,
                                 HistoryQuery::Format format) {
    // standing counts occurrences not yet cleared; toAnswer and toClear hold, in ms, how long each
    // answered or cleared occurrence took.
    struct Figures {
        std::string title;
        size_t count = 0;
        size_t standing = 0;
        size_t acknowledged = 0;
        std::vector<int64_t> toAnswer;
        std::vector<int64_t> toClear;
    };
    std::map<std::string, Figures> byError;
    for (const OccurrenceRow& row : rows) {
        // Keyed by error, so each error's title is the one of its last row read.
        Figures& figures = byError[row.error];
        figures.title = row.title;
        ++figures.count;
        if (!row.cleared) ++figures.standing;
        if (row.acknowledged) ++figures.acknowledged;
        if (row.answered) figures.toAnswer.push_back(row.answeredAt - row.began);
        if (row.cleared) figures.toClear.push_back(row.clearedAt - row.began);
    }
    // By the titles a person reads, in every format alike.
    std::vector<std::pair<std::string, const Figures*>> ordered;
    for (const auto& [error, f] : byError) ordered.emplace_back(error, &f);
    // stable_sort keeps errors with equal titles in the map's order of error, so the order does
    // not change from run to run.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) {
        return a.second->title < b.second->title;
    });
    // Empty when there are no values, which keeps Percentile from being called on an empty vector.
    const auto figure = [](const std::vector<int64_t>& values, double fraction) {
        return values.empty() ? std::string() : Seconds(Percentile(values, fraction));
    };
    std::vector<std::string> lines;
    std::vector<std::vector<std::string>> cells = {
        {"ERROR", "COUNT", "STANDING", "ACKNOWLEDGED", "CLEARED", "ANSWERED", "TO ANSWER P50",
         "TO ANSWER P95", "TO CLEAR P50", "TO CLEAR P95"}};
    // The header line is written only for CSV; the table's header is the first row of cells.
    if (format == HistoryQuery::Format::Csv) {
        lines.push_back(
            "error,count,answered,to_answer_p50_s,to_answer_p95_s,cleared,to_clear_p50_s,"
            "to_clear_p95_s,title,standing,acknowledged");
    }
    for (const auto& [error, figures] : ordered) {
        const Figures& f = *figures;
        const std::string answered = std::to_string(f.toAnswer.size());
        const std::string cleared = std::to_string(f.toClear.size());
        if (format == HistoryQuery::Format::Json) {
            const auto seconds = [](const std::vector<int64_t>& values, double fraction) {
                return values.empty()
                           ? std::nullopt
                           : std::optional<double>(SecondsOf(Percentile(values, fraction)));
            };
            JsonObjectWriter out;
            out.BeginObject();
            out.Key("error").String(error);
            out.Key("title").String(f.title);
            out.Key("count").Unsigned(f.count);
            out.Key("standing").Unsigned(f.standing);
            out.Key("acknowledged").Unsigned(f.acknowledged);
            out.Key("answered").Unsigned(f.toAnswer.size());
            out.Key("to_answer_p50_s").OptionalReal(seconds(f.toAnswer, 0.5), 3);
            out.Key("to_answer_p95_s").OptionalReal(seconds(f.toAnswer, 0.95), 3);
            out.Key("cleared").Unsigned(f.toClear.size());
            out.Key("to_clear_p50_s").OptionalReal(seconds(f.toClear, 0.5), 3);
            out.Key("to_clear_p95_s").OptionalReal(seconds(f.toClear, 0.95), 3);
            lines.push_back(out.EndObject().Text());
        } else if (format == HistoryQuery::Format::Csv) {
            lines.push_back(Csv(error) + "," + std::to_string(f.count) + "," + answered + "," +
                            figure(f.toAnswer, 0.5) + "," + figure(f.toAnswer, 0.95) + "," +
                            cleared + "," + figure(f.toClear, 0.5) + "," + figure(f.toClear, 0.95) +
                            "," + Csv(f.title) + "," + std::to_string(f.standing) + "," +
                            std::to_string(f.acknowledged));
        } else {
            const auto shown = [](const std::string& text) {
                // Empty figures show as "-", the others get their unit.
                return text.empty() ? std::string("-") : text + " s";
            };
            // The table shows CLEARED before ANSWERED, unlike JSON and CSV.
            cells.push_back({Cell(f.title), std::to_string(f.count), std::to_string(f.standing),
                             std::to_string(f.acknowledged), cleared, answered,
                             shown(figure(f.toAnswer, 0.5)), shown(figure(f.toAnswer, 0.95)),
                             shown(figure(f.toClear, 0.5)), shown(figure(f.toClear, 0.95))});
        }
    }
    // The table returns the aligned cells, the other formats the lines built above.
    if (format == HistoryQuery::Format::Table) return Aligned(cells);
    return lines;
}

}  // namespace

Status WriteHistory(const std::string& path, const HistoryQuery& query,
                    const std::function<bool(const std::string& line)>& out) {
    OccurrenceFilter filter;
    filter.since = query.since;
    filter.until = query.until;
    filter.error = query.error;
    filter.newest = query.newest;
    // Only the filter's fields are passed on; format and summary decide how the rows are written.
    const Result<std::vector<OccurrenceRow>> rows = ReadOccurrences(path, filter);
    // A journal that cannot be read ends here, with its reason passed on as it is.
    if (!rows) return rows.Forward();
    for (const std::string& line : query.summary ? Summary(rows.Value(), query.format)
                                                 : Occurrences(rows.Value(), query.format)) {
        // out returning false ends the output at once; the lines before it have already been
        // handed over.
        if (!out(line)) return Fail("the history could not be written out");
    }
    return Done();
}
