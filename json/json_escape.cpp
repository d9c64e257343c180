#include "json/json_escape.h"

#include <cstdlib>

void UnescapeJSONString(std::string& s) {
    if (s.find('\\') == std::string::npos) return;
    std::string result;
    result.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c != '\\') {
            result += c;
            continue;
        }
        if (++i == s.size()) break;
        switch (s[i]) {
            case 'n':
                result += '\n';
                break;
            case 'r':
                result += '\r';
                break;
            case 't':
                result += '\t';
                break;
            case 'f':
                result += '\f';
                break;
            case 'b':
                result += '\b';
                break;
            case '\\':
            case '"':
            case '/':
                result += s[i];
                break;
            case 'u': {
                // Up to four characters; fewer when the text ends sooner.
                const std::string digits = s.substr(i + 1, 4);
                const unsigned long code = std::strtoul(digits.c_str(), nullptr, 16);
                result += EncodeUTF8(static_cast<uint32_t>(code & 0xFFFF));
                i += digits.size();
                break;
            }
            default:
                break;  // unknown escape: dropped with its backslash
        }
    }
    s.swap(result);
}

std::string EncodeUTF8(uint32_t codePoint) {
    std::string bytes;
    if (codePoint <= 0x7F) {
        bytes += static_cast<char>(codePoint);
    } else if (codePoint <= 0x7FF) {
        bytes += static_cast<char>(0xC0 | (codePoint >> 6));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint <= 0xFFFF) {
        bytes += static_cast<char>(0xE0 | (codePoint >> 12));
        bytes += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        // Beyond the 16-bit range that escapes can name: four bytes up to 0x10FFFF, and the
        // replacement character for values that are no code point at all.
        if (codePoint > 0x10FFFF) return EncodeUTF8(0xFFFD);
        bytes += static_cast<char>(0xF0 | (codePoint >> 18));
        bytes += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
        bytes += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return bytes;
}

namespace {

// Extra bytes the escape of one byte needs beyond the byte itself.
size_t EscapeGrowth(unsigned char c) {
    switch (c) {
        case '\b':
        case '\t':
        case '\n':
        case '\f':
        case '\r':
        case '"':
        case '\\':
            return 1;
        default:
            return c < 0x20 ? 5 : 0;
    }
}

}  // namespace

std::string EscapeJSONString(const std::string& s) {
    size_t extra = 0;
    for (const char c : s) extra += EscapeGrowth(static_cast<unsigned char>(c));
    if (extra == 0) return s;

    static const char kHexDigits[] = "0123456789abcdef";
    std::string result;
    result.reserve(s.size() + extra);
    for (const char byte : s) {
        const auto c = static_cast<unsigned char>(byte);
        switch (c) {
            case '\b':
                result += "\\b";
                break;
            case '\t':
                result += "\\t";
                break;
            case '\n':
                result += "\\n";
                break;
            case '\f':
                result += "\\f";
                break;
            case '\r':
                result += "\\r";
                break;
            case '"':
            case '\\':
                result += '\\';
                result += static_cast<char>(c);
                break;
            default:
                if (c < 0x20) {
                    result += "\\u00";
                    result += kHexDigits[c >> 4];
                    result += kHexDigits[c & 0xF];
                } else {
                    result += static_cast<char>(c);
                }
        }
    }
    return result;
}
