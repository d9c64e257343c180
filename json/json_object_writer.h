#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "json/json_value.h"

// Writes one JSON text front to back, for the texts that people and other programs read
// (records, summaries, lines of a report):
//   {"key": value, "key2": ["a", "b"]}
// ", " between members and between elements, ": " after each name, no other whitespace. Every
// string and name goes through JsonStringLiteral, so the text is valid JSON in UTF-8 whatever
// the strings hold. A value goes at the top, as the next element of the open array, or after
// Key in the open object; the caller keeps to that, and closes what it opens. Not synchronized.
class JsonObjectWriter {
  public:
    JsonObjectWriter& BeginObject();
    JsonObjectWriter& EndObject();
    JsonObjectWriter& BeginArray();
    JsonObjectWriter& EndArray();
    // The name of the open object's next member; its value follows.
    JsonObjectWriter& Key(const std::string& name);

    JsonObjectWriter& String(const std::string& text);
    JsonObjectWriter& Integer(int64_t value);
    JsonObjectWriter& Unsigned(uint64_t value);
    // Reals are written with a point whatever the locale says, and as null where infinite or
    // NaN, which JSON cannot carry. This one in fixed notation with decimals digits after the
    // point (0 to 17): Real(1.5, 3) is 1.500.
    JsonObjectWriter& Real(double value, int decimals);
    // The shortest form that reads back as the same double, with a point or an exponent so
    // that it stays a real: 0.1, 2.0, 1e+20.
    JsonObjectWriter& Real(double value);
    JsonObjectWriter& Bool(bool value);
    JsonObjectWriter& Null();
    // The value, or null when absent.
    JsonObjectWriter& OptionalString(const std::optional<std::string>& text);
    JsonObjectWriter& OptionalInteger(std::optional<int64_t> value);
    JsonObjectWriter& OptionalReal(std::optional<double> value, int decimals);
    // An array of strings: ["a", "b"], [] when empty.
    JsonObjectWriter& Strings(const std::vector<std::string>& items);
    // A parsed tree, encoded anew: strings and names escaped as above, members in the tree's
    // order, reals in their shortest form.
    JsonObjectWriter& Value(const JSONValue& value);
    // A value written already as JSON text (a line of a report, say), put in as it stands: the
    // caller vouches that json is one whole value, as this writer writes them.
    JsonObjectWriter& Encoded(const std::string& json);

    // The text so far; whole once everything opened is closed.
    const std::string& Text() const { return text_; }

  private:
    // Writes what separates the next value from the one before.
    void BeforeValue();
    void Open(char bracket);
    void Close(char bracket);

    std::string text_;
    std::vector<bool> empty_;  // per open container, innermost last: nothing written in it yet
    bool afterKey_ = false;
};
