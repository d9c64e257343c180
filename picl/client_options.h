#pragma once

#include <cstdint>
#include <string>

// Options of this application as a client of other components. One record per process,
// created on first use; nothing in the system changes it (a test may, before it builds
// anything that reads it).
struct ClientOptionsRecord {
    std::string firstText;
    // This application's own component GUID: properties of that component are looked up in the
    // manager's table instead of the agent's.
    std::string ownComponentGuid;
    std::string thirdText;
    // Milliseconds to wait for a component's answer to a property request.
    uint32_t replyTimeout = 3000;
};

ClientOptionsRecord& ClientOptions();
