#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/host_port.h"
#include "base/option_table.h"
#include "base/result.h"
#include "fleet/mqtt_protocol.h"
#include "journal/history_time.h"
#include "journal/journal_limits.h"

// What vorel-panel shows once its scenario has played (--show): the errors as they stand, the
// history view, or one card shown whole.
struct PanelView {
    enum class Kind { Errors, History, Card };
    Kind kind = Kind::Errors;
    // The card's number from 1: the faults from the top down, then the reminders.
    uint32_t card = 0;
};

// What the host program was asked to do. Without a server address it starts the printer
// simulator itself.
struct HostOptions {
    std::string socketPath;  // --socket PATH
    std::string tcpHost;     // --tcp HOST:PORT (kPrinterServerAddress)
    uint16_t tcpPort = 0;
    std::string simulator;           // --simulator PATH (default: next to vorel-host)
    std::string model;               // --model FILE (default: the shipped model)
    std::string plugin;              // --plugin FILE (default: ../plugins/ next to the program)
    std::string scenario;            // --scenario FILE; empty: steps from standard input
    std::string stateFile;           // --state-file FILE
    bool json = false;               // --json
    bool verbose = false;            // --verbose
    bool listErrors = false;         // --list-errors: the plugin's errors and their answers
    bool listProperties = false;     // --list-properties: what the printer reports
    bool watch = false;              // --watch: show changes until stopped (a service)
    uint32_t replyTimeout = 3000;    // --reply-timeout MS
    uint32_t expectTimeout = 2000;   // --timeout MS
    uint32_t connectTimeout = 5000;  // --connect-timeout MS
    bool help = false;
    bool version = false;
    // The MQTT bridge (docs/fleet.md), on with --mqtt.
    // --mqtt HOST[:PORT][,HOST[:PORT]...] (kBrokerAddress); a port not given is 1883, or 8883
    // with TLS.
    std::vector<HostPort> mqttBrokers;
    MqttProtocol mqttProtocol = MqttProtocol::Auto;  // --mqtt-protocol 5|3.1.1|auto
    std::string printerId;                           // --printer-id ID (default: the host name)
    std::string mqttPrefix = "printers";             // --mqtt-prefix PREFIX
    std::string mqttCredentials;                     // --mqtt-credentials FILE
    std::string mqttCaFile;                          // --mqtt-cafile FILE: TLS
    std::string mqttCertFile;                        // --mqtt-certfile FILE: client certificate
    std::string mqttKeyFile;                         // --mqtt-keyfile FILE: its key
    std::string discoveryPrefix;  // --homeassistant [PREFIX]: the hub's discovery; empty: off
    bool forget = false;          // --forget: remove a retired printer's topics and exit
    bool forceForget = false;     // --force: also when no printer is known under the id
    // The alarm journal (docs/journal.md).
    std::string journal;               // --journal FILE
    JournalLimits journalLimits;       // --journal-keep AGE[,SIZE]
    bool history = false;              // --history: print the journal's occurrences and exit
    bool csv = false;                  // --csv
    bool summary = false;              // --summary
    std::optional<JournalTime> since;  // --since TIME
    std::optional<JournalTime> until;  // --until TIME
    std::string errorFilter;           // --error NAME, as the error's GUID
    // Prometheus's figures (docs/metrics.md), in watch mode.
    std::optional<HostPort> metrics;  // --metrics ADDRESS:PORT (kMetricsListen)
    std::string metricsTextfile;      // --metrics-textfile FILE
    // The SNMP subagent (docs/snmp.md), in watch mode: the master agent's AgentX socket, a path
    // or tcp:HOST:PORT; empty: off.
    std::string snmpAgentx;  // --snmp-agentx [SOCKET]
    // vorel-panel's.
    std::string screenshot;  // --screenshot FILE.png: save the window and exit
    PanelView show;          // --show history|card:N

    // In front of the problems the session reports, so that each program speaks as itself.
    std::string program = "vorel-host";

    bool HasServer() const { return !socketPath.empty() || !tcpHost.empty(); }
    bool HasMqtt() const { return !mqttBrokers.empty(); }
};

// The programs that read these options; each option says which of them take it, and the other
// refuses it in one line ("--json is an option of vorel-host; the panel shows a window").
enum class HostProgram : unsigned { Host = 1, Panel = 2 };

// Reads the options of program by the one table of both (base/option_table.h says how): what
// the program is asked to do, with *options filled. Fails (one line) for an unknown option
// (with the nearest known ones), an option given twice, a missing or malformed value, an option
// of the other program, or options that contradict each other or the mode (--watch, --history,
// --forget, --list-*).
Result<CommandLineRequest> ParseHostOptions(const std::vector<std::string>& arguments,
                                            HostOptions* options,
                                            HostProgram program = HostProgram::Host);

// The option lines of program's --help, from the same table.
std::string HostOptionHelp(HostProgram program);

// The exit codes of the host program, in every mode.
constexpr int kExitPassed = 0;      // every step ran and every expectation held
constexpr int kExitStepFailed = 1;  // a step or an expectation failed
constexpr int kExitBadInput = 2;    // bad usage or input: options, files, scenario lines, names
constexpr int kExitFailure = 3;     // the printer, the plugin or the output failed
