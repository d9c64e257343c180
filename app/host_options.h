#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the host program was asked to do. Without a server address it starts the printer
// simulator itself.
struct HostOptions {
    std::string socketPath;  // --socket PATH
    std::string tcpHost;     // --tcp HOST:PORT
    uint16_t tcpPort = 0;
    std::string simulator;           // --simulator PATH (default: next to vorel-host)
    std::string model;               // --model FILE (default: the shipped model)
    std::string plugin;              // --plugin FILE (default: ../plugins/ next to the program)
    std::string scenario;            // --scenario FILE; empty: steps from standard input
    std::string stateFile;           // --state-file FILE
    bool json = false;               // --json
    bool verbose = false;            // --verbose
    uint32_t replyTimeout = 3000;    // --reply-timeout MS
    uint32_t expectTimeout = 2000;   // --timeout MS
    uint32_t connectTimeout = 5000;  // --connect-timeout MS
    bool help = false;

    bool HasServer() const { return !socketPath.empty() || !tcpHost.empty(); }
};

enum class OptionsOutcome { Run, Help, Bad };

// Accepts "--name VALUE" and "--name=VALUE". Bad with *problem for an unknown option, a
// missing or malformed value, or options that contradict each other.
OptionsOutcome ParseHostOptions(const std::vector<std::string>& arguments, HostOptions* options,
                                std::string* problem);

std::string HostUsage();
