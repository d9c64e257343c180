#pragma once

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
};
