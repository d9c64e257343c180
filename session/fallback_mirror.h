#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/log.h"

class PICLServerAgent;
class Property;
class PropertyTable;

// The fallbacks the plugin published in table: properties whose GUID is a component GUID, "-"
// and a property GUID.
std::vector<std::shared_ptr<Property>> PublishedFallbacks(PropertyTable& table);

// The plugin's fallbacks for printer properties its Init did not get: the printer lacked them,
// answered after the plugin stopped waiting, or went away during Init. Once the host's printer
// client knows such a property (a late answer, a restarted printer that has it), the fallback
// takes the printer's value and follows it: the first real value replaces the default, and the
// detectors, which stay bound to the fallback, see it as a change and clear what the default
// raised. Nothing is copied the other way.
class FallbackMirror {
  public:
    // table (the host's, where the fallbacks are) and agent (the host's printer client) must
    // outlive Stop; log is told of each fallback that starts to follow the printer.
    FallbackMirror(PropertyTable& table, PICLServerAgent& agent, Log log);
    FallbackMirror(const FallbackMirror&) = delete;
    FallbackMirror& operator=(const FallbackMirror&) = delete;
    ~FallbackMirror();

    // Follows every fallback whose printer property the agent knows now, and from then on each
    // one it comes to know. After Init.
    void Start();
    // Nothing is copied once it returns.
    void Stop();

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};
