#pragma once

#include <mutex>
#include <string>

#include "properties/property.h"
#include "sync/vorel_mutex.h"

// A text taken and written unchanged. Its value has a lock of its own because the host and the
// system both write state properties; callbacks never run while it is held.
class StringProperty : public Property {
  public:
    StringProperty(std::string value, std::string guid, std::string name, std::string groupGuid,
                   std::string groupName);

    std::string ToString() const override;
    void FromString(const std::string& text) override { SetValue(text); }
    void FromStringQuietly(const std::string& text) override;
    std::string GetValueString() const override { return ToString(); }

    virtual void SetValue(std::string value);
    virtual std::string GetValue() const;

    // Calls read with the value under the value's lock, without copying it; what read returns
    // is returned. read must not touch this property. For callbacks that look at every change.
    template <typename Read>
    auto ReadValue(Read&& read) const {
        std::lock_guard<VorelMutex> guard(valueLock_);
        return read(static_cast<const std::string&>(value_));
    }
    // Sets value unless the current value is exactly keep, looked at and changed in one step,
    // so that a write between the look and the change is never overwritten. Notifies when the
    // value changed.
    void SetValueUnless(const std::string& keep, std::string value);

  private:
    mutable VorelMutex valueLock_;
    std::string value_;  // guarded by valueLock_
};
