#pragma once

#include <cstddef>
#include <memory>

// A buffer for texts to be parsed in place (ParseJSONTextInPlace), kept from one text to the
// next: a stream of texts allocates it once instead of once per text. A large text's
// allocation and release make the C library's allocator sweep every small block freed since,
// which a tree of thousands of members leaves behind. Not synchronized: one thread uses it. A
// copy starts without a buffer of its own.
class JSONTextBuffer {
  public:
    JSONTextBuffer() = default;
    JSONTextBuffer(const JSONTextBuffer&) {}
    JSONTextBuffer& operator=(const JSONTextBuffer&) { return *this; }

    // Room for size bytes of text and the kJSONInPlaceTail bytes the parser writes after them.
    // Earlier contents are not kept. Throws std::bad_alloc.
    char* Room(size_t size);

    // Gives the buffer back when it is larger than keep bytes, unless a text is being read into
    // it: a reader about to wait may ask in the middle of a frame.
    void Trim(size_t keep) noexcept;

    // Marks the buffer as holding a text being read or parsed, for the life of the mark.
    class InUse {
      public:
        explicit InUse(JSONTextBuffer& buffer) : buffer_(buffer) { buffer_.inUse_ = true; }
        ~InUse() { buffer_.inUse_ = false; }
        InUse(const InUse&) = delete;
        InUse& operator=(const InUse&) = delete;

      private:
        JSONTextBuffer& buffer_;
    };

    size_t Capacity() const { return capacity_; }

  private:
    std::unique_ptr<char[]> bytes_;
    size_t capacity_ = 0;
    bool inUse_ = false;
};
