#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "properties/property.h"

// An unsigned 32-bit value written in plain decimal; texts parse as ParseUnsigned32 says.
class UInt32Property : public Property {
  public:
    UInt32Property(uint32_t value, std::string guid, std::string name, std::string groupGuid,
                   std::string groupName);
    // Throws as FromString does for a text that does not parse.
    UInt32Property(const std::string& text, std::string guid, std::string name,
                   std::string groupGuid, std::string groupName);

    std::string ToString() const override;
    void FromString(const std::string& text) override;
    void FromStringQuietly(const std::string& text) override;
    std::string GetValueString() const override { return ToString(); }

    virtual void SetValue(uint32_t value);
    uint32_t GetValue() const { return value_.load(); }

  private:
    // Atomic because printer updates and host reads reach one property from different threads.
    std::atomic<uint32_t> value_;
};
