#include "journal/stored_parameters.h"

#include <mutex>

#include "json/json_object_writer.h"
#include "json/json_parser.h"

namespace {

// The row is at fault, not the reader: what is made of it says enough, so the reason goes.
JSONValue Parse(const std::string& column) {
    std::lock_guard<VorelMutex> hold(JSONLock);
    Result<JSONValue> parsed = ParseJSONTextQuietly(column.c_str());
    return parsed ? std::move(parsed).Value() : JSONValue();
}

}  // namespace

void WriteStoredParameters(JsonObjectWriter& out, const std::string& column) {
    const JSONValue list = Parse(column);
    if (list.kind == JSONKind::Array) {
        out.Value(list);
    } else {
        out.Null();
    }
}

std::optional<std::vector<std::string>> ReadStoredParameters(const std::string& column) {
    const JSONValue list = Parse(column);
    if (list.kind != JSONKind::Array) return std::nullopt;
    std::vector<std::string> parameters;
    for (const JSONValue& item : list.array) {
        if (item.kind != JSONKind::String) return std::nullopt;
        parameters.push_back(item.string.str());
    }
    return parameters;
}
