#pragma once

#include <memory>
#include <string>

#include "detectors/error_detector.h"

// A detector whose error expects an answer of the user: every user response written into the
// state reaches HandleResponse; state words never do.
class ErrorDetectorWithResponse : public ErrorDetector {
  public:
    // OnResponse(response) for a user response; false, without calling it, for a state word.
    virtual bool HandleResponse(const std::string& response);
    virtual bool OnResponse(const std::string& response) = 0;

  protected:
    // SetUpPrinterError, and routes the error's user responses to HandleResponse while the
    // detector lives.
    static PropertyCallback SetUpPrinterErrorWithResponse(
        const std::shared_ptr<ErrorDetectorWithResponse>& detector,
        const std::shared_ptr<PropertyTable>& table, const std::string& guid,
        const std::string& name);
};
