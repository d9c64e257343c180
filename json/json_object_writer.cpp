#include "json/json_object_writer.h"

#include <cassert>
#include <charconv>
#include <cmath>

#include "json/json_string_literal.h"
#include "json/json_tree_walk.h"

namespace {

// Fixed notation takes at most 17 decimals, all a double holds; the longest such text has a
// sign, 309 integer digits, a point and those decimals.
constexpr int kMostDecimals = 17;
constexpr size_t kRealRoom = 336;

// Feeds a tree walk into a writer, which sets its separators itself.
class TreeEncoder {
  public:
    explicit TreeEncoder(JsonObjectWriter& out) : out_(out) {}

    void Scalar(const JSONValue& value) {
        switch (value.kind) {
            case JSONKind::Integer:
                out_.Integer(value.integer);
                break;
            case JSONKind::Real:
                out_.Real(value.real);
                break;
            case JSONKind::Bool:
                out_.Bool(value.boolean);
                break;
            case JSONKind::String:
                out_.String(value.string.str());
                break;
            default:
                out_.Null();
        }
    }
    void BeginObject() { out_.BeginObject(); }
    void EndObject() { out_.EndObject(); }
    void Name(const std::string& name, bool) { out_.Key(name); }
    void BeginArray() { out_.BeginArray(); }
    void EndArray() { out_.EndArray(); }
    void Element(bool) {}

  private:
    JsonObjectWriter& out_;
};

}  // namespace

void JsonObjectWriter::BeforeValue() {
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (empty_.empty()) return;
    if (!empty_.back()) text_ += ", ";
    empty_.back() = false;
}

void JsonObjectWriter::Open(char bracket) {
    BeforeValue();
    text_ += bracket;
    empty_.push_back(true);
}

void JsonObjectWriter::Close(char bracket) {
    assert(!empty_.empty() && !afterKey_);
    text_ += bracket;
    empty_.pop_back();
}

JsonObjectWriter& JsonObjectWriter::BeginObject() {
    Open('{');
    return *this;
}

JsonObjectWriter& JsonObjectWriter::EndObject() {
    Close('}');
    return *this;
}

JsonObjectWriter& JsonObjectWriter::BeginArray() {
    Open('[');
    return *this;
}

JsonObjectWriter& JsonObjectWriter::EndArray() {
    Close(']');
    return *this;
}

JsonObjectWriter& JsonObjectWriter::Key(const std::string& name) {
    assert(!empty_.empty() && !afterKey_);
    BeforeValue();
    AppendJsonStringLiteral(text_, name);
    text_ += ": ";
    afterKey_ = true;
    return *this;
}

JsonObjectWriter& JsonObjectWriter::String(const std::string& text) {
    BeforeValue();
    AppendJsonStringLiteral(text_, text);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::Integer(int64_t value) {
    BeforeValue();
    text_ += std::to_string(value);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::Unsigned(uint64_t value) {
    BeforeValue();
    text_ += std::to_string(value);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::Real(double value, int decimals) {
    if (!std::isfinite(value)) return Null();
    BeforeValue();
    char digits[kRealRoom];
    const int precision = decimals < 0 ? 0 : decimals > kMostDecimals ? kMostDecimals : decimals;
    const auto written =
        std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, precision);
    text_.append(digits, written.ptr);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::Real(double value) {
    if (!std::isfinite(value)) return Null();
    BeforeValue();
    char digits[32];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    const size_t start = text_.size();
    text_.append(digits, written.ptr);
    // Without a point or an exponent the text would read back as an integer.
    if (text_.find_first_of(".e", start) == std::string::npos) text_ += ".0";
    return *this;
}

JsonObjectWriter& JsonObjectWriter::Bool(bool value) {
    BeforeValue();
    text_ += value ? "true" : "false";
    return *this;
}

JsonObjectWriter& JsonObjectWriter::Null() {
    BeforeValue();
    text_ += "null";
    return *this;
}

JsonObjectWriter& JsonObjectWriter::OptionalString(const std::optional<std::string>& text) {
    return text ? String(*text) : Null();
}

JsonObjectWriter& JsonObjectWriter::OptionalInteger(std::optional<int64_t> value) {
    return value ? Integer(*value) : Null();
}

JsonObjectWriter& JsonObjectWriter::OptionalReal(std::optional<double> value, int decimals) {
    return value ? Real(*value, decimals) : Null();
}

JsonObjectWriter& JsonObjectWriter::Strings(const std::vector<std::string>& items) {
    BeginArray();
    for (const std::string& item : items) String(item);
    return EndArray();
}

JsonObjectWriter& JsonObjectWriter::Value(const JSONValue& value) {
    TreeEncoder encoder(*this);
    WalkJSON(value, encoder);
    return *this;
}

JsonObjectWriter& JsonObjectWriter::Encoded(const std::string& json) {
    BeforeValue();
    text_ += json;
    return *this;
}
