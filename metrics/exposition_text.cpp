/*
 * Appends a Prometheus text page to one string. Family writes the HELP and TYPE lines and
 * remembers the family name; each Sample after it writes one line under that name, so a Sample
 * must come after the Family it belongs to. Help texts and label values pass through
 * AppendEscaped, and sample values through AppendNumber.
 */
#include "metrics/exposition_text.h"

#include <charconv>
#include <cmath>

#include "json/json_string_literal.h"

const char ExpositionText::kContentType[] = "text/plain; version=0.0.4; charset=utf-8";

namespace {

// Backslash and newline always, the double quote inside label values only.
void AppendEscaped(std::string* out, std::string_view text, bool quoted) {
    const std::string whole(text);
    for (size_t i = 0; i < whole.size();) {
        const char c = whole[i];
        // A sequence that Utf8SequenceLength reports as longer than one byte is copied as it
        // stands. A single byte at 0x80 or above is replaced with the three bytes of U+FFFD.
        const size_t length = Utf8SequenceLength(whole, i);
        if (length > 1) {
            out->append(whole, i, length);
            i += length;
            continue;
        }
        ++i;
        if (static_cast<unsigned char>(c) >= 0x80) {
            *out += "\xEF\xBF\xBD";
        } else if (c == '\\') {
            *out += "\\\\";
        } else if (c == '\n') {
            *out += "\\n";
        } else if (c == '"' && quoted) {
            *out += "\\\"";
        } else {
            *out += c;
        }
    }
}

void AppendNumber(std::string* out, double value) {
    if (std::isnan(value)) {
        *out += "NaN";
        return;
    }
    // These are the format's own spellings of the special values; to_chars would print "nan" or
    // "inf".
    if (std::isinf(value)) {
        *out += value > 0 ? "+Inf" : "-Inf";
        return;
    }
    char digits[32];
    // to_chars gives the shortest text that reads back as the same double, so 0.1 prints as "0.1";
    // the longest such text fits in 32 bytes.
    const std::to_chars_result written = std::to_chars(digits, digits + sizeof digits, value);
    out->append(digits, written.ptr);
}

}  // namespace

void ExpositionText::Family(std::string_view name, Type type, std::string_view help) {
    family_ = std::string(name);
    text_ += "# HELP ";
    text_ += family_;
    text_ += ' ';
    AppendEscaped(&text_, help, false);
    text_ += "\n# TYPE ";
    text_ += family_;
    text_ += type == Type::Counter ? " counter\n" : " gauge\n";
}

void ExpositionText::Sample(const Labels& labels, double value) {
    text_ += family_;
    if (!labels.empty()) {
        text_ += '{';
        for (size_t i = 0; i < labels.size(); ++i) {
            if (i > 0) text_ += ',';
            text_ += labels[i].first;
            text_ += "=\"";
            AppendEscaped(&text_, labels[i].second, true);
            text_ += '"';
        }
        text_ += '}';
    }
    text_ += ' ';
    AppendNumber(&text_, value);
    text_ += '\n';
}
