#pragma once

#include <string>
#include <vector>

#include "base/option_table.h"
#include "base/result.h"

// What printer-simulator was asked to do.
struct SimulatorOptions {
    std::string model;       // --model FILE; empty: the installed layout's
    std::string socketPath;  // --socket PATH
    std::string tcpAddress;  // --tcp ADDRESS:PORT, checked (kPrinterServerListen)
    std::string script;      // --script FILE
    bool exitAfterScript = false;
};

// Reads the simulator's options by its table (base/option_table.h says how); a problem is one
// line.
Result<CommandLineRequest> ParseSimulatorOptions(const std::vector<std::string>& arguments,
                                                 SimulatorOptions* options);

// --help, from the same table.
std::string SimulatorUsage();
