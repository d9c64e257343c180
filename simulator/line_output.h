#pragma once

#include <mutex>
#include <ostream>
#include <string>

#include "base/log.h"

// Whole lines to the simulator's output and error streams, from any thread; each line is
// flushed at once so that a script or test reading the output sees it when it happens. The
// output is what the simulator did (listening, sets, requests, what commands show), which
// scripts and tests read; the error stream is its log.
class LineOutput {
  public:
    LineOutput(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

    void Line(const std::string& text);
    // Log lines go to the error stream as they are, whatever their severity. The log lives as
    // long as this object.
    Log AsLog();

  private:
    std::mutex lock_;
    std::ostream& out_;
    std::ostream& err_;
};

// The text with backslash, control bytes and double quotes escaped, so that any value fits on
// one line of output.
std::string OneLine(const std::string& text);
// A message that quotes texts from a file, with only its control bytes escaped, so that it stays
// on one line while its own quotes stay as they are.
std::string ControlBytesEscaped(const std::string& message);
