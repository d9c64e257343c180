/*
 * Splits a descriptor's input into lines, reading 4 KiB chunks into a buffer only while no
 * complete line or full-size piece is buffered.
 */
#include "simulator/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

LineReader::Result LineReader::Next(std::string* line) {
    for (;;) {
        const size_t end = buffer_.find('\n');
        // A full buffer with no line feed yields a piece of exactly kLongestLine bytes and keeps
        // the rest: 70000 bytes give 65536 now and 4464 later.
        if (end != std::string::npos || buffer_.size() >= kLongestLine) {
            const size_t taken = end != std::string::npos ? end : kLongestLine;
            *line = buffer_.substr(0, taken);
            buffer_.erase(0, end != std::string::npos ? taken + 1 : taken);
            return Result::Line;
        }
        if (ended_) {
            if (buffer_.empty()) return Result::End;
            line->swap(buffer_);
            buffer_.clear();
            return Result::Line;
        }
        pollfd watched[2] = {{stopFd_, POLLIN, 0}, {fd_, POLLIN, 0}};
        // Interrupted waits are retried; any other poll failure is treated as the end of input.
        if (poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            ended_ = true;
            continue;
        }
        // The stop wins even when input is readable at the same time.
        if (watched[0].revents != 0) return Result::Stopped;
        if (watched[1].revents == 0) continue;
        char chunk[4096];
        const ssize_t count = read(fd_, chunk, sizeof(chunk));
        if (count > 0) {
            buffer_.append(chunk, static_cast<size_t>(count));
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
            ended_ = true;
        }
    }
}
