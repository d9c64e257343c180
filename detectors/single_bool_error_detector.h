#pragma once

#include <memory>
#include <string>

#include "detectors/error_detector.h"
#include "picl/external_app_property.h"
#include "properties/bool_property.h"

class PICLServerAgent;

// Raises its error exactly while one boolean property of a component (usually the printer) is
// true. The base of the detectors whose condition is a few printer booleans: they override
// IsErrorActive() and keep the default Update().
class SingleBoolErrorDetector : public ErrorDetector {
  public:
    using BoolInput = ExternalAppProperty<BoolProperty, bool>;

    SingleBoolErrorDetector() = default;

    // "Active" while IsErrorActive() holds, "Inactive" otherwise.
    void Update() override;
    ~SingleBoolErrorDetector() override;
    // The watched value is true.
    virtual bool IsErrorActive();

    static std::shared_ptr<ErrorDetector> Create(std::shared_ptr<PICLServerAgent> agent,
                                                 std::shared_ptr<PropertyTable> table,
                                                 std::string errorGuid, std::string errorName,
                                                 std::string propertyGuid, std::string propertyName,
                                                 std::string groupGuid, std::string groupName,
                                                 std::string componentGuid);

  protected:
    // Steps shared with the door detector: set up the error, then bind the watched property
    // (full constructor, false) and register the update callback on it.
    static PropertyCallback Wire(const std::shared_ptr<SingleBoolErrorDetector>& detector,
                                 const std::shared_ptr<PICLServerAgent>& agent,
                                 const std::shared_ptr<PropertyTable>& table,
                                 const std::string& errorGuid, const std::string& errorName,
                                 const std::string& propertyGuid, const std::string& propertyName,
                                 const std::string& groupGuid, const std::string& groupName,
                                 const std::string& componentGuid);

    std::shared_ptr<BoolInput> watched;
};
