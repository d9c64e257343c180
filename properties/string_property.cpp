/*
 * Guards the text with valueLock_ for every read and write, and calls Notify only after that lock
 * is released. The setters compare and assign in one locked step, while FromStringQuietly assigns
 * without comparing.
 */
#include "properties/string_property.h"

#include <mutex>
#include <utility>

StringProperty::StringProperty(std::string value, std::string guid, std::string name,
                               std::string groupGuid, std::string groupName)
    : Property(std::move(guid), std::move(name), std::move(groupGuid), std::move(groupName)),
      value_(std::move(value)) {}

std::string StringProperty::ToString() const {
    return GetValue();
}

std::string StringProperty::GetValue() const {
    std::lock_guard<VorelMutex> guard(valueLock_);
    return value_;
}

void StringProperty::FromStringQuietly(const std::string& text) {
    std::lock_guard<VorelMutex> guard(valueLock_);
    value_ = text;
}

void StringProperty::SetValueUnless(const std::string& keep, std::string value) {
    {
        std::lock_guard<VorelMutex> guard(valueLock_);
        // Example: keep "Idle", current "Idle", value "Busy" returns unchanged. Current "Busy"
        // with value "Busy" returns as well, so Notify runs only on a real change.
        if (value_ == keep || value_ == value) return;
        value_ = std::move(value);
    }
    Notify();
}

void StringProperty::SetValue(std::string value) {
    {
        // Compared under the lock too: a text read while another thread assigns it is garbage.
        std::lock_guard<VorelMutex> guard(valueLock_);
        if (value_ == value) return;
        value_ = std::move(value);
    }
    Notify();
}
