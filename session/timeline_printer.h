#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/log.h"
#include "errors/error_news.h"
#include "json/json_value.h"

// One JSON object of the host program's JSON lines: its type, then fields in the order added.
// TimelinePrinter adds the time stamps when it writes it.
class JsonRecord {
  public:
    explicit JsonRecord(const std::string& type) : type_(type) {}

    JsonRecord& Text(const std::string& key, const std::string& value);
    JsonRecord& Integer(const std::string& key, long long value);
    JsonRecord& Flag(const std::string& key, bool value);
    JsonRecord& List(const std::string& key, const std::vector<std::string>& values);

    const std::string& Type() const { return type_; }
    // {"type": ..., "time": "2026-01-02T03:04:05.678Z", "time_ms": 12.3, <fields>}
    std::string Line(std::chrono::system_clock::time_point now, double milliseconds) const;

  private:
    std::string type_;
    std::vector<std::pair<std::string, JSONValue>> fields_;
};

// The host program's output, from any thread: every line carries the seconds since start and
// goes out in one write, whole, as soon as it is made, so that lines of several threads (and of
// other programs on the same descriptor) never tear. With JSON output the event stream holds
// JSON records only (state changes, step results, connection events, the Init summary and the
// final summary) and every other line goes to the note stream. A failed write on the event
// stream is kept: the program ends the run and says so.
class TimelinePrinter {
  public:
    // Takes one whole line, newline included; false when it could not be written (errno says
    // why where the destination is a descriptor).
    using Sink = std::function<bool(const std::string& line)>;
    // One write(2) per line, finishing short writes.
    static Sink FdSink(int fd);
    static Sink StreamSink(std::ostream& out);
    // Takes every line and drops it.
    static Sink Discard();

    // With journal, the output suits a service's log, which stamps lines itself: no seconds
    // stamp, notes on the note stream in text mode too, and every line whole (a text of several
    // lines is joined with " | "), so that one line is one entry.
    TimelinePrinter(Sink events, Sink notes, bool json, bool journal = false);
    TimelinePrinter(std::ostream& events, std::ostream& notes, bool json);

    bool Json() const { return json_; }

    // A line of the timeline (events stream in text mode, notes stream in JSON mode).
    void Note(const std::string& text);
    // A problem, always on the notes stream, without a time.
    void Problem(const std::string& text);
    // An error's new state, with the catalogue's texts (those the printer itself gives) while
    // it is Active.
    void State(const ErrorNews& news);
    // A record on the event stream in JSON mode; nothing in text mode, where the same news is a
    // Note.
    void Record(const JsonRecord& record);
    // A line on the event stream as it is, without a time (listings).
    void Print(const std::string& text);
    // Library code's log lines: information as a Note, warnings and errors as a Problem.
    Log AsLog();

    // Whether a line could not be written to the event stream, and why ("No space left on
    // device"). After that, the event stream is not written any more.
    bool OutputFailed() const { return outputFailed_; }
    std::string OutputError() const;

    double Seconds() const;

    static JsonRecord StateRecord(const ErrorNews& news);

  private:
    void Emit(bool toEvents, const std::string& text);
    std::string Stamp() const;

    Sink events_;
    Sink notes_;
    const bool json_;
    const bool journal_;
    const std::chrono::steady_clock::time_point start_;
    mutable std::mutex lock_;
    std::atomic<bool> outputFailed_{false};
    std::string outputError_;  // guarded by lock_
};
