/*
 * Writes whole lines to two streams under one mutex, so lines from different threads never
 * interleave, and escapes texts so they fit on one line.
 */
#include "simulator/line_output.h"

#include "json/json_escape.h"

void LineOutput::Line(const std::string& text) {
    std::lock_guard<std::mutex> hold(lock_);
    out_ << text << '\n';
    out_.flush();
}

Log LineOutput::AsLog() {
    return [this](Severity, const std::string& text) {
        std::lock_guard<std::mutex> hold(lock_);
        err_ << text << '\n';
        err_.flush();
    };
}

std::string OneLine(const std::string& text) {
    return EscapeJSONString(text);
}

// Only bytes below 0x20 are escaped; quotes, backslashes and bytes from 0x80 up pass unchanged.
std::string ControlBytesEscaped(const std::string& message) {
    std::string line;
    for (char c : message) {
        if (static_cast<unsigned char>(c) < 0x20) {
            line += EscapeJSONString(std::string(1, c));
        } else {
            line += c;
        }
    }
    return line;
}
