/*
 * Defines a boolean property kept in an atomic and read and written as text. SetValue notifies
 * only when the value changes, while the Quietly variants store without notifying.
 */
#include "properties/bool_property.h"

#include <cctype>
#include <utility>

BoolProperty::BoolProperty(bool value, std::string guid, std::string name, std::string groupGuid,
                           std::string groupName)
    : Property(std::move(guid), std::move(name), std::move(groupGuid), std::move(groupName)),
      value_(value) {}

BoolProperty::BoolProperty(const std::string& text, std::string guid, std::string name,
                           std::string groupGuid, std::string groupName)
    : BoolProperty(Parse(text), std::move(guid), std::move(name), std::move(groupGuid),
                   std::move(groupName)) {}

// Only a five-letter, case-insensitive "false" gives false. Anything else, such as "0", "No" or
// "false " with a trailing space, gives true.
bool BoolProperty::Parse(const std::string& text) {
    static const char kFalse[] = "false";
    if (text.size() != 5) return true;
    for (size_t i = 0; i < 5; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != kFalse[i]) return true;
    }
    return false;
}

// Writes "True" or "False", which Parse reads back to the same value.
std::string BoolProperty::ToString() const {
    return value_.load() ? "True" : "False";
}

void BoolProperty::FromString(const std::string& text) {
    SetValue(Parse(text));
}

void BoolProperty::FromStringQuietly(const std::string& text) {
    SetValueQuietly(Parse(text));
}

void BoolProperty::SetValue(bool value) {
    // The exchange stores the value and returns the old one in a single atomic step. If two calls
    // race to set the same new value, only one sees a change and notifies.
    if (value_.exchange(value) == value) return;
    Notify();
}

void BoolProperty::SetValueQuietly(bool value) {
    // No notification is sent, so listeners miss this change until a later SetValue.
    value_.store(value);
}

bool BoolProperty::GetValue() const {
    return value_.load();
}
