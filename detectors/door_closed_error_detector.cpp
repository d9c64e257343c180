#include "detectors/door_closed_error_detector.h"

#include "errors/state_vocabulary.h"

namespace {
const char kPrintheadOpenGuid[] = "33A0B25B-1660-4F29-9AF3-40B70CE291B2";
}

DoorClosedErrorDetector::~DoorClosedErrorDetector() = default;

bool DoorClosedErrorDetector::IsErrorActive() {
    return watched && watched->GetValue() && !(headOpen_ && headOpen_->GetValue());
}

std::shared_ptr<ErrorDetector> DoorClosedErrorDetector::Create(
    std::shared_ptr<PICLServerAgent> agent, std::shared_ptr<PropertyTable> table,
    std::string errorGuid, std::string errorName, std::string propertyGuid,
    std::string propertyName, std::string groupGuid, std::string groupName,
    std::string componentGuid) {
    auto detector = std::make_shared<DoorClosedErrorDetector>();
    // Bound before Wire subscribes: an update runs on the receiving thread at once, and must
    // not read an input that is still being bound.
    detector->headOpen_ = std::make_shared<BoolInput>(agent, table, kPrinterComponentGuid,
                                                      kPrintheadOpenGuid, kGroupErrorGuid);
    PropertyCallback update = Wire(detector, agent, table, errorGuid, errorName, propertyGuid,
                                   propertyName, groupGuid, groupName, componentGuid);
    detector->headOpen_->Subscribe(update);
    return detector;
}
