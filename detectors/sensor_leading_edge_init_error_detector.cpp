#include "detectors/sensor_leading_edge_init_error_detector.h"

#include <utility>

#include "detectors/printer_inputs.h"

SensorLeadingEdgeInitErrorDetector::SensorLeadingEdgeInitErrorDetector(
    std::shared_ptr<PropertyTable> table)
    : table_(std::move(table)) {}

SensorLeadingEdgeInitErrorDetector::~SensorLeadingEdgeInitErrorDetector() = default;

bool SensorLeadingEdgeInitErrorDetector::IsErrorActive() {
    return ValueOf(watched) && !ValueOf(jamQualifier_);
}

std::shared_ptr<ErrorDetector> SensorLeadingEdgeInitErrorDetector::Create(
    std::shared_ptr<PICLServerAgent> agent, std::shared_ptr<PropertyTable> table,
    std::string errorGuid, std::string errorName) {
    auto detector = std::make_shared<SensorLeadingEdgeInitErrorDetector>(table);
    PropertyCallback update = SetUpPrinterError(detector, table, errorGuid, errorName);
    detector->watched = BindBoolInput(false, agent, table, kInputLeadingEdgeError);
    detector->jamQualifier_ = FindBoolInput(agent, table, kInputJamQualifier);
    // Subscribed once every input is bound: an update runs on the receiving thread at once,
    // and must not read an input that is still being bound.
    detector->watched->Subscribe(update);
    return detector;
}
