#include "json/json_text_buffer.h"

#include "json/json_parser.h"

char* JSONTextBuffer::Room(size_t size) {
    const size_t needed = size + kJSONInPlaceTail;
    if (capacity_ < needed) {
        // Freed first: the old and new buffer of a large text are never held together.
        bytes_.reset();
        capacity_ = 0;
        bytes_.reset(new char[needed]);
        capacity_ = needed;
    }
    return bytes_.get();
}

void JSONTextBuffer::Trim(size_t keep) noexcept {
    if (inUse_ || capacity_ <= keep) return;
    bytes_.reset();
    capacity_ = 0;
}
