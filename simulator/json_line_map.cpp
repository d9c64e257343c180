/*
 * A hand-written recursive-descent checker that throws SyntaxError from deep inside and turns it
 * into one Status in Scan. Scan points text_ at the caller's text only while it runs and resets
 * position and line count, so one object can scan several texts in turn. Value records each path's
 * line before dispatching on the first character. Object and Array build child paths and recurse,
 * while String, Number and Word only move at_ past their token. SkipBlanks is the only place that
 * counts line feeds, which is enough because a raw line feed inside a string is refused.
 */
#include "simulator/json_line_map.h"

#include <set>

#include "simulator/line_output.h"

namespace {

const int kDeepestNesting = 200;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

Status JSONLineMap::Scan(const std::string& text, const std::string& sourceName) {
    lines_.clear();
    text_ = &text;
    at_ = 0;
    line_ = 1;
    try {
        SkipBlanks();
        // The top value starts at depth 0: "[[1]]" reaches Value with depth 0 for "$", 1 for
        // "$[0]" and 2 for "$[0][0]".
        Value("$", 0);
        SkipBlanks();
        // Trailing blanks were skipped, so any byte left here, a NUL included, is refused.
        if (at_ < text.size()) Refuse("unexpected " + Describe() + " after the top-level value");
    } catch (const SyntaxError& error) {
        text_ = nullptr;
        return Fail(sourceName + ":" + std::to_string(error.line) +
                    ": JSON syntax error: " + ControlBytesEscaped(error.message));
    }
    text_ = nullptr;
    return Done();
}

int JSONLineMap::LineOf(const std::string& path) const {
    auto found = lines_.find(path);
    return found == lines_.end() ? 0 : found->second;
}

void JSONLineMap::SkipBlanks() {
    const std::string& text = *text_;
    while (at_ < text.size()) {
        const char c = text[at_];
        // '\r' is skipped without counting, so "\r\n" endings count once.
        if (c == '\n') {
            ++line_;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            return;
        }
        ++at_;
    }
}

void JSONLineMap::Value(const std::string& path, int depth) {
    if (depth > kDeepestNesting) Refuse("nesting deeper than 200 levels");
    // Recorded before any check, so each path's line is where its first character sits after the
    // blanks its caller skipped.
    lines_[path] = line_;
    if (at_ >= text_->size()) Refuse("unexpected end of text where a value was expected");
    const char c = (*text_)[at_];
    if (c == '{') {
        Object(path, depth + 1);
    } else if (c == '[') {
        Array(path, depth + 1);
    } else if (c == '"') {
        String();
    } else if (c == '-' || IsDigit(c)) {
        Number();
    } else if (c == 't') {
        Word("true");
    } else if (c == 'f') {
        Word("false");
    } else if (c == 'n') {
        Word("null");
    } else {
        Refuse("unexpected " + Describe() + " where a value was expected");
    }
}

void JSONLineMap::Object(const std::string& path, int depth) {
    ++at_;  // {
    SkipBlanks();
    if (at_ < text_->size() && (*text_)[at_] == '}') {
        ++at_;
        return;
    }
    std::set<std::string> names;
    for (;;) {
        if (at_ >= text_->size() || (*text_)[at_] != '"') {
            Refuse("expected a member name in double quotes, found " + Describe());
        }
        const std::string name = String();
        if (!names.insert(name).second) Refuse("member \"" + name + "\" appears twice");
        SkipBlanks();
        if (at_ >= text_->size() || (*text_)[at_] != ':') {
            Refuse("expected ':' after member name \"" + name + "\", found " + Describe());
        }
        ++at_;
        SkipBlanks();
        // Object passes on the depth it was given, already one deeper than its own Value, to each
        // member value.
        Value(Member(path, name), depth);
        SkipBlanks();
        if (at_ < text_->size() && (*text_)[at_] == ',') {
            ++at_;
            SkipBlanks();
            continue;
        }
        if (at_ < text_->size() && (*text_)[at_] == '}') {
            ++at_;
            return;
        }
        Refuse("expected ',' or '}' in an object, found " + Describe());
    }
}

void JSONLineMap::Array(const std::string& path, int depth) {
    ++at_;  // [
    SkipBlanks();
    if (at_ < text_->size() && (*text_)[at_] == ']') {
        ++at_;
        return;
    }
    for (size_t index = 0;; ++index) {
        Value(Element(path, index), depth);
        SkipBlanks();
        if (at_ < text_->size() && (*text_)[at_] == ',') {
            ++at_;
            SkipBlanks();
            continue;
        }
        if (at_ < text_->size() && (*text_)[at_] == ']') {
            ++at_;
            return;
        }
        Refuse("expected ',' or ']' in an array, found " + Describe());
    }
}

// Gives the raw text between the quotes (escapes checked, not decoded): member names are
// compared as written.
std::string JSONLineMap::String() {
    const std::string& text = *text_;
    const size_t start = ++at_;  // "
    for (;;) {
        if (at_ >= text.size()) Refuse("a string is not closed");
        const unsigned char c = static_cast<unsigned char>(text[at_]);
        if (c == '"') break;
        if (c < 0x20) Refuse("a control character (a line break?) inside a string");
        if (c == '\\') {
            ++at_;
            if (at_ >= text.size()) Refuse("a string is not closed");
            const char e = text[at_];
            if (e == 'u') {
                for (size_t i = 1; i <= 4; ++i) {
                    // Checks the four bytes after 'u' without moving. The += 4 and the loop's
                    // final step then leave at_ just past the last digit.
                    if (at_ + i >= text.size() || !IsHexDigit(text[at_ + i])) {
                        Refuse("\\u must be followed by four hexadecimal digits");
                    }
                }
                at_ += 4;
            } else if (e != '"' && e != '\\' && e != '/' && e != 'b' && e != 'f' && e != 'n' &&
                       e != 'r' && e != 't') {
                Refuse(std::string("unknown escape \\") + e + " in a string");
            }
        }
        ++at_;
    }
    std::string raw = text.substr(start, at_ - start);
    ++at_;  // "
    return raw;
}

void JSONLineMap::Number() {
    const std::string& text = *text_;
    if (text[at_] == '-') ++at_;
    if (at_ >= text.size() || !IsDigit(text[at_])) Refuse("a number lacks its digits");
    // A leading zero stands alone: in "012" the number ends after the 0 and the caller then
    // refuses the '1'.
    if (text[at_] == '0') {
        ++at_;
    } else {
        while (at_ < text.size() && IsDigit(text[at_])) ++at_;
    }
    if (at_ < text.size() && text[at_] == '.') {
        ++at_;
        if (at_ >= text.size() || !IsDigit(text[at_])) Refuse("a number lacks digits after '.'");
        while (at_ < text.size() && IsDigit(text[at_])) ++at_;
    }
    if (at_ < text.size() && (text[at_] == 'e' || text[at_] == 'E')) {
        ++at_;
        if (at_ < text.size() && (text[at_] == '+' || text[at_] == '-')) ++at_;
        if (at_ >= text.size() || !IsDigit(text[at_])) Refuse("a number lacks its exponent digits");
        while (at_ < text.size() && IsDigit(text[at_])) ++at_;
    }
}

void JSONLineMap::Word(const char* word) {
    const std::string& text = *text_;
    const size_t start = at_;
    for (const char* c = word; *c != '\0'; ++c, ++at_) {
        if (at_ >= text.size() || text[at_] != *c) {
            // Rewound so that Describe names the word's first byte: "tru" or "nul!" report 't' or
            // 'n'.
            at_ = start;
            Refuse("unexpected " + Describe() + " where a value was expected");
        }
    }
}

void JSONLineMap::Refuse(const std::string& message) const {
    throw SyntaxError{line_, message};
}

std::string JSONLineMap::Describe() const {
    if (at_ >= text_->size()) return "end of text";
    const unsigned char c = static_cast<unsigned char>((*text_)[at_]);
    if (c >= 0x20 && c < 0x7F) return std::string("'") + static_cast<char>(c) + "'";
    static const char kHex[] = "0123456789ABCDEF";
    // Bytes outside printable ASCII are shown in hex, a tab as "byte 0x09", so the message never
    // carries the raw byte.
    return std::string("byte 0x") + kHex[c >> 4] + kHex[c & 0xF];
}
