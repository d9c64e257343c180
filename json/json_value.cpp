#include "json/json_value.h"

#include <tuple>
#include <utility>

JSONValue& JSONObject::operator[](const std::string& name) {
    return members_[name];
}

bool JSONObject::Find(const std::string& name, const JSONValue** member) const {
    auto it = members_.find(name);
    if (it == members_.end()) return false;
    if (member) *member = &it->second;
    return true;
}

JSONValue* JSONObject::Find(const std::string& name) {
    auto it = members_.find(name);
    return it == members_.end() ? nullptr : &it->second;
}

bool JSONObject::Insert(const std::string& name, JSONValue value) {
    return members_.try_emplace(name, std::move(value)).second;
}

void JSONArray::Append(const JSONValue& value) {
    elements_.push_back(value);
}

void JSONArray::Append(JSONValue&& value) {
    elements_.push_back(std::move(value));
}

JSONValue::JSONValue() = default;
JSONValue::JSONValue(int64_t value) : integer(value), kind(JSONKind::Integer) {}
JSONValue::JSONValue(double value) : real(value), kind(JSONKind::Real) {}
JSONValue::JSONValue(bool value) : boolean(value), kind(JSONKind::Bool) {}
JSONValue::JSONValue(const std::string& value) : string(value), kind(JSONKind::String) {}
JSONValue::JSONValue(std::string&& value) : string(std::move(value)), kind(JSONKind::String) {}
JSONValue::JSONValue(const char* value) : string(value), kind(JSONKind::String) {}
JSONValue::JSONValue(const JSONObject& value) : object(value), kind(JSONKind::Object) {}
JSONValue::JSONValue(JSONObject&& value) : object(std::move(value)), kind(JSONKind::Object) {}
JSONValue::JSONValue(JSONArray&& value) : array(std::move(value)), kind(JSONKind::Array) {}

JSONValue::JSONValue(const JSONValue& other) {
    // Copies the active alternative; containers are filled from a work list rather than by
    // recursion, so the depth of a tree is limited by memory, not by the stack. Destinations
    // stay put: each array is reserved to its final size first and map nodes never move.
    std::vector<std::pair<JSONValue*, const JSONValue*>> pending;
    JSONValue* to = this;
    const JSONValue* from = &other;
    for (;;) {
        to->kind = from->kind;
        switch (from->kind) {
            case JSONKind::Integer:
                to->integer = from->integer;
                break;
            case JSONKind::Real:
                to->real = from->real;
                break;
            case JSONKind::Bool:
                to->boolean = from->boolean;
                break;
            case JSONKind::String:
                to->string = from->string;
                break;
            case JSONKind::Object: {
                auto& members = to->object.members_;
                for (const auto& member : from->object.members_) {
                    auto it = members.emplace_hint(members.end(), std::piecewise_construct,
                                                   std::forward_as_tuple(member.first),
                                                   std::forward_as_tuple());
                    pending.emplace_back(&it->second, &member.second);
                }
                break;
            }
            case JSONKind::Array: {
                auto& elements = to->array.elements_;
                elements.reserve(from->array.elements_.size());
                for (const auto& element : from->array.elements_) {
                    elements.emplace_back();
                    pending.emplace_back(&elements.back(), &element);
                }
                break;
            }
            case JSONKind::Null:
                break;
        }
        if (pending.empty()) return;
        std::tie(to, from) = pending.back();
        pending.pop_back();
    }
}

JSONValue::JSONValue(JSONValue&& other) noexcept : kind(other.kind) {
    switch (other.kind) {
        case JSONKind::Integer:
            integer = other.integer;
            break;
        case JSONKind::Real:
            real = other.real;
            break;
        case JSONKind::Bool:
            boolean = other.boolean;
            break;
        case JSONKind::String:
            string = std::move(other.string);
            break;
        case JSONKind::Object:
            object = std::move(other.object);
            break;
        case JSONKind::Array:
            array = std::move(other.array);
            break;
        case JSONKind::Null:
            break;
    }
}

JSONValue& JSONValue::operator=(const JSONValue& other) {
    if (this != &other) {
        JSONValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

JSONValue& JSONValue::operator=(JSONValue&& other) noexcept {
    if (this == &other) return *this;
    const JSONKind newKind = other.kind;
    switch (newKind) {
        case JSONKind::Integer:
            integer = other.integer;
            break;
        case JSONKind::Real:
            real = other.real;
            break;
        case JSONKind::Bool:
            boolean = other.boolean;
            break;
        case JSONKind::String:
            string = std::move(other.string);
            break;
        case JSONKind::Object: {
            // Taken out first: other may live inside the object being replaced.
            JSONObject taken(std::move(other.object));
            object = std::move(taken);
            break;
        }
        case JSONKind::Array: {
            JSONArray taken(std::move(other.array));
            array = std::move(taken);
            break;
        }
        case JSONKind::Null:
            break;
    }
    kind = newKind;
    return *this;
}

JSONValue::~JSONValue() {
    if (array.elements_.empty() && object.members_.empty()) return;
    // Takes the tree apart level by level: the children's containers are moved into these lists
    // before the children are destroyed, so no destructor recurses more than one level. Every
    // alternative is emptied, meaningful or not.
    std::vector<std::vector<JSONValue>> arrays;
    std::vector<std::map<std::string, JSONValue>> objects;
    auto detach = [&arrays, &objects](JSONValue& value) {
        try {
            if (!value.array.elements_.empty()) {
                arrays.emplace_back(std::move(value.array.elements_));
                value.array.elements_.clear();
            }
            if (!value.object.members_.empty()) {
                objects.emplace_back(std::move(value.object.members_));
                value.object.members_.clear();
            }
        } catch (...) {
            // Out of memory for the lists: what is left is freed by ordinary recursion.
        }
    };
    detach(*this);
    while (!arrays.empty() || !objects.empty()) {
        if (!arrays.empty()) {
            std::vector<JSONValue> elements(std::move(arrays.back()));
            arrays.pop_back();
            for (auto& element : elements) detach(element);
        } else {
            std::map<std::string, JSONValue> members(std::move(objects.back()));
            objects.pop_back();
            for (auto& member : members) detach(member.second);
        }
    }
}
