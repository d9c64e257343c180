#pragma once

#include <string>

#include "picl/byte_stream.h"

// A ByteStream over bytes in memory: Read hands out what it was given, Write collects. Lets the
// server's poll loop use the framed message classes on frames it has gathered itself.
class BufferByteStream : public ByteStream {
  public:
    BufferByteStream() = default;
    explicit BufferByteStream(std::string input) : input_(std::move(input)) {}

    int Read(char* buffer, int count) override;
    void Close() override { open_ = false; }
    bool IsOpen() const override { return open_; }
    int Write(const char* data, int count) override;

    // What was written so far.
    const std::string& Written() const { return output_; }

  private:
    std::string input_;
    size_t readAt_ = 0;
    std::string output_;
    bool open_ = true;
};
