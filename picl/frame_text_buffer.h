#pragma once

#include <cstddef>
#include <memory>

// The buffer a reader takes each frame's text into, kept from one frame to the next: a stream of
// frames allocates it once instead of once per frame, and the parser works in it rather than in
// a copy. A large frame's allocation and release make the C library's allocator sweep every
// small block freed since, which a frame's tree leaves in tens of thousands. Not synchronized:
// one reading thread uses it. A copy starts without a buffer of its own.
class FrameTextBuffer {
  public:
    FrameTextBuffer() = default;
    FrameTextBuffer(const FrameTextBuffer&) {}
    FrameTextBuffer& operator=(const FrameTextBuffer&) { return *this; }

    // Room for size bytes of text and the kJSONInPlaceTail bytes the parser writes after them.
    // Earlier contents are not kept. Throws std::bad_alloc.
    char* Room(size_t size);

    // Gives the buffer back when it is larger than keep bytes, unless a frame is being read into
    // it: the moment is a reader about to wait, which may be in the middle of a frame.
    void Trim(size_t keep) noexcept;

    // Marks the buffer as holding a frame being read or parsed, for the life of the mark.
    class InUse {
      public:
        explicit InUse(FrameTextBuffer& buffer) : buffer_(buffer) { buffer_.inUse_ = true; }
        ~InUse() { buffer_.inUse_ = false; }
        InUse(const InUse&) = delete;
        InUse& operator=(const InUse&) = delete;

      private:
        FrameTextBuffer& buffer_;
    };

    size_t Capacity() const { return capacity_; }

  private:
    std::unique_ptr<char[]> bytes_;
    size_t capacity_ = 0;
    bool inUse_ = false;
};
