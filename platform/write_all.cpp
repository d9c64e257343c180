/*
 * Writes a whole string to a file descriptor, calling write until every byte has gone or a call
 * fails.
 */
#include "platform/write_all.h"

#include <errno.h>
#include <unistd.h>

namespace platform {

bool WriteAll(int fd, const std::string& data) {
    size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR) continue;
        // A zero-byte write counts as failure, so the loop cannot spin forever.
        if (n <= 0) return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace platform
