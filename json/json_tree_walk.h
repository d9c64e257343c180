#pragma once

#include <vector>

#include "json/json_value.h"

// Walks a tree depth first, members in the tree's order (byte order of their names), telling a
// visitor what it meets:
//   Scalar(const JSONValue&)           a value that is no object or array
//   BeginObject(), EndObject()         around an object's members
//   Name(const std::string&, bool)     before each member's value; true for the first member
//   BeginArray(), EndArray()           around an array's elements
//   Element(bool)                      before each element; true for the first element
// An explicit stack rather than recursion, so that the depth of a tree is limited by memory,
// not by the thread's stack. Both writers render trees through it.
namespace json_walk {

// One open container: the members or elements still to visit.
struct OpenContainer {
    bool isObject = false;
    bool first = true;
    json_node::Members::const_iterator member, memberEnd;
    json_node::Elements::const_iterator element, elementEnd;
};

template <typename Visitor>
void Open(const JSONObject& object, Visitor& visitor, std::vector<OpenContainer>& open) {
    visitor.BeginObject();
    OpenContainer container;
    container.isObject = true;
    container.member = object.begin();
    container.memberEnd = object.end();
    open.push_back(container);
}

template <typename Visitor>
void Open(const JSONArray& array, Visitor& visitor, std::vector<OpenContainer>& open) {
    visitor.BeginArray();
    OpenContainer container;
    container.element = array.begin();
    container.elementEnd = array.end();
    open.push_back(container);
}

// Visits a scalar, or opens a container whose contents Finish visits.
template <typename Visitor>
void Start(const JSONValue& value, Visitor& visitor, std::vector<OpenContainer>& open) {
    switch (value.kind) {
        case JSONKind::Object:
            Open(value.object, visitor, open);
            break;
        case JSONKind::Array:
            Open(value.array, visitor, open);
            break;
        default:
            visitor.Scalar(value);
    }
}

template <typename Visitor>
void Finish(Visitor& visitor, std::vector<OpenContainer>& open) {
    while (!open.empty()) {
        OpenContainer& top = open.back();
        const JSONValue* next = nullptr;
        if (top.isObject) {
            if (top.member == top.memberEnd) {
                visitor.EndObject();
                open.pop_back();
                continue;
            }
            visitor.Name(top.member->first, top.first);
            next = &top.member->second;
            ++top.member;
        } else {
            if (top.element == top.elementEnd) {
                visitor.EndArray();
                open.pop_back();
                continue;
            }
            visitor.Element(top.first);
            next = &*top.element;
            ++top.element;
        }
        top.first = false;
        Start(*next, visitor, open);  // may add to open; top is not used after this
    }
}

}  // namespace json_walk

template <typename Visitor>
void WalkJSON(const JSONValue& value, Visitor& visitor) {
    std::vector<json_walk::OpenContainer> open;
    json_walk::Start(value, visitor, open);
    json_walk::Finish(visitor, open);
}

template <typename Visitor>
void WalkJSON(const JSONObject& object, Visitor& visitor) {
    std::vector<json_walk::OpenContainer> open;
    json_walk::Open(object, visitor, open);
    json_walk::Finish(visitor, open);
}
