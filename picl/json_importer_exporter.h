#pragma once

#include "json/json_text_buffer.h"
#include "json/json_value.h"
#include "picl/byte_stream.h"
#include "picl/picl_frame.h"

// One PICL message as a JSON object, written to and read from a ByteStream as one frame.
// Value-like; not synchronized (one thread uses a document at a time). Rendering and parsing
// take JSONLock; the stream is used outside it.
class JSONImporterExporter {
  public:
    JSONImporterExporter() = default;
    virtual ~JSONImporterExporter();

    // Writes the document as one frame with a single Write; true when the whole frame went out.
    virtual bool Export(ByteStream* stream);
    // Reads one frame; true, and root replaced, when its text is a JSON object. On false root is
    // unchanged. The magic is not checked; a length above PICLMaxTextLength is refused before
    // its text is read.
    virtual bool Import(ByteStream* stream);
    // Makes root an empty object.
    virtual void Clear();
    // Gives back the buffer kept for frame texts when it is larger than keep bytes and no frame
    // is being read into it; for a reader about to wait for its next frame.
    void TrimTextBuffer(size_t keep) noexcept { text_.Trim(keep); }

    JSONObject root;

  private:
    JSONTextBuffer text_;
};
