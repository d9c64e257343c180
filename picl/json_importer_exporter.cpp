#include "picl/json_importer_exporter.h"

#include <climits>
#include <mutex>
#include <sstream>
#include <string>

#include "json/json_parser.h"
#include "json/json_writer.h"

JSONImporterExporter::~JSONImporterExporter() = default;

bool JSONImporterExporter::Export(ByteStream* stream) {
    if (stream == nullptr) return false;
    std::ostringstream text;
    {
        std::lock_guard<VorelMutex> hold(JSONLock);
        WriteJSON(text, root);
    }
    const std::string body = text.str();
    if (body.size() > static_cast<size_t>(INT_MAX - PICLFrameHeaderSize)) return false;

    const uint32_t length = static_cast<uint32_t>(body.size());
    std::string frame;
    frame.reserve(PICLFrameHeaderSize + body.size());
    frame.append(reinterpret_cast<const char*>(PICLFrameMagic), sizeof(PICLFrameMagic));
    for (int shift = 0; shift < 32; shift += 8) {
        frame.push_back(static_cast<char>((length >> shift) & 0xFF));
    }
    frame.append(body);

    const int size = static_cast<int>(frame.size());
    return stream->Write(frame.data(), size) == size;
}

bool JSONImporterExporter::Import(ByteStream* stream) {
    if (stream == nullptr) return false;
    char magic[16];
    if (stream->Read(magic, sizeof(magic)) != static_cast<int>(sizeof(magic))) return false;

    unsigned char lengthBytes[4];
    if (stream->Read(reinterpret_cast<char*>(lengthBytes), 4) != 4) return false;
    const uint32_t length = uint32_t{lengthBytes[0]} | (uint32_t{lengthBytes[1]} << 8) |
                            (uint32_t{lengthBytes[2]} << 16) | (uint32_t{lengthBytes[3]} << 24);
    if (length > PICLMaxTextLength) return false;

    // Read into the buffer kept from the last frame and parsed where it was read.
    JSONTextBuffer::InUse reading(text_);
    char* const text = text_.Room(length);
    const int wanted = static_cast<int>(length);
    int got = 0;
    do {
        const int n = stream->Read(text + got, wanted - got);
        if (n < 1) break;
        got += n;
    } while (got < wanted);
    if (got < wanted || length == 0) return false;

    JSONValue result;
    {
        std::lock_guard<VorelMutex> hold(JSONLock);
        result = ParseJSONTextInPlace(text, length);
    }
    if (result.kind != JSONKind::Object) return false;
    root = std::move(result.object);
    return true;
}

void JSONImporterExporter::Clear() {
    root = JSONObject();
}
