#pragma once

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

  private:
    mutable VorelMutex valueLock_;
    std::string value_;  // guarded by valueLock_
};
