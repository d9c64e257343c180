/*
 * In-memory ByteStream: Read returns 0 at the end of its input or once closed, and Write returns
 * -1 only when closed or given a negative count.
 */
#include "simulator/buffer_byte_stream.h"

#include <algorithm>

int BufferByteStream::Read(char* buffer, int count) {
    if (!open_ || count <= 0) return 0;
    const size_t n = std::min(static_cast<size_t>(count), input_.size() - readAt_);
    input_.copy(buffer, n, readAt_);
    readAt_ += n;
    return static_cast<int>(n);
}

int BufferByteStream::Write(const char* data, int count) {
    if (!open_ || count < 0) return -1;
    output_.append(data, static_cast<size_t>(count));
    return count;
}
