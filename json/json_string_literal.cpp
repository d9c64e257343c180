/*
 * Checks text for well-formed UTF-8 and writes it as JSON string literals. Utf8SequenceLength
 * checks one multi-byte sequence: its lead byte, the narrowed range of its second byte, and its
 * later continuation bytes. IsWellFormedUtf8 and AppendJsonStringLiteral both step through a text
 * with it. The appender copies runs of printable ASCII and well-formed sequences unchanged, and
 * escapes everything else. JsonStringLiteral reserves space and delegates to the appender;
 * JsonStringArray builds its array through JsonObjectWriter.
 */
#include "json/json_string_literal.h"

#include "json/json_object_writer.h"

size_t Utf8SequenceLength(const std::string& text, size_t at) {
    const auto byte = [&text](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only start overlong two-byte forms.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After 0xE0, a second byte below 0xA0 would be an overlong form, so E0 80 80 gives 0.
        // After 0xED, a cap of 0x9F excludes the surrogates.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // After 0xF0, a floor of 0x90 rejects overlong forms; after 0xF4, a cap of 0x8F stops at
        // U+10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // Checked before any later byte is read, so a sequence cut off by the end of the text gives 0
    // instead of reading past it.
    if (at + length > text.size()) return 0;
    // Only the second byte has the narrowed range.
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i) {
        if (byte(at + i) < 0x80 || byte(at + i) > 0xBF) return 0;
    }
    return length;
}

bool IsWellFormedUtf8(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

namespace {

// Printable ASCII other than quote and backslash: copied as it is.
bool Plain(unsigned char c) {
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
}

}  // namespace

void AppendJsonStringLiteral(std::string& out, const std::string& text) {
    static const char kHexDigits[] = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < text.size();) {
        // Runs of plain bytes, most of a text, in one append.
        size_t end = i;
        while (end < text.size() && Plain(static_cast<unsigned char>(text[end]))) ++end;
        out.append(text, i, end - i);
        i = end;
        if (i == text.size()) break;
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const size_t length = Utf8SequenceLength(text, i);
            // Only one byte is consumed, so the next byte is judged afresh. A trailing E2 82
            // therefore becomes two U+FFFD escapes: E2 is cut short, and 82 is a stray
            // continuation byte.
            if (length == 0) {
                out += "\\ufffd";
                ++i;
            } else {
                out.append(text, i, length);
                i += length;
            }
            continue;
        }
        ++i;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:  // the other control bytes and DEL
                out += "\\u00";
                out += kHexDigits[c >> 4];
                out += kHexDigits[c & 0xF];
        }
    }
    out += '"';
}

std::string JsonStringLiteral(const std::string& text) {
    std::string literal;
    // The reserved size is exact when every byte is plain (two quotes plus the text); escapes grow
    // it further.
    literal.reserve(text.size() + 2);
    AppendJsonStringLiteral(literal, text);
    return literal;
}

std::string JsonStringArray(const std::vector<std::string>& items) {
    return JsonObjectWriter().Strings(items).Text();
}
