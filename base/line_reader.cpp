#include "base/line_reader.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

LineReader::Outcome LineReader::Next(LineSplitter::Line* line, int quietMs) {
    for (;;) {
        if (lines_.Next(line)) return Outcome::Line;
        if (ended_) return lines_.Finish(line) ? Outcome::Line : Outcome::End;
        pollfd watched[2] = {{fd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        const int ready = ::poll(watched, stopFd_ >= 0 ? 2 : 1, quietMs);
        if (ready < 0) {
            if (errno != EINTR) ended_ = true;
            continue;
        }
        if (ready == 0) return Outcome::Quiet;
        if (stopFd_ >= 0 && watched[1].revents != 0) return Outcome::Stopped;
        if (watched[0].revents == 0) continue;
        char chunk[4096];
        const ssize_t count = ::read(fd_, chunk, sizeof chunk);
        if (count > 0) {
            lines_.Add(chunk, static_cast<size_t>(count));
        } else if (count == 0 || (errno != EINTR && errno != EAGAIN)) {
            ended_ = true;
        }
    }
}
