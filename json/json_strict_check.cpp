#include "json/json_strict_check.h"

#include <cstring>
#include <set>
#include <vector>

#include "json/json_escape.h"
#include "json/json_string_literal.h"

namespace {

// One pass over the text, without recursion: the open containers are a stack of their own.
class StrictReader {
  public:
    explicit StrictReader(const std::string& text) : text_(text) {}

    Status Check() {
        // Said as such: a reader that stops at it would read something else than the whole.
        if (const size_t nul = text_.find('\0'); nul != std::string::npos) {
            return Fail("has a NUL byte (at byte " + std::to_string(nul) + ")");
        }
        SkipBlanks();
        for (;;) {
            // A value is due here.
            if (!More()) return Expected("a value");
            if (Here() == '{' || Here() == '[') {
                if (Status opened = Open(); !opened) return opened;
                if (!closed_) continue;
            } else if (Status scalar = Scalar(); !scalar) {
                return scalar;
            }
            bool more = false;
            if (Status next = Next(&more); !next) return next;
            if (!more) break;
        }
        if (More()) return Fail("has bytes after its value (at byte " + std::to_string(at_) + ")");
        return Done();
    }

  private:
    struct Container {
        bool object;
        std::set<std::string> names;  // objects only
    };

    bool More() const { return at_ < text_.size(); }
    char Here() const { return text_[at_]; }
    bool HereOneOf(const char* bytes) const {
        return More() && Here() != '\0' && std::strchr(bytes, Here()) != nullptr;
    }

    void SkipBlanks() {
        while (HereOneOf(" \t\n\r")) ++at_;
    }

    Status Expected(const char* what) const {
        return Fail(std::string("is not strict JSON (expected ") + what + " at byte " +
                    std::to_string(at_) + (More() ? ")" : ", its end)"));
    }

    Status Found(const std::string& what) const {
        return Fail("is not strict JSON (" + what + " at byte " + std::to_string(at_) + ")");
    }

    // A container opened here, and closed again at once when empty (closed_); otherwise what
    // leads to its first value.
    Status Open() {
        if (open_.size() == kStrictJSONDepth) {
            return Found("nested deeper than " + std::to_string(kStrictJSONDepth));
        }
        const bool object = Here() == '{';
        open_.push_back(Container{object, {}});
        ++at_;
        SkipBlanks();
        closed_ = More() && Here() == (object ? '}' : ']');
        if (closed_) {
            ++at_;
            open_.pop_back();
            return Done();
        }
        return object ? Name("a member name or '}'") : Done();
    }

    Status Scalar() {
        switch (Here()) {
            case '"':
                return String(nullptr);
            case 't':
                return Word("true");
            case 'f':
                return Word("false");
            case 'n':
                return Word("null");
            default:
                return Number();
        }
    }

    // After a value: the containers it closes, then a comma and what leads to the next value
    // (*more), or the end of the outermost value.
    Status Next(bool* more) {
        for (;;) {
            SkipBlanks();
            if (open_.empty()) return Done();
            const bool object = open_.back().object;
            if (More() && Here() == ',') {
                ++at_;
                SkipBlanks();
                *more = true;
                return object ? Name("a member name") : Done();
            }
            if (!More() || Here() != (object ? '}' : ']')) {
                return Expected(object ? "',' or '}'" : "',' or ']'");
            }
            ++at_;
            open_.pop_back();
        }
    }

    // A member's name and its colon; a name the object has already is refused.
    Status Name(const char* expected) {
        if (!More() || Here() != '"') return Expected(expected);
        std::string name;
        if (Status read = String(&name); !read) return read;
        if (!open_.back().names.insert(name).second) {
            return Fail("names " + JsonStringLiteral(name) + " twice");
        }
        SkipBlanks();
        if (!More() || Here() != ':') return Expected("':'");
        ++at_;
        SkipBlanks();
        return Done();
    }

    // A double-quoted string; its text unescaped into name when given.
    Status String(std::string* name) {
        const size_t start = ++at_;
        for (;;) {
            if (!More()) return Expected("'\"'");
            const unsigned char c = static_cast<unsigned char>(Here());
            if (c == '"') break;
            if (c < 0x20) return Found("a control byte in a string");
            if (c >= 0x80) {
                const size_t length = Utf8SequenceLength(text_, at_);
                if (length == 0) return Found("a byte that is not UTF-8");
                at_ += length;
                continue;
            }
            if (c != '\\') {
                ++at_;
                continue;
            }
            if (Status escape = Escape(); !escape) return escape;
        }
        if (name != nullptr) {
            name->assign(text_, start, at_ - start);
            UnescapeJSONString(*name);
        }
        ++at_;
        return Done();
    }

    // The escape at the backslash here.
    Status Escape() {
        const size_t backslash = at_++;
        if (HereOneOf("\"\\/bfnrt")) {
            ++at_;
            return Done();
        }
        if (!More() || Here() != 'u') return Expected("an escape");
        ++at_;
        for (int digit = 0; digit < 4; ++digit, ++at_) {
            if (!HereOneOf("0123456789abcdefABCDEF")) {
                return Expected("a hexadecimal digit");
            }
        }
        if (text_.compare(backslash + 2, 4, "0000") == 0) {
            return Fail("has a \\u0000 escape (at byte " + std::to_string(backslash) + ")");
        }
        return Done();
    }

    Status Word(const char* word) {
        const size_t length = std::strlen(word);
        if (text_.compare(at_, length, word) != 0) return Expected("a value");
        at_ += length;
        return Done();
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?; an integer beyond 64 bits is refused,
    // quoted, since readers differ on it (one rounds it, another clamps it).
    Status Number() {
        const auto digits = [this] {
            const size_t start = at_;
            while (More() && Here() >= '0' && Here() <= '9') ++at_;
            return at_ - start;
        };
        const size_t start = at_;
        if (More() && Here() == '-') ++at_;
        if (More() && Here() == '0') {
            ++at_;
        } else if (digits() == 0) {
            return Expected("a value");
        }
        if (More() && Here() == '.') {
            ++at_;
            if (digits() == 0) return Expected("a digit");
        }
        if (More() && (Here() == 'e' || Here() == 'E')) {
            ++at_;
            if (More() && (Here() == '+' || Here() == '-')) ++at_;
            if (digits() == 0) return Expected("a digit");
        }
        const std::string number = text_.substr(start, at_ - start);
        if (number.find_first_of(".eE") == std::string::npos && !FitsInt64(number)) {
            constexpr size_t kQuoted = 40;
            const std::string quoted =
                number.size() <= kQuoted ? number : number.substr(0, kQuoted) + "...";
            return Fail("has an integer beyond 64 bits (" + quoted + " at byte " +
                        std::to_string(start) + ")");
        }
        return Done();
    }

    // An integer's digits, with its sign, within int64_t.
    static bool FitsInt64(const std::string& number) {
        const bool negative = number[0] == '-';
        const std::string digits = number.substr(negative ? 1 : 0);
        const std::string limit = negative ? "9223372036854775808" : "9223372036854775807";
        return digits.size() < limit.size() || (digits.size() == limit.size() && digits <= limit);
    }

    const std::string& text_;
    size_t at_ = 0;
    std::vector<Container> open_;
    bool closed_ = false;  // the container Open just opened was empty
};

}  // namespace

Status CheckStrictJSON(const std::string& text) {
    return StrictReader(text).Check();
}
