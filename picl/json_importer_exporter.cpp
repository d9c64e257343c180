/*
 * Moves the JSONObject root to and from a ByteStream as one PICL frame. Export renders root under
 * JSONLock, wraps it with PICLFrame and sends it in one Write. Import reads the header in two
 * reads, then the text into the kept buffer, and parses it in place under JSONLock, replacing root
 * only when the text is an object.
 */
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
    // The whole frame's size must fit the int that Write takes and returns, and the header adds
    // PICLFrameHeaderSize bytes to the body.
    if (body.size() > static_cast<size_t>(INT_MAX - PICLFrameHeaderSize)) return false;

    const std::string frame = PICLFrame(body);
    const int size = static_cast<int>(frame.size());
    return stream->Write(frame.data(), size) == size;
}

bool JSONImporterExporter::Import(ByteStream* stream) {
    if (stream == nullptr) return false;
    char header[PICLFrameHeaderSize];
    // The header is read in two parts, the magic then the length; the magic bytes are read but
    // never compared.
    if (stream->Read(header, PICLFrameLengthOffset) != PICLFrameLengthOffset) return false;
    const int lengthBytes = PICLFrameHeaderSize - PICLFrameLengthOffset;
    if (stream->Read(header + PICLFrameLengthOffset, lengthBytes) != lengthBytes) return false;
    const uint32_t length = PICLFrameTextLength(header);
    if (length > PICLMaxTextLength) return false;

    // Read into the buffer kept from the last frame and parsed where it was read.
    JSONTextBuffer::InUse reading(text_);
    // Room gives length bytes plus the tail the in-place parser writes; the InUse mark above keeps
    // a Trim during this read from freeing the buffer.
    char* const text = text_.Room(length);
    const int wanted = static_cast<int>(length);
    int got = 0;
    // A Read may return fewer bytes than asked, so the loop continues until all length bytes are
    // in and stops on a result below 1. For example, 100 wanted and reads of 60 then 40 end with
    // got 100.
    do {
        const int n = stream->Read(text + got, wanted - got);
        if (n < 1) break;
        got += n;
    } while (got < wanted);
    // An empty text is refused only after its zero bytes are read: got and wanted are both 0, so
    // only the length test fails it.
    if (got < wanted || length == 0) return false;

    JSONValue result;
    {
        std::lock_guard<VorelMutex> hold(JSONLock);
        result = ParseJSONTextInPlace(text, length);
    }
    // On a result of any other kind root is left as it was.
    if (result.kind != JSONKind::Object) return false;
    root = std::move(result.object);
    return true;
}

void JSONImporterExporter::Clear() {
    root = JSONObject();
}
