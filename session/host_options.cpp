#include "session/host_options.h"

#include <unistd.h>

#include <functional>
#include <map>
#include <set>

#include "fleet/mqtt_topics.h"
#include "journal/history_report.h"
#include "session/property_names.h"

namespace {

bool ParseNumber(const std::string& text, uint64_t max, uint64_t* value) {
    if (text.empty() || text.size() > 10) return false;
    uint64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + static_cast<uint64_t>(c - '0');
    }
    if (result > max) return false;
    *value = result;
    return true;
}

bool ParseMilliseconds(const std::string& name, const std::string& text, uint32_t min,
                       uint32_t* value, std::string* problem) {
    uint64_t parsed = 0;
    if (!ParseNumber(text, 3600000, &parsed) || parsed < min) {
        *problem = name + " needs milliseconds from " + std::to_string(min) +
                   " to 3600000, not \"" + text + "\"";
        return false;
    }
    *value = static_cast<uint32_t>(parsed);
    return true;
}

// HOST:PORT on a loopback address; the printer server is local to the host program.
bool ParseTcp(const std::string& text, std::string* host, uint16_t* port, std::string* problem) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) {
        *problem = "--tcp needs HOST:PORT, not \"" + text + "\"";
        return false;
    }
    std::string address = text.substr(0, colon);
    if (address.size() >= 2 && address.front() == '[' && address.back() == ']') {
        address = address.substr(1, address.size() - 2);
    }
    if (address == "localhost") address = "127.0.0.1";
    if (address != "127.0.0.1" && address != "::1") {
        *problem =
            "--tcp connects to a loopback address only (127.0.0.1, [::1], localhost), "
            "not \"" +
            text.substr(0, colon) + "\"";
        return false;
    }
    uint64_t number = 0;
    if (!ParseNumber(text.substr(colon + 1), 65535, &number) || number == 0) {
        *problem = "--tcp needs a port from 1 to 65535, not \"" + text.substr(colon + 1) + "\"";
        return false;
    }
    *host = address;
    *port = static_cast<uint16_t>(number);
    return true;
}

// HOST or HOST:PORT of the MQTT broker, which may be anywhere; [ADDRESS] for IPv6. Port 0:
// none given.
bool ParseBroker(const std::string& text, std::string* host, uint16_t* port, std::string* problem) {
    std::string address = text;
    std::string portText;
    bool hasPort = false;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string::npos || (close + 1 < text.size() && text[close + 1] != ':')) {
            *problem = "--mqtt needs HOST[:PORT] or [IPV6][:PORT], not \"" + text + "\"";
            return false;
        }
        address = text.substr(1, close - 1);
        hasPort = close + 1 < text.size();
        if (hasPort) portText = text.substr(close + 2);
    } else if (const size_t colon = text.find(':'); colon != std::string::npos) {
        if (text.find(':', colon + 1) != std::string::npos) {
            *problem = "--mqtt: an IPv6 address is written in brackets, [ADDRESS]:PORT";
            return false;
        }
        address = text.substr(0, colon);
        portText = text.substr(colon + 1);
        hasPort = true;
    }
    if (address.empty()) {
        *problem = "--mqtt needs a host name or address, not \"" + text + "\"";
        return false;
    }
    uint64_t number = 0;
    if (hasPort && (!ParseNumber(portText, 65535, &number) || number == 0)) {
        *problem = "--mqtt needs a port from 1 to 65535, not \"" + portText + "\"";
        return false;
    }
    *host = address;
    *port = static_cast<uint16_t>(number);
    return true;
}

std::string HostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return "";
    return name;
}

// --forget talks to the broker alone: nothing of the printer, the session or the journal.
bool CheckForget(const std::set<std::string>& given, std::string* problem) {
    for (const char* other :
         {"--watch", "--scenario", "--list-errors", "--list-properties", "--socket", "--tcp",
          "--simulator", "--model", "--plugin", "--state-file", "--journal", "--json", "--verbose",
          "--timeout", "--reply-timeout"}) {
        if (given.count(other) == 0) continue;
        *problem = std::string(
                       "--forget removes a printer's topics from the broker and exits; "
                       "it takes no ") +
                   other;
        return false;
    }
    return true;
}

// What --mqtt and its companions ask for, checked once all options are read.
bool CheckMqtt(HostOptions* result, const std::set<std::string>& given, std::string* problem) {
    if (!result->HasMqtt()) {
        for (const char* option :
             {"--printer-id", "--mqtt-prefix", "--mqtt-credentials", "--mqtt-cafile",
              "--mqtt-certfile", "--mqtt-keyfile", "--homeassistant", "--forget"}) {
            if (given.count(option) == 0) continue;
            *problem = std::string(option) + " applies to the MQTT bridge; give --mqtt HOST[:PORT]";
            return false;
        }
        return true;
    }
    if (result->forget) {
        if (!CheckForget(given, problem)) return false;
        // Never the host name by default: this is run from anywhere, for another machine.
        if (given.count("--printer-id") == 0) {
            *problem = "--forget needs --printer-id ID: the retired printer";
            return false;
        }
    } else if (!result->watch) {
        *problem = "--mqtt runs in watch mode: give --watch too (or --forget)";
        return false;
    }
    if (result->mqttCertFile.empty() != result->mqttKeyFile.empty()) {
        *problem = "--mqtt-certfile and --mqtt-keyfile go together";
        return false;
    }
    if (!result->mqttCertFile.empty() && result->mqttCaFile.empty()) {
        *problem = "a client certificate needs TLS: give --mqtt-cafile too";
        return false;
    }
    if (result->mqttPort == 0) result->mqttPort = result->mqttCaFile.empty() ? 1883 : 8883;
    if (result->printerId.empty()) {
        result->printerId = HostName();
        if (result->printerId.empty()) {
            *problem = "the host name is unknown; give --printer-id ID";
            return false;
        }
    }
    *problem = TopicLevelsProblem(given.count("--printer-id") ? "--printer-id" : "the host name",
                                  result->printerId, false);
    if (problem->empty()) *problem = TopicLevelsProblem("--mqtt-prefix", result->mqttPrefix, true);
    if (problem->empty() && given.count("--homeassistant") != 0) {
        *problem = TopicLevelsProblem("--homeassistant", result->discoveryPrefix, true);
    }
    return problem->empty();
}

// The journal and its reports: --history reads the journal and exits; its companions apply to
// it alone.
bool CheckJournal(const HostOptions& result, const std::set<std::string>& given,
                  std::string* problem) {
    if (given.count("--journal-keep") != 0 && result.journal.empty()) {
        *problem = "--journal-keep applies to the journal; give --journal FILE";
        return false;
    }
    if (!result.history) {
        for (const char* option : {"--csv", "--summary", "--since", "--until", "--error"}) {
            if (given.count(option) == 0) continue;
            *problem = std::string(option) + " applies to --history";
            return false;
        }
        return true;
    }
    if (result.journal.empty()) {
        *problem = "--history reads the journal: give --journal FILE";
        return false;
    }
    for (const char* other :
         {"--watch", "--scenario", "--list-errors", "--list-properties", "--mqtt", "--socket",
          "--tcp", "--simulator", "--model", "--state-file", "--journal-keep"}) {
        if (given.count(other) == 0) continue;
        *problem = std::string("--history reads the journal and exits; it takes no ") + other;
        return false;
    }
    if (result.csv && result.json) {
        *problem = "give either --csv or --json, not both";
        return false;
    }
    return true;
}

}  // namespace

OptionsOutcome ParseHostOptions(const std::vector<std::string>& arguments, HostOptions* options,
                                std::string* problem, const RefusedOptions& refused) {
    HostOptions result;
    using Setter = std::function<bool(const std::string& value)>;
    auto text = [](std::string* field) {
        return [field](const std::string& value) {
            *field = value;
            return !value.empty();
        };
    };
    auto time = [problem](const char* name,
                          std::optional<std::chrono::system_clock::time_point>* field) {
        return [problem, name, field](const std::string& value) {
            std::chrono::system_clock::time_point parsed;
            if (!ParseHistoryTime(value, &parsed)) {
                *problem = std::string(name) +
                           " needs a time such as 2026-12-13 or 2026-12-13T10:15:00Z, not \"" +
                           value + "\"";
                return false;
            }
            *field = parsed;
            return true;
        };
    };
    const std::map<std::string, Setter> withValue = {
        {"--socket", text(&result.socketPath)},
        {"--simulator", text(&result.simulator)},
        {"--model", text(&result.model)},
        {"--plugin", text(&result.plugin)},
        {"--scenario", text(&result.scenario)},
        {"--state-file", text(&result.stateFile)},
        {"--printer-id", text(&result.printerId)},
        {"--mqtt-prefix", text(&result.mqttPrefix)},
        {"--mqtt-credentials", text(&result.mqttCredentials)},
        {"--mqtt-cafile", text(&result.mqttCaFile)},
        {"--mqtt-certfile", text(&result.mqttCertFile)},
        {"--mqtt-keyfile", text(&result.mqttKeyFile)},
        {"--journal", text(&result.journal)},
        {"--error", text(&result.errorFilter)},
        {"--journal-keep",
         [&result, problem](const std::string& value) {
             return ParseJournalLimits(value, &result.journalLimits, problem);
         }},
        {"--since", time("--since", &result.since)},
        {"--until", time("--until", &result.until)},
        {"--metrics-textfile", text(&result.metricsTextfile)},
        {"--metrics",
         [&](const std::string& value) {
             ListenAddress address;
             if (!ParseListenAddress("--metrics", value, &address, problem)) return false;
             result.metrics = address;
             return true;
         }},
        {"--mqtt",
         [&](const std::string& value) {
             return ParseBroker(value, &result.mqttHost, &result.mqttPort, problem);
         }},
        {"--tcp",
         [&](const std::string& value) {
             return ParseTcp(value, &result.tcpHost, &result.tcpPort, problem);
         }},
        {"--reply-timeout",
         [&](const std::string& value) {
             return ParseMilliseconds("--reply-timeout", value, 1, &result.replyTimeout, problem);
         }},
        {"--timeout",
         [&](const std::string& value) {
             return ParseMilliseconds("--timeout", value, 0, &result.expectTimeout, problem);
         }},
        {"--connect-timeout",
         [&](const std::string& value) {
             return ParseMilliseconds("--connect-timeout", value, 0, &result.connectTimeout,
                                      problem);
         }},
    };
    const std::map<std::string, bool*> flags = {
        {"--json", &result.json},
        {"--verbose", &result.verbose},
        {"--help", &result.help},
        {"--version", &result.version},
        {"--list-errors", &result.listErrors},
        {"--list-properties", &result.listProperties},
        {"--watch", &result.watch},
        {"--history", &result.history},
        {"--csv", &result.csv},
        {"--summary", &result.summary},
        {"--forget", &result.forget},
    };
    // Options whose value may be left out; the next argument is theirs unless it is an option
    // (the program takes no other arguments).
    const std::map<std::string, std::pair<std::string*, const char*>> withOptionalValue = {
        {"--homeassistant", {&result.discoveryPrefix, "homeassistant"}},
    };
    // A second value would silently replace the first: say so instead.
    std::set<std::string> given;
    std::string refusedLine;  // the first refused option's

    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool inlineValue = false;
        const size_t equals = name.find('=');
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            inlineValue = true;
        }
        if (name == "-h") name = "--help";
        const auto flag = flags.find(name);
        const auto setter = withValue.find(name);
        const auto optional = withOptionalValue.find(name);
        const bool valueFollows = optional != withOptionalValue.end() && !inlineValue &&
                                  i + 1 < arguments.size() && arguments[i + 1].rfind("-", 0) != 0;
        if (flag == flags.end() && setter == withValue.end() &&
            optional == withOptionalValue.end()) {
            if (name.rfind("-", 0) != 0) {
                *problem = "unexpected argument \"" + arguments[i] +
                           "\" (a scenario is given with --scenario FILE)";
                return OptionsOutcome::Bad;
            }
            std::vector<std::string> known;
            for (const auto& entry : flags) known.push_back(entry.first);
            for (const auto& entry : withValue) known.push_back(entry.first);
            for (const auto& entry : withOptionalValue) known.push_back(entry.first);
            *problem = "unknown option \"" + arguments[i] + "\"" +
                       SuggestionText(NearestNames(name, known));
            return OptionsOutcome::Bad;
        }
        if (!given.insert(name).second) {
            *problem = name + " given twice";
            return OptionsOutcome::Bad;
        }
        if (const auto refusal = refused.find(name); refusal != refused.end()) {
            // Refused whatever its value says, so the value is passed over unread.
            if (refusedLine.empty()) refusedLine = name + " " + refusal->second;
            if ((setter != withValue.end() && !inlineValue) || valueFollows) ++i;
            continue;
        }
        if (optional != withOptionalValue.end()) {
            *optional->second.first = inlineValue    ? value
                                      : valueFollows ? arguments[++i]
                                                     : optional->second.second;
            continue;
        }
        if (flag != flags.end()) {
            if (inlineValue) {
                *problem = name + " takes no value";
                return OptionsOutcome::Bad;
            }
            *flag->second = true;
            continue;
        }
        if (!inlineValue) {
            if (i + 1 >= arguments.size()) {
                *problem = name + " needs a value";
                return OptionsOutcome::Bad;
            }
            value = arguments[++i];
        }
        problem->clear();
        if (!setter->second(value)) {
            if (problem->empty()) *problem = name + " needs a non-empty value";
            return OptionsOutcome::Bad;
        }
    }
    if (result.help || result.version) {
        *options = result;
        return result.help ? OptionsOutcome::Help : OptionsOutcome::Version;
    }
    if (!refusedLine.empty()) {
        *problem = refusedLine;
        return OptionsOutcome::Bad;
    }
    if (result.watch) {
        // A service waits for its printer as long as it takes.
        for (const char* other : {"--scenario", "--list-errors", "--list-properties",
                                  "--connect-timeout", "--timeout"}) {
            if (given.count(other) != 0) {
                *problem = std::string("--watch runs until stopped; it takes no ") + other;
                return OptionsOutcome::Bad;
            }
        }
    }
    if (!CheckJournal(result, given, problem)) return OptionsOutcome::Bad;
    if (result.listErrors && result.listProperties) {
        *problem = "give either --list-errors or --list-properties, not both";
        return OptionsOutcome::Bad;
    }
    if ((result.listErrors || result.listProperties) && !result.scenario.empty()) {
        *problem = std::string(result.listErrors ? "--list-errors" : "--list-properties") +
                   " lists and exits; it runs no --scenario";
        return OptionsOutcome::Bad;
    }
    if (!result.socketPath.empty() && !result.tcpHost.empty()) {
        *problem = "give either --socket or --tcp, not both";
        return OptionsOutcome::Bad;
    }
    if (result.HasServer() && (!result.simulator.empty() || !result.model.empty())) {
        *problem =
            "--simulator and --model apply to the started simulator; with --socket or "
            "--tcp the server is already running";
        return OptionsOutcome::Bad;
    }
    if (!CheckMqtt(&result, given, problem)) return OptionsOutcome::Bad;
    for (const char* option : {"--metrics", "--metrics-textfile"}) {
        if (given.count(option) != 0 && !result.watch) {
            *problem = std::string(option) + " runs in watch mode: give --watch too";
            return OptionsOutcome::Bad;
        }
    }
    *options = result;
    return OptionsOutcome::Run;
}
