/*
 * Formats and writes the host program's timeline. JsonRecord collects typed fields and renders
 * them as one JSON object with wall-clock and elapsed times. TimelinePrinter picks which of its
 * two sinks gets each line and stamps text lines with the seconds since construction. Every write
 * passes through Emit under one mutex, so each line leaves in a single sink call. The first failed
 * write to the event stream is remembered and shuts that stream off for good.
 */
#include "session/timeline_printer.h"

#include <errno.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "json/json_object_writer.h"
#include "platform/utc_time.h"
#include "platform/write_all.h"

namespace {

constexpr const char* kIndent = "            ";  // lines up under the text after the stamp

// Continuation lines of a multi-line text keep the indentation of the first.
std::string Indented(const char* indent, const std::string& label, const std::string& text) {
    // Example: label "body: " and text "a\n\nb" give indent+"body: a", an empty line, then indent
    // plus six blanks and "b".
    std::string result = indent + label;
    const std::string continuation = indent + std::string(label.size(), ' ');
    for (size_t i = 0; i < text.size(); ++i) {
        result += text[i];
        // Blank lines stay empty: no trailing blanks.
        if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] != '\n') {
            result += continuation;
        }
    }
    return result;
}

// The lines of text joined with " | ", without their indentation, trailing blanks or empty lines.
std::string OneLine(const std::string& text) {
    std::string result;
    size_t start = 0;
    // The <= allows one more pass at the very end, so that a last line without a line feed is
    // still taken.
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string::npos) end = text.size();
        // A line of blanks only has its first non-blank at or past its end and is dropped. So is
        // the empty piece after a final line feed, and the empty piece "\r\n" leaves between "\r"
        // and "\n".
        const size_t first = text.find_first_not_of(' ', start);
        if (first < end) {
            size_t last = end;
            while (last > first && text[last - 1] == ' ') --last;
            if (!result.empty()) result += " | ";
            result.append(text, first, last - first);
        }
        start = end + 1;
    }
    return result;
}

}  // namespace

JsonRecord& JsonRecord::Text(const std::string& key, const std::string& value) {
    fields_.emplace_back(key, JSONValue(value));
    return *this;
}

JsonRecord& JsonRecord::Integer(const std::string& key, long long value) {
    fields_.emplace_back(key, JSONValue(static_cast<int64_t>(value)));
    return *this;
}

JsonRecord& JsonRecord::Flag(const std::string& key, bool value) {
    fields_.emplace_back(key, JSONValue(value));
    return *this;
}

JsonRecord& JsonRecord::List(const std::string& key, const std::vector<std::string>& values) {
    JSONArray list;
    for (const std::string& value : values) list.Append(JSONValue(value));
    fields_.emplace_back(key, JSONValue(std::move(list)));
    return *this;
}

std::string JsonRecord::Line(std::chrono::system_clock::time_point now, double milliseconds) const {
    JsonObjectWriter out;
    out.BeginObject();
    out.Key("type").String(type_);
    // Wall-clock time for the reader; time_ms is the elapsed figure the caller passes, written to
    // one decimal.
    out.Key("time").String(platform::Rfc3339Utc(now));
    out.Key("time_ms").Real(milliseconds, 1);
    for (const auto& [key, value] : fields_) out.Key(key).Value(value);
    return out.EndObject().Text();
}

TimelinePrinter::Sink TimelinePrinter::FdSink(int fd) {
    return [fd](const std::string& line) { return platform::WriteAll(fd, line); };
}

TimelinePrinter::Sink TimelinePrinter::StreamSink(std::ostream& out) {
    // The stream is held by reference and must outlive the sink. The flush pushes each line out at
    // once, and once the stream has failed every later call returns false.
    return [&out](const std::string& line) {
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        out.flush();
        return static_cast<bool>(out);
    };
}

TimelinePrinter::Sink TimelinePrinter::Discard() {
    return [](const std::string&) { return true; };
}

TimelinePrinter::TimelinePrinter(Sink events, Sink notes, bool json, bool journal)
    : events_(std::move(events)),
      notes_(std::move(notes)),
      json_(json),
      journal_(journal),
      start_(std::chrono::steady_clock::now()) {}

TimelinePrinter::TimelinePrinter(std::ostream& events, std::ostream& notes, bool json)
    : TimelinePrinter(StreamSink(events), StreamSink(notes), json) {}

double TimelinePrinter::Seconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

std::string TimelinePrinter::Stamp() const {
    if (journal_) return std::string();
    char stamp[32];
    // Ten columns and two blanks: 3.5 seconds gives "     3.500  ", which is the width kIndent
    // lines up under.
    std::snprintf(stamp, sizeof stamp, "%10.3f  ", Seconds());
    return stamp;
}

std::string TimelinePrinter::OutputError() const {
    std::lock_guard<std::mutex> hold(lock_);
    return outputError_;
}

void TimelinePrinter::Emit(bool toEvents, const std::string& text) {
    // The text is joined before the lock is taken, so formatting does not hold up other threads.
    const std::string line = journal_ ? OneLine(text) : text;
    std::lock_guard<std::mutex> hold(lock_);
    if (!toEvents) {
        // Nowhere to report a failing note stream; the event stream carries the verdict.
        notes_(line + '\n');
        return;
    }
    // Once the event stream has failed, event lines are dropped without another attempt, so the
    // first error text stays.
    if (outputFailed_) return;
    // Cleared first so that a sink failing without setting errno, such as a stream sink, is
    // reported as "write error" rather than with a stale errno text.
    errno = 0;
    if (events_(line + '\n')) return;
    outputError_ = errno != 0 ? std::strerror(errno) : "write error";
    outputFailed_ = true;
}

void TimelinePrinter::Note(const std::string& text) {
    // Text mode without journal puts notes on the event stream among the state lines; JSON and
    // journal modes send them to the note stream.
    Emit(!json_ && !journal_, Stamp() + text);
}

void TimelinePrinter::Problem(const std::string& text) {
    Emit(false, text);
}

void TimelinePrinter::Print(const std::string& text) {
    Emit(true, text);
}

Log TimelinePrinter::AsLog() {
    // Captures this, so the printer must outlive the returned Log.
    return [this](Severity severity, const std::string& line) {
        if (severity == Severity::Info) {
            Note(line);
        } else {
            Problem(line);
        }
    };
}

void TimelinePrinter::Record(const JsonRecord& record) {
    if (!json_) return;
    // Both times are taken at the moment of writing, the elapsed seconds converted to
    // milliseconds.
    Emit(true, record.Line(std::chrono::system_clock::now(), Seconds() * 1000.0));
}

namespace {

// The text of the printer's own catalogue; empty where the host keeps its own.
const std::string& CatalogueText(const ErrorText& text) {
    static const std::string none;
    return text.source == TextSource::Catalogue ? text.text : none;
}

}  // namespace

JsonRecord TimelinePrinter::StateRecord(const ErrorNews& news) {
    const ErrorDescription& error = *news.error;
    JsonRecord record("state");
    record.Text("name", error.name)
        .Text("guid", error.guid)
        .Text("state", news.now.word)
        .List("parameters", news.now.parameters);
    // Texts whose source is the host's own are left out. Unlike the text line, the record carries
    // the catalogue texts whatever the state.
    if (!CatalogueText(error.body).empty()) record.Text("body", error.body.text);
    if (!CatalogueText(error.remedy).empty()) record.Text("remedy", error.remedy.text);
    return record;
}

void TimelinePrinter::State(const ErrorNews& news) {
    if (json_) {
        Record(StateRecord(news));
        return;
    }
    const std::string& word = news.now.word;
    const std::vector<std::string>& parameters = news.now.parameters;
    // Example: "Paper out" now Active with parameters 2 and A gives: error "Paper out" -> Active
    // (parameters: 2, A).
    std::string text = Stamp() + "error \"" + news.error->name + "\" -> " + word;
    if (!parameters.empty()) {
        text += " (parameters:";
        for (size_t i = 0; i < parameters.size(); ++i) {
            text += (i == 0 ? " " : ", ") + parameters[i];
        }
        text += ")";
    }
    // The catalogue's texts are what the user reads while the error is raised.
    if (word == "Active") {
        // Journal lines get no indent, since Emit joins the lines with " | " anyway.
        const char* indent = journal_ ? "" : kIndent;
        const std::string& body = CatalogueText(news.error->body);
        const std::string& remedy = CatalogueText(news.error->remedy);
        if (!body.empty()) text += "\n" + Indented(indent, "body: ", body);
        if (!remedy.empty()) text += "\n" + Indented(indent, "remedy: ", remedy);
    }
    Emit(true, text);
}
