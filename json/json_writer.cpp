#include "json/json_writer.h"

#include <cmath>
#include <iomanip>
#include <vector>

namespace {

// One open container during writing: the members or elements still to write.
struct OpenContainer {
    bool isObject = false;
    bool first = true;
    json_node::Members::const_iterator member, memberEnd;
    json_node::Elements::const_iterator element, elementEnd;
};

void Open(std::ostream& out, const JSONObject& object, std::vector<OpenContainer>& open) {
    out << '{';
    OpenContainer container;
    container.isObject = true;
    container.member = object.begin();
    container.memberEnd = object.end();
    open.push_back(container);
}

void Open(std::ostream& out, const JSONArray& array, std::vector<OpenContainer>& open) {
    out << '[';
    OpenContainer container;
    container.element = array.begin();
    container.elementEnd = array.end();
    open.push_back(container);
}

// Writes a scalar, or opens a container whose contents the caller's loop writes.
void Start(std::ostream& out, const JSONValue& value, std::vector<OpenContainer>& open) {
    switch (value.kind) {
        case JSONKind::Integer:
            out << value.integer;
            break;
        case JSONKind::Real:
            out << std::fixed << std::setprecision(8);
            // No JSON text stands for infinity or NaN; null keeps the output parseable.
            if (std::isfinite(value.real)) {
                out << value.real;
            } else {
                out << "null";
            }
            break;
        case JSONKind::Bool:
            out << (value.boolean ? "true" : "false");
            break;
        case JSONKind::String:
            out << '"' << value.string.str() << '"';
            break;
        case JSONKind::Object:
            Open(out, value.object, open);
            break;
        case JSONKind::Array:
            Open(out, value.array, open);
            break;
        case JSONKind::Null:
            out << "null";
            break;
    }
}

// Writes the open containers to their ends. An explicit stack rather than recursion, so that
// the depth of a tree is limited by memory, not by the thread's stack.
void Finish(std::ostream& out, std::vector<OpenContainer>& open) {
    while (!open.empty()) {
        OpenContainer& top = open.back();
        const JSONValue* next = nullptr;
        if (top.isObject) {
            if (top.member == top.memberEnd) {
                out << '}';
                open.pop_back();
                continue;
            }
            if (!top.first) out << ',';
            out << '"' << top.member->first << "\": ";
            next = &top.member->second;
            ++top.member;
        } else {
            if (top.element == top.elementEnd) {
                out << ']';
                open.pop_back();
                continue;
            }
            if (!top.first) out << ',';
            next = &*top.element;
            ++top.element;
        }
        top.first = false;
        Start(out, *next, open);  // may add to open; top is not used after this
    }
}

}  // namespace

void WriteJSON(std::ostream& out, const JSONValue& value) {
    std::vector<OpenContainer> open;
    Start(out, value, open);
    Finish(out, open);
}

void WriteJSON(std::ostream& out, const JSONObject& object) {
    std::vector<OpenContainer> open;
    Open(out, object, open);
    Finish(out, open);
}
