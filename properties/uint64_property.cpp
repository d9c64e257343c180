/*
 * Keeps the number in an atomic, and its text entry points parse with ParseUnsigned64, which
 * throws before anything is stored.
 */
#include "properties/uint64_property.h"

#include <utility>

#include "properties/unsigned_text.h"

UInt64Property::UInt64Property(uint64_t value, std::string guid, std::string name,
                               std::string groupGuid, std::string groupName)
    : Property(std::move(guid), std::move(name), std::move(groupGuid), std::move(groupName)),
      value_(value) {}

std::string UInt64Property::ToString() const {
    return std::to_string(value_.load());
}

void UInt64Property::FromString(const std::string& text) {
    SetValue(ParseUnsigned64(text));
}

void UInt64Property::FromStringQuietly(const std::string& text) {
    value_.store(ParseUnsigned64(text));
}

void UInt64Property::SetValue(uint64_t value) {
    // Example: 7 replaced by 7 returns quietly, while 7 replaced by 8 stores 8 and notifies once.
    if (value_.exchange(value) == value) return;
    Notify();
}
