#pragma once

#include <functional>

// A connection that PICL frames travel on. Read and Write may block; Close makes a blocked or
// later Read return at once with a result below 1.
class ByteStream {
  public:
    virtual ~ByteStream() = default;
    // Reads up to count bytes into buffer; returns how many. Below 1: nothing more can be read.
    virtual int Read(char* buffer, int count) = 0;
    // Ends the connection in both directions; safe to call from another thread and repeatedly.
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Writes count bytes; returns how many were written (below count on failure).
    virtual int Write(const char* data, int count) = 0;
    // Run by the reading thread when a Read is about to wait for the peer with nothing left to
    // read, once the peer has been quiet a short while: the moment to give back memory kept for
    // bursts. Set before reading starts. A stream that never waits has no such moment and
    // ignores it.
    virtual void SetIdleAction(std::function<void()> action) { static_cast<void>(action); }
};
