#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "scenario/property_lookup.h"

class HostSession;
class PICLServerAgent;
class Property;
class ReconnectLoop;

// The printer's side of a scenario: a second connection to the session's printer server,
// beside the host's own, through which steps set printer properties and see what the printer
// holds. It comes back by itself when the server goes away, and the session's stop ends it.
// Built on a started session, and shut down before the session is.
class PrinterControl {
  public:
    explicit PrinterControl(HostSession& session);
    PrinterControl(const PrinterControl&) = delete;
    PrinterControl& operator=(const PrinterControl&) = delete;
    ~PrinterControl();

    // Connects within the session's connect time-out and subscribes to the printer's
    // components; a server not reached by then is tried again in the background.
    void Start();
    void Shutdown();

    HostSession& Session() { return session_; }
    // Waits at most timeout ms for the connection to be up.
    bool WaitConnected(uint32_t timeout);
    // The printer's properties as this connection knows them.
    std::vector<PropertyCandidate> PrinterProperties();
    // One of them as the printer holds it, or null.
    std::shared_ptr<Property> PrinterView(const std::string& component,
                                          const std::string& groupGuid,
                                          const std::string& propertyGuid);
    // Asks the printer to take a value; false when the request could not be sent.
    bool Set(const std::string& component, const std::string& groupGuid,
             const std::string& propertyGuid, const std::string& value);
    // Waits at most timeout ms until the printer has handled every request this connection
    // sent before, such as a Set of the property: the server handles a connection's messages
    // in order, so the answer to a request about the property sent now comes after them. False
    // when no answer came.
    bool WaitHandled(const std::string& component, const std::string& groupGuid,
                     const std::string& propertyGuid, uint32_t timeout);
    // Restarts the session's simulator (with another model when one is named), then waits
    // until both the host's connection and this one have come back and caught up.
    Status RestartPrinter(const std::string& model);

  private:
    HostSession& session_;
    std::shared_ptr<PICLServerAgent> agent_;
    std::unique_ptr<ReconnectLoop> loop_;
    bool shutDown_ = false;
};
