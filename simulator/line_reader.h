#pragma once

#include <string>

// Reads lines from a descriptor (the simulator's standard input) while also watching a stop
// descriptor, so that a stop ends the wait for input at once. A line longer than 64 KiB is cut
// into pieces of that size, which keeps the buffer bounded.
class LineReader {
  public:
    enum class Result { Line, End, Stopped };

    LineReader(int fd, int stopFd) : fd_(fd), stopFd_(stopFd) {}

    // The next line without its line feed; End at the end of input (after a last line that
    // lacked its line feed has been given out); Stopped when the stop descriptor got readable.
    Result Next(std::string* line);

  private:
    static const size_t kLongestLine = 64 * 1024;

    int fd_;
    int stopFd_;
    std::string buffer_;
    bool ended_ = false;
};
