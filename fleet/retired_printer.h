#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/result.h"
#include "fleet/mqtt_bridge.h"

// What a retired printer leaves on the broker, to be removed with an empty retained payload on
// each topic: its status, printer link and summary; the record and the answer topic of each of
// the 24 errors of the reference (the plugin is not loaded, and a retained answer someone left
// would stay too); the printer-level answer topic; and, with a discovery prefix, the hub's
// device configs, so that the hub drops the device with its entities.
struct RetiredPrinterTopics {
    std::vector<std::string> host;       // status, printer link and summary
    std::vector<std::string> records;    // the error records
    std::vector<std::string> answers;    // the answer topics
    std::vector<std::string> discovery;  // the hub's configs; empty without a discovery prefix

    std::vector<std::string> All() const;
};

RetiredPrinterTopics TopicsOfRetiredPrinter(const MqttBridge::Settings& settings);

// Connects to the broker (trying for at most limit), publishes an empty retained payload with
// QoS 1 on every topic of TopicsOfRetiredPrinter, waits until the broker has taken each, and
// disconnects. Fails (one line) when the broker was not reached or did not take them in time.
// Unless force, it first looks for the printer's retained status: without one nothing is removed
// and it fails naming the nearest ids that have one, with *unknown set.
// Its client id is not the host's, so a host still running is not thrown off; such a host would
// publish its topics again at its next connection.
Status ForgetRetiredPrinter(const MqttBridge::Settings& settings, std::chrono::milliseconds limit,
                            bool force, bool* unknown);
