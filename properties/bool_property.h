#pragma once

#include <atomic>
#include <string>

#include "properties/property.h"

// A boolean written "True" or "False". A text means false exactly when it is "false" in any
// letter case; every other text, the empty one included, means true.
class BoolProperty : public Property {
  public:
    BoolProperty(bool value, std::string guid, std::string name, std::string groupGuid,
                 std::string groupName);
    BoolProperty(const std::string& text, std::string guid, std::string name, std::string groupGuid,
                 std::string groupName);

    std::string ToString() const override;
    void FromString(const std::string& text) override;
    void FromStringQuietly(const std::string& text) override;
    std::string GetValueString() const override { return ToString(); }

    virtual void SetValue(bool value);
    virtual void SetValueQuietly(bool value);
    virtual bool GetValue() const;

    static bool Parse(const std::string& text);

  private:
    // Atomic because printer updates and host writes reach one property from different threads.
    std::atomic<bool> value_;
};
