#include "json/json_parse_context.h"

#include <locale.h>
#include <stdlib.h>

#include <cstring>
#include <new>

#include "json/json_escape.h"

namespace {

JSONRawValue Raw(JSONKind kind, uint64_t scalar) {
    return JSONRawValue{scalar, static_cast<uintptr_t>(kind)};
}

}  // namespace

JSONRawValue JSONParseContext::Integer(int64_t value) {
    return Raw(JSONKind::Integer, static_cast<uint64_t>(value));
}

JSONRawValue JSONParseContext::Real(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return Raw(JSONKind::Real, bits);
}

JSONRawValue JSONParseContext::Bool(bool value) {
    JSONRawValue raw = Raw(JSONKind::Bool, 0);
    std::memcpy(&raw.scalar, &value, sizeof value);
    return raw;
}

JSONRawValue JSONParseContext::Null() {
    return Raw(JSONKind::Null, 0);
}

// Containers get their nodes with their first member or element.
JSONRawValue JSONParseContext::EmptyObject() {
    return Raw(JSONKind::Object, 0);
}

JSONRawValue JSONParseContext::EmptyArray() {
    return Raw(JSONKind::Array, 0);
}

namespace {

// Bytes that end a run of plain string bytes: quote, backslash and the NUL that ends the text.
struct StopBytes {
    bool table[256] = {};
    constexpr StopBytes() {
        table[static_cast<unsigned char>('"')] = true;
        table[static_cast<unsigned char>('\\')] = true;
        table[0] = true;
    }
};
constexpr StopBytes kStop;

bool IsHexDigit(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Past the words of eight plain bytes at p: a byte is zero in word ^ pattern exactly when it
// matched, and (x - 0x01..) & ~x & 0x80.. is non-zero exactly when some byte of x is zero. Byte
// order does not matter, as only whether a word holds a stop byte is asked.
const char* SkipPlainWords(const char* p) {
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kHighs = 0x8080808080808080u;
    auto zeroByte = [](uint64_t x) { return (x - kOnes) & ~x & kHighs; };
    for (;; p += sizeof(uint64_t)) {
        uint64_t word;
        std::memcpy(&word, p, sizeof word);
        if (zeroByte(word) | zeroByte(word ^ (uint64_t{'"'} * kOnes)) |
            zeroByte(word ^ (uint64_t{'\\'} * kOnes))) {
            return p;
        }
    }
}

}  // namespace

const char* JSONQuotedStringEnd(const char* text, bool* escaped) {
    const char* p = text;
    for (;;) {
        // Plain bytes eight at a time, then the last few one by one.
        p = SkipPlainWords(p);
        while (!kStop.table[static_cast<unsigned char>(*p)]) ++p;
        if (*p == '"') return p;
        if (*p == '\0') return nullptr;
        // A backslash: one of the allowed escapes, or no string at all. Hex digits are checked
        // one by one, so the end of the text stops the check.
        *escaped = true;
        switch (p[1]) {
            case '"':
            case '\\':
            case '/':
            case 'b':
            case 'f':
            case 'n':
            case 'r':
            case 't':
                p += 2;
                break;
            case 'u':
                if (!IsHexDigit(p[2]) || !IsHexDigit(p[3]) || !IsHexDigit(p[4]) ||
                    !IsHexDigit(p[5])) {
                    return nullptr;
                }
                p += 6;
                break;
            default:
                return nullptr;
        }
    }
}

void UnescapeTokenString(std::string& text) {
    UnescapeJSONString(text);
    // The input is a C string, so only an escape can bring in a NUL byte.
    text.resize(std::strlen(text.c_str()));
}

bool JSONParseContext::String(const JSONToken& token, JSONRawValue* out) {
    *out = Raw(JSONKind::String, 0);
    if (token.size == 2) return true;  // the empty string needs no node
    try {
        auto* node = new json_node::StringNode(token.text + 1, token.size - 2);
        out->word |= reinterpret_cast<uintptr_t>(node);
        if (token.escaped) UnescapeTokenString(node->text);
        return true;
    } catch (const std::bad_alloc&) {
        Discard(*out);
        outOfMemory = true;
        return false;
    }
}

bool JSONParseContext::Insert(JSONRawValue& object, const JSONToken& name, JSONRawValue& value) {
    try {
        if (!(object.word & ~JSONSlot::kKindMask)) {
            object.word |= reinterpret_cast<uintptr_t>(new json_node::ObjectNode);
        }
        auto& members =
            reinterpret_cast<json_node::ObjectNode*>(object.word & ~JSONSlot::kKindMask)->members;
        std::string key(name.text + 1, name.size - 2);
        if (name.escaped) UnescapeTokenString(key);
        // Texts from a writer of this kind list their members in order, so the end is the
        // place to try first. The value is made in its place; a name already there keeps its
        // value, and the new one is freed.
        const size_t before = members.size();
        members.try_emplace(members.end(), std::move(key), JSONValue::AdoptTag(), value);
        if (members.size() == before) Discard(value);
        value = Null();
        return true;
    } catch (const std::bad_alloc&) {
        Discard(value);
        Discard(object);
        outOfMemory = true;
        return false;
    }
}

bool JSONParseContext::Append(JSONRawValue& array, JSONRawValue& value) {
    try {
        if (!(array.word & ~JSONSlot::kKindMask)) {
            array.word |= reinterpret_cast<uintptr_t>(new json_node::ArrayNode);
        }
        reinterpret_cast<json_node::ArrayNode*>(array.word & ~JSONSlot::kKindMask)
            ->elements.emplace_back(JSONValue::AdoptTag(), value);
        value = Null();
        return true;
    } catch (const std::bad_alloc&) {
        Discard(value);
        Discard(array);
        outOfMemory = true;
        return false;
    }
}

void JSONParseContext::Discard(JSONRawValue& value) noexcept {
    if (auto* node = reinterpret_cast<json_node::Node*>(value.word & ~JSONSlot::kKindMask)) {
        json_node::Free(node);
    }
    value = Null();
}

JSONValue JSONParseContext::TakeResult() {
    JSONValue value(JSONValue::AdoptTag(), result);
    result = Null();
    haveResult = false;
    return value;
}

int64_t ScanJSONInteger(const char* text) {
    return strtoll(text, nullptr, 10);
}

double ScanJSONReal(const char* text) {
    // The host toolkit sets the process locale from the environment, which may use a comma as
    // the decimal point; message texts always use a point.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t());
    return cLocale ? strtod_l(text, nullptr, cLocale) : strtod(text, nullptr);
}
