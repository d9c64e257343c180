#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "picl/byte_stream.h"

// A ByteStream over a connected stream socket (Unix domain or TCP). Read blocks until count
// bytes came or the connection ended, so a frame header is never split. Small reads are served
// from one recv into a buffer of the stream's own (a frame's magic, length and a short text come
// with one call); reads of at least the buffer's size go straight to the caller's buffer. Reads
// are made by one thread at a time. Close shuts the socket
// down, which makes a Read blocked on another thread return at once. Writes never raise
// SIGPIPE. The descriptor is closed by the destructor only, so it cannot be reused while
// another thread still uses it.
class SocketByteStream : public ByteStream {
  public:
    // Takes ownership of a connected socket descriptor.
    explicit SocketByteStream(int fd);
    SocketByteStream(const SocketByteStream&) = delete;
    SocketByteStream& operator=(const SocketByteStream&) = delete;
    ~SocketByteStream() override;

    // Null when the connection cannot be made.
    static std::unique_ptr<SocketByteStream> ConnectUnix(const std::string& path);
    // Only what the host program's --tcp takes (kPrinterServerAddress of base/host_port.h:
    // 127.0.0.0/8, ::1, localhost; port 1 to 65535); null otherwise.
    static std::unique_ptr<SocketByteStream> ConnectTcp(const std::string& address, uint16_t port);
    // Both ends of a fresh Unix socket pair; false when the pair cannot be made.
    static bool CreatePair(std::unique_ptr<SocketByteStream>* first,
                           std::unique_ptr<SocketByteStream>* second);

    int Read(char* buffer, int count) override;
    void Close() override;
    bool IsOpen() const override;
    int Write(const char* data, int count) override;
    void SetIdleAction(std::function<void()> action) override;

    // How long the peer must be quiet before the idle action runs.
    static constexpr int kQuietMilliseconds = 20;

  private:
    // recv, but first without waiting when an idle action is set, which then runs before the
    // wait once the peer has been quiet for kQuietMilliseconds.
    ssize_t Receive(char* target, size_t room);

    static constexpr int kBufferSize = 8 * 1024;

    const int fd_;
    int bufferedFrom_ = 0;  // the unread bytes of buffer_ are [bufferedFrom_, bufferedTo_)
    int bufferedTo_ = 0;
    char buffer_[kBufferSize];
    std::function<void()> idleAction_;
    std::atomic<bool> open_{true};
    std::atomic<bool> shutDown_{false};
};
