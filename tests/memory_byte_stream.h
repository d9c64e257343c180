#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "picl/byte_stream.h"
#include "picl/picl_frame.h"

// A ByteStream over bytes in memory: reads come from a fixed input, those past the frame header
// (the first 20 bytes) at most pieceSize bytes per call (0: no limit); writes are recorded, each
// call on its own, and may be cut short.
class MemoryByteStream : public ByteStream {
  public:
    explicit MemoryByteStream(std::string input = std::string(), int pieceSize = 0)
        : input_(std::move(input)), pieceSize_(pieceSize) {}

    int Read(char* buffer, int count) override {
        std::lock_guard<std::mutex> hold(lock_);
        ++readCalls_;
        if (!open_ || count <= 0) return 0;
        size_t n = std::min(static_cast<size_t>(count), input_.size() - position_);
        if (pieceSize_ > 0 && position_ >= 20) n = std::min(n, static_cast<size_t>(pieceSize_));
        std::copy_n(input_.data() + position_, n, buffer);
        position_ += n;
        return static_cast<int>(n);
    }
    void Close() override {
        std::lock_guard<std::mutex> hold(lock_);
        open_ = false;
    }
    bool IsOpen() const override {
        std::lock_guard<std::mutex> hold(lock_);
        return open_;
    }
    int Write(const char* data, int count) override {
        std::lock_guard<std::mutex> hold(lock_);
        const int accepted = writeLimit_ >= 0 ? std::min(count, writeLimit_) : count;
        writes_.emplace_back(data, static_cast<size_t>(accepted));
        written_.notify_all();
        return accepted;
    }

    // Each Write from now on takes at most limit bytes (negative: no limit).
    void SetWriteLimit(int limit) {
        std::lock_guard<std::mutex> hold(lock_);
        writeLimit_ = limit;
    }
    std::vector<std::string> Writes() const {
        std::lock_guard<std::mutex> hold(lock_);
        return writes_;
    }
    // Waits until at least count writes were made; false at the deadline.
    bool WaitForWrites(size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> hold(lock_);
        return written_.wait_for(hold, timeout, [&] { return writes_.size() >= count; });
    }
    int ReadCalls() const {
        std::lock_guard<std::mutex> hold(lock_);
        return readCalls_;
    }
    size_t Position() const {
        std::lock_guard<std::mutex> hold(lock_);
        return position_;
    }

  private:
    mutable std::mutex lock_;
    std::condition_variable written_;
    const std::string input_;
    const int pieceSize_;
    size_t position_ = 0;
    bool open_ = true;
    int readCalls_ = 0;
    int writeLimit_ = -1;
    std::vector<std::string> writes_;
};

// One frame as the wire carries it: magic (or 16 bytes of something else), the given length,
// then text, whatever the length says.
inline std::string FrameBytes(const std::string& text, uint32_t length, bool rightMagic = true) {
    std::string frame = PICLFrameHeader(length);
    if (!rightMagic) frame.replace(0, sizeof(PICLFrameMagic), sizeof(PICLFrameMagic), 'x');
    return frame + text;
}

inline std::string FrameBytes(const std::string& text) {
    return PICLFrame(text);
}
