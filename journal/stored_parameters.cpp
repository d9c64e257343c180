#include "journal/stored_parameters.h"

#include <mutex>

#include "json/json_object_writer.h"
#include "json/json_parser.h"

void WriteStoredParameters(JsonObjectWriter& out, const std::string& column) {
    JSONValue list;
    {
        std::lock_guard<VorelMutex> hold(JSONLock);
        std::string reason;  // the row is at fault, not the reader: null says enough
        list = ParseJSONTextQuietly(column.c_str(), &reason);
    }
    if (list.kind == JSONKind::Array) {
        out.Value(list);
    } else {
        out.Null();
    }
}
