#pragma once

#include <string>
#include <vector>

#include "session/host_options.h"

// What vorel-panel was asked to do: the host program's connection, plugin and scenario options,
// and where to save the window at the end.
struct PanelOptions {
    HostOptions host;
    std::string screenshot;  // --screenshot FILE.png: save the window and exit
};

// The host program's options (ParseHostOptions) less those it has no use for, which are refused:
// the text outputs (--json, --list-errors, --list-properties), the service (--watch) and the
// MQTT bridge's (--mqtt and the rest of --mqtt-*, --printer-id); plus --screenshot.
OptionsOutcome ParsePanelOptions(const std::vector<std::string>& arguments, PanelOptions* options,
                                 std::string* problem);

std::string PanelUsage();
// "vorel-panel 0.1"
std::string PanelVersion();
