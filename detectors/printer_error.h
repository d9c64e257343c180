#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "properties/property.h"
#include "properties/property_table.h"
#include "properties/string_property.h"

// One error the system can raise: a published state property (group "Printer Error") that the
// host shows and writes back into, plus an optional handler for the user's answer. Always owned
// by a std::shared_ptr; the state property's callbacks hold it only weakly.
class PrinterError {
  public:
    using ResponseHandler = std::function<void(const std::string&)>;

    explicit PrinterError(std::shared_ptr<StringProperty> state);
    PrinterError(const PrinterError&) = delete;
    PrinterError& operator=(const PrinterError&) = delete;
    virtual ~PrinterError();

    // Replaces the handler that user responses written into the state reach.
    virtual void SetResponseHandler(ResponseHandler handler);

    // A new error in state "Inactive", wired for response dispatch and added to the table
    // (which may be empty: the error then is not published).
    static std::shared_ptr<PrinterError> Create(const std::shared_ptr<PropertyTable>& table,
                                                const std::string& guid, const std::string& name);

    // "Active", unless the host's "Reactivate" stands in the state: that is left in place.
    void Activate();
    // The same, with each parameter appended after a "|".
    void Activate(const std::vector<std::string>& parameters);
    // "Inactive", whatever the state holds.
    void Deactivate();

    std::shared_ptr<StringProperty> GetStateProperty() const { return state_; }
    void AddStateCallback(PropertyCallback callback);

  private:
    // Hands a user's answer (the state's first field) to the response handler.
    void DispatchResponse(const std::string& response);

    const std::shared_ptr<StringProperty> state_;
    // Set by the detector's factory while the host may already write the state.
    std::mutex handlerLock_;
    ResponseHandler responseHandler_;  // guarded by handlerLock_
};
