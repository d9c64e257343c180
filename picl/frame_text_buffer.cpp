#include "picl/frame_text_buffer.h"

char* FrameTextBuffer::Room(size_t size) {
    if (capacity_ < size + 2) {
        // Freed first: the old and new buffer of a large frame are never held together.
        bytes_.reset();
        capacity_ = 0;
        bytes_.reset(new char[size + 2]);
        capacity_ = size + 2;
    }
    return bytes_.get();
}

void FrameTextBuffer::Trim(size_t keep) noexcept {
    if (inUse_ || capacity_ <= keep) return;
    bytes_.reset();
    capacity_ = 0;
}
