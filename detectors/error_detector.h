#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "detectors/printer_error.h"
#include "properties/property.h"
#include "properties/property_table.h"

// A detector watches a few properties and, on each change, re-evaluates its condition and sets
// its error. Owned by std::shared_ptr<ErrorDetector>; every callback holds it only weakly.
class ErrorDetector {
  public:
    ErrorDetector() = default;
    ErrorDetector(const ErrorDetector&) = delete;
    ErrorDetector& operator=(const ErrorDetector&) = delete;

    // Re-evaluates the condition and sets the error accordingly.
    virtual void Update() = 0;
    virtual ~ErrorDetector();

    std::shared_ptr<PrinterError> error;

  protected:
    // Creates and publishes the detector's error, re-evaluates the detector whenever the host
    // writes "Reactivate" (with or without parameters) into the state, and returns the update
    // callback that the factory registers on each watched property.
    static PropertyCallback SetUpPrinterError(const std::shared_ptr<ErrorDetector>& detector,
                                              const std::shared_ptr<PropertyTable>& table,
                                              const std::string& guid, const std::string& name);

    // Serializes evaluations: printer updates and the host's writes arrive on different
    // threads, and a late write of an outdated result must not overwrite a newer one. Recursive
    // because writing the state may re-enter the detector on the same thread.
    std::recursive_mutex evaluationLock;
};
