#pragma once

#include <cstddef>
#include <string>

#include "base/line_splitter.h"

// Reads lines from a descriptor (a program's standard input, a child's output) while also
// watching a stop descriptor, so that a stop ends the wait for input at once. Bounded as
// LineSplitter is.
class LineReader {
  public:
    enum class Outcome { Line, End, Stopped, Quiet };

    // stopFd -1: no stop to watch.
    LineReader(int fd, int stopFd, size_t longest) : fd_(fd), stopFd_(stopFd), lines_(longest) {}

    // The next line; End at the end of input or a read error (after a last line that lacked
    // its line feed has been given out); Stopped once the stop descriptor is readable; Quiet
    // when quietMs (-1: no limit) passed without a line, so the caller may look around.
    Outcome Next(LineSplitter::Line* line, int quietMs = -1);

  private:
    const int fd_;
    const int stopFd_;
    LineSplitter lines_;
    bool ended_ = false;
};
