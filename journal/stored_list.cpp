#include "journal/stored_list.h"

#include <mutex>

#include "json/json_parser.h"

std::optional<std::vector<std::string>> ParseStoredList(const std::string& text) {
    std::lock_guard<VorelMutex> hold(JSONLock);
    std::string reason;
    const JSONValue value = ParseJSONTextQuietly(text.c_str(), &reason);
    if (value.kind != JSONKind::Array) return std::nullopt;
    std::vector<std::string> items;
    for (const JSONValue& item : value.array) {
        if (item.kind != JSONKind::String) return std::nullopt;
        items.push_back(item.string.str());
    }
    return items;
}
