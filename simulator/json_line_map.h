#pragma once

#include <map>
#include <string>

#include "base/result.h"

// Checks that a text is strict JSON and records the line (from 1) on which each value starts,
// by its path: "$" for the top-level value, parent + "." + member name for a member,
// parent + "[" + index + "]" for an array element. The tree itself comes from the JSON layer;
// this only lets a reader of a hand-written file point at lines, which that layer cannot do.
class JSONLineMap {
  public:
    // Fails on the first syntax error (or a member name repeated in one object, or nesting
    // deeper than 200): "<sourceName>:<line>: JSON syntax error: <what>", on one line.
    Status Scan(const std::string& text, const std::string& sourceName);

    // The line of the value at path, or 0 when there is none.
    int LineOf(const std::string& path) const;

    static std::string Member(const std::string& parent, const std::string& name) {
        return parent + "." + name;
    }
    static std::string Element(const std::string& parent, size_t index) {
        return parent + "[" + std::to_string(index) + "]";
    }

  private:
    struct SyntaxError {
        int line;
        std::string message;
    };

    void SkipBlanks();
    void Value(const std::string& path, int depth);
    void Object(const std::string& path, int depth);
    void Array(const std::string& path, int depth);
    std::string String();
    void Number();
    void Word(const char* word);
    [[noreturn]] void Refuse(const std::string& message) const;
    std::string Describe() const;

    std::map<std::string, int> lines_;
    const std::string* text_ = nullptr;
    size_t at_ = 0;
    int line_ = 1;
};
