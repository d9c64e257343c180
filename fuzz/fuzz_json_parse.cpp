// Any text through the parser and both writers. Once parsed and written, a text must be a fixed
// point: parsing and writing it again gives the same text. The protocol's writer writes strings
// as stored, so a tree whose strings or names hold a quote or a backslash is checked only after
// its texts are escaped (as every message builder does); the escaped form must come back
// unchanged too. The object writer, which re-encodes stored text such as the journal's
// parameters, must give valid UTF-8 that reads back as a tree of the same kind (null for an
// infinite real), and a fixed point once the bytes it replaced with U+FFFD have been read back.
// A text the strict check passes parses without a problem.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "json/json_escape.h"
#include "json/json_object_writer.h"
#include "json/json_parser.h"
#include "json/json_strict_check.h"
#include "json/json_string_literal.h"
#include "json/json_value.h"
#include "json/json_writer.h"

namespace {

JSONValue Parse(const std::string& text) {
    std::lock_guard<VorelMutex> hold(JSONLock);
    return ParseJSONText(text.c_str());
}

std::string Write(const JSONValue& value) {
    std::ostringstream out;
    WriteJSON(out, value);
    return out.str();
}

std::string Encode(const JSONValue& value) {
    JsonObjectWriter out;
    out.Value(value);
    return out.Text();
}

bool NeedsEscape(const std::string& text) {
    return text.find_first_of("\"\\") != std::string::npos;
}

// Whether any string or member name would not survive being written unescaped.
bool HoldsTextNeedingEscape(const JSONValue& root) {
    std::vector<const JSONValue*> todo{&root};
    while (!todo.empty()) {
        const JSONValue* value = todo.back();
        todo.pop_back();
        if (value->kind == JSONKind::String && NeedsEscape(value->string)) return true;
        if (value->kind == JSONKind::Object) {
            for (const auto& [name, member] : value->object) {
                if (NeedsEscape(name)) return true;
                todo.push_back(&member);
            }
        }
        if (value->kind == JSONKind::Array) {
            for (const JSONValue& element : value->array) todo.push_back(&element);
        }
    }
    return false;
}

// A copy with every string and member name escaped. Recursive: the parser's stack limit keeps
// trees a few thousand levels deep at most, well within the main thread's stack.
JSONValue Escaped(const JSONValue& value) {
    switch (value.kind) {
        case JSONKind::String:
            return JSONValue(EscapeJSONString(value.string));
        case JSONKind::Object: {
            JSONObject object;
            for (const auto& [name, member] : value.object) {
                object.Insert(EscapeJSONString(name), Escaped(member));
            }
            return JSONValue(std::move(object));
        }
        case JSONKind::Array: {
            JSONArray array;
            for (const JSONValue& element : value.array) array.Append(Escaped(element));
            return JSONValue(std::move(array));
        }
        default:
            return value;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (CheckStrictJSON(input).Ok()) {
        std::lock_guard<VorelMutex> hold(JSONLock);
        if (!ParseJSONTextQuietly(input.c_str())) __builtin_trap();
    }
    const JSONValue first = Parse(input);
    const std::string written = Write(first);

    if (!HoldsTextNeedingEscape(first)) {
        if (Write(Parse(written)) != written) __builtin_trap();
    }

    const std::string escaped = Write(Escaped(first));
    if (Write(Escaped(Parse(escaped))) != escaped) __builtin_trap();

    const std::string encoded = Encode(first);
    if (!IsWellFormedUtf8(encoded)) __builtin_trap();
    const JSONValue reread = Parse(encoded);
    // The object writer writes an infinite real (a number too large for a double) as null.
    const bool infinite = first.kind == JSONKind::Real && !std::isfinite(first.real);
    if (reread.kind != (infinite ? JSONKind::Null : static_cast<JSONKind>(first.kind))) {
        __builtin_trap();
    }
    const std::string again = Encode(reread);
    if (Encode(Parse(again)) != again) __builtin_trap();
    return 0;
}
