/*
 * Raises one jam error from two causes and re-evaluates when the leading-edge error, the stall or
 * the print head changes. Create finds the leading-edge and qualifier inputs by identity only,
 * fully binds the stall and print-head inputs starting false, and subscribes the update last.
 */
#include "detectors/sensor_leading_edge_jam_error_detector.h"

#include <utility>

#include "detectors/printer_inputs.h"

SensorLeadingEdgeJamErrorDetector::SensorLeadingEdgeJamErrorDetector(
    std::shared_ptr<PropertyTable> table)
    : table_(std::move(table)) {}

SensorLeadingEdgeJamErrorDetector::~SensorLeadingEdgeJamErrorDetector() = default;

bool SensorLeadingEdgeJamErrorDetector::IsErrorActive() {
    // Example: leading edge true, qualifier false, stall true and head open give false || false,
    // so the error is inactive; closing the head makes the second term true and the error active.
    return (ValueOf(watched) && ValueOf(jamQualifier_)) ||
           (ValueOf(substrateStall_) && !ValueOf(printheadOpen_));
}

std::shared_ptr<ErrorDetector> SensorLeadingEdgeJamErrorDetector::Create(
    std::shared_ptr<PICLServerAgent> agent, std::shared_ptr<PropertyTable> table,
    std::string errorGuid, std::string errorName) {
    auto detector = std::make_shared<SensorLeadingEdgeJamErrorDetector>(table);
    PropertyCallback update = SetUpPrinterError(detector, table, errorGuid, errorName);
    detector->watched = FindBoolInput(agent, table, kInputLeadingEdgeError);
    detector->jamQualifier_ = FindBoolInput(agent, table, kInputJamQualifier);
    detector->substrateStall_ = BindBoolInput(false, agent, table, kInputSubstrateStall);
    detector->printheadOpen_ = BindBoolInput(false, agent, table, kInputPrintheadOpen);
    // Subscribed once every input is bound: an update runs on the receiving thread at once,
    // and must not read an input that is still being bound.
    detector->watched->Subscribe(update);
    detector->substrateStall_->Subscribe(update);
    detector->printheadOpen_->Subscribe(update);
    return detector;
}
