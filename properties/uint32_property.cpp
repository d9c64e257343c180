/*
 * Keeps the number in an atomic, so reads and writes take no lock. Every text entry point goes
 * through ParseUnsigned32, which throws before anything is stored.
 */
#include "properties/uint32_property.h"

#include <utility>

#include "properties/unsigned_text.h"

UInt32Property::UInt32Property(uint32_t value, std::string guid, std::string name,
                               std::string groupGuid, std::string groupName)
    : Property(std::move(guid), std::move(name), std::move(groupGuid), std::move(groupName)),
      value_(value) {}

// The text is parsed before delegating, so a bad text throws before any part of the object is
// built.
UInt32Property::UInt32Property(const std::string& text, std::string guid, std::string name,
                               std::string groupGuid, std::string groupName)
    : UInt32Property(ParseUnsigned32(text), std::move(guid), std::move(name), std::move(groupGuid),
                     std::move(groupName)) {}

std::string UInt32Property::ToString() const {
    return std::to_string(value_.load());
}

void UInt32Property::FromString(const std::string& text) {
    SetValue(ParseUnsigned32(text));
}

void UInt32Property::FromStringQuietly(const std::string& text) {
    value_.store(ParseUnsigned32(text));
}

void UInt32Property::SetValue(uint32_t value) {
    // exchange stores the new value and returns the old one in one step. When two threads write
    // the same new value, only the one that saw the old value notifies.
    if (value_.exchange(value) == value) return;
    Notify();
}
