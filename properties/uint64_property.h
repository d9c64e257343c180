#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "properties/property.h"

// An unsigned 64-bit value written in plain decimal; texts parse as ParseUnsigned64 says.
class UInt64Property : public Property {
  public:
    UInt64Property(uint64_t value, std::string guid, std::string name, std::string groupGuid,
                   std::string groupName);

    std::string ToString() const override;
    void FromString(const std::string& text) override;
    void FromStringQuietly(const std::string& text) override;
    std::string GetValueString() const override { return ToString(); }

    void SetValue(uint64_t value);
    uint64_t GetValue() const { return value_.load(); }

  private:
    // Atomic because printer updates and host reads reach one property from different threads.
    std::atomic<uint64_t> value_;
};
