#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "picl/picl_server_agent.h"

// One request to set a printer property, as the plugin made it.
struct SetRequestRecord {
    std::string component;
    std::string groupGuid;
    std::string propertyGuid;
    std::string value;  // the text asked for, unescaped
    bool sent = false;  // whether the message went out
};

// The host's printer client, which also keeps every set request that goes through it, so
// that the host program can show what the plugin asked of the printer and check it. A service
// that checks nothing keeps none: it would grow with every request for as long as it runs.
class RecordingPICLServerAgent : public PICLServerAgent {
  public:
    using Listener = std::function<void(const SetRequestRecord&)>;

    // Whether SetRequests keeps what goes through (it does unless told otherwise); set before
    // the plugin runs.
    void KeepRequests(bool keep);

    // Called on the requesting thread after each request; set before the plugin runs.
    void SetRequestListener(Listener listener);
    bool SetProperty(const std::string& component, const std::string& groupGuid,
                     const std::string& propertyGuid, const std::string& escapedValue) override;
    std::vector<SetRequestRecord> SetRequests() const;

  private:
    mutable std::mutex lock_;
    std::vector<SetRequestRecord> requests_;  // guarded by lock_
    Listener listener_;                       // guarded by lock_
    bool keep_ = true;                        // guarded by lock_
};
