/*
 * Reads a whole file or stream into memory under a size cap, and reports each failure as one line
 * "NAME: reason". ReadBoundedFile opens without blocking and rejects anything but a regular file,
 * as well as a file whose size already exceeds the cap. It then clears O_NONBLOCK and shares
 * ReadAll with ReadBoundedStream, which checks the cap again as bytes arrive. SizeText words the
 * cap in those messages.
 */
#include "platform/bounded_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {

// Writes error only when the caller passed one, and always returns Failed so that call sites can
// return it directly.
FileRead Fail(const std::string& name, const std::string& reason, std::string* error) {
    if (error) *error = name + ": " + reason;
    return FileRead::Failed;
}

// Reads until end of file; fails once more than maxBytes arrived.
FileRead ReadAll(int fd, const std::string& name, size_t maxBytes, std::string* content,
                 std::string* error) {
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            return Fail(name, std::strerror(errno), error);
        }
        if (n == 0) break;
        // Checked before appending, so data never exceeds maxBytes: with maxBytes 10, reads of 6
        // and then 5 bytes fail on the second read.
        if (data.size() + static_cast<size_t>(n) > maxBytes) {
            return Fail(name, "larger than " + SizeText(maxBytes), error);
        }
        data.append(buffer, static_cast<size_t>(n));
    }
    *content = std::move(data);
    return FileRead::Ok;
}

}  // namespace

std::string SizeText(size_t bytes) {
    // Takes the largest unit that divides the size exactly: 16777216 gives "16 MiB", 1536 gives
    // "1536 bytes", and 1 gives "1 byte".
    if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) {
        return std::to_string(bytes >> 20) + " MiB";
    }
    if (bytes >= (1u << 10) && bytes % (1u << 10) == 0) {
        return std::to_string(bytes >> 10) + " KiB";
    }
    return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

FileRead ReadBoundedFile(const std::string& path, size_t maxBytes, std::string* content,
                         std::string* error) {
    // Non-blocking, so that a FIFO without a writer cannot hang the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int code = errno;
        // ENOENT is kept apart as Missing, still with an error text, so that callers can treat a
        // file not yet created as normal.
        if (code == ENOENT) {
            if (error) *error = path + ": " + std::strerror(code);
            return FileRead::Missing;
        }
        return Fail(path, std::strerror(code), error);
    }
    struct stat info {};
    FileRead result;
    if (::fstat(fd, &info) != 0) {
        result = Fail(path, std::strerror(errno), error);
    } else if (S_ISDIR(info.st_mode)) {
        result = Fail(path, "is a directory, not a file", error);
    } else if (!S_ISREG(info.st_mode)) {
        result = Fail(path, "not a regular file", error);
    } else if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
        result = Fail(path, "larger than " + SizeText(maxBytes), error);
    } else {
        // A regular file never blocks; the flag only guarded the open.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        result = ReadAll(fd, path, maxBytes, content, error);
    }
    ::close(fd);
    return result;
}

FileRead ReadBoundedStream(int fd, const std::string& name, size_t maxBytes, std::string* content,
                           std::string* error) {
    return ReadAll(fd, name, maxBytes, content, error);
}

}  // namespace platform
