// Frames read with JSONImporterExporter::Import from a stream that hands out the bytes in pieces,
// frame after frame until Import fails. A refused frame must leave the document as it was.
//
// Input: one byte k, then k % 8 piece sizes (a size of 0 ends the stream there, as a closed
// connection does), then the stream's bytes. Without sizes every read is served whole.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "json/json_writer.h"
#include "picl/byte_stream.h"
#include "picl/json_importer_exporter.h"

namespace {

class PieceStream : public ByteStream {
  public:
    PieceStream(const uint8_t* data, size_t size, std::vector<size_t> pieces)
        : data_(data), size_(size), pieces_(std::move(pieces)) {}

    int Read(char* buffer, int count) override {
        if (count <= 0 || ended_ || position_ == size_) return 0;
        size_t wanted = static_cast<size_t>(count);
        if (!pieces_.empty()) {
            const size_t piece = pieces_[next_++ % pieces_.size()];
            if (piece == 0) {
                ended_ = true;
                return 0;
            }
            wanted = std::min(wanted, piece);
        }
        const size_t n = std::min(wanted, size_ - position_);
        std::copy(data_ + position_, data_ + position_ + n, buffer);
        position_ += n;
        return static_cast<int>(n);
    }
    void Close() override { ended_ = true; }
    bool IsOpen() const override { return !ended_; }
    int Write(const char*, int count) override { return count; }

  private:
    const uint8_t* const data_;
    const size_t size_;
    const std::vector<size_t> pieces_;
    size_t position_ = 0;
    size_t next_ = 0;
    bool ended_ = false;
};

std::string Write(const JSONObject& object) {
    std::ostringstream out;
    WriteJSON(out, object);
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t count = std::min<size_t>(data[0] % 8, size - 1);
    std::vector<size_t> pieces(data + 1, data + 1 + count);
    const size_t start = 1 + count;
    PieceStream stream(data + start, size - start, std::move(pieces));

    JSONImporterExporter document;
    for (;;) {
        const std::string before = Write(document.root);
        if (!document.Import(&stream)) {
            if (Write(document.root) != before) __builtin_trap();
            break;
        }
    }
    return 0;
}
