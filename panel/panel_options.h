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

// The options of the table vorel-host and the panel share (ParseHostOptions for the panel):
// the connection, plugin, journal and scenario options and --screenshot; vorel-host's outputs
// are refused in one line each.
Result<CommandLineRequest> ParsePanelOptions(const std::vector<std::string>& arguments,
                                             PanelOptions* options);

std::string PanelUsage();
// "vorel-panel 0.1"
std::string PanelVersion();
