#pragma once

#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

// The host program's output, from any thread: every line carries the seconds since start and is
// flushed at once, so that a reader sees events when they happen. With JSON output each state
// change is one JSON object on the event stream and every other line goes to the note stream,
// so that the event stream holds nothing but JSON.
class TimelinePrinter {
  public:
    struct StateChange {
        std::string name;
        std::string guid;
        std::string value;  // the whole state value, e.g. "Active|0|0"
        std::string body;   // catalogue texts; empty where the host uses its own
        std::string remedy;
    };

    TimelinePrinter(std::ostream& events, std::ostream& notes, bool json);

    // A line of the timeline (events stream in text mode, notes stream in JSON mode).
    void Note(const std::string& text);
    // A problem, always on the notes stream, without a time.
    void Problem(const std::string& text);
    void State(const StateChange& change);

    double Seconds() const;

    // "Active|0|0" -> "Active" and {"0", "0"}.
    static void SplitState(const std::string& value, std::string* word,
                           std::vector<std::string>* parameters);
    static std::string JsonLine(double milliseconds, const StateChange& change);

  private:
    void Emit(std::ostream& out, const std::string& text);
    std::string Stamp() const;

    std::ostream& events_;
    std::ostream& notes_;
    const bool json_;
    const std::chrono::steady_clock::time_point start_;
    std::mutex lock_;
};
