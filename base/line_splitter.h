#pragma once

#include <cstddef>
#include <string>

// Cuts a stream of bytes into lines, keeping at most one line's worth of them: a line longer
// than the bound is given out once, cut at the bound and marked, and the rest of it up to its
// line feed is dropped. Lines are given out without their line feed; a last line without one
// is given out by Finish. After each Add, call Next until it says no line is complete.
class LineSplitter {
  public:
    struct Line {
        std::string text;
        bool cut = false;  // longer than the bound; text holds its first bytes
    };

    explicit LineSplitter(size_t longest) : longest_(longest) {}

    void Add(const char* data, size_t size) { added_.append(data, size); }
    // The next line; false when no further line is complete yet.
    bool Next(Line* line);
    // At the end of the input: the last line that lacked its line feed; false when there is none.
    bool Finish(Line* line);

  private:
    bool Give(Line* line, bool cut);

    const size_t longest_;
    std::string added_;  // bytes added, looked at from taken_ on
    size_t taken_ = 0;
    std::string line_;       // the line being gathered, at most longest_ bytes
    bool skipping_ = false;  // dropping the rest of a cut line up to its line feed
};
