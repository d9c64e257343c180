#include "session/host_options.h"

#include "base/decimal_number.h"
#include "base/host_name.h"
#include "base/nearest_names.h"
#include "base/option_table.h"
#include "errors/error_reference.h"
#include "fleet/mqtt_topics.h"
#include "journal/history_time.h"

namespace {

constexpr unsigned kHost = static_cast<unsigned>(HostProgram::Host);
constexpr unsigned kPanel = static_cast<unsigned>(HostProgram::Panel);
constexpr unsigned kBoth = kHost | kPanel;

// What the host program does, one at a time; the options that select them say so.
constexpr unsigned kRunMode = 1;  // a scenario, or steps from standard input
constexpr unsigned kWatchMode = 2;
constexpr unsigned kHistoryMode = 4;
constexpr unsigned kForgetMode = 8;
constexpr unsigned kListErrorsMode = 16;
constexpr unsigned kListPropertiesMode = 32;
constexpr unsigned kListing = kListErrorsMode | kListPropertiesMode;
constexpr unsigned kWithPrinter = kRunMode | kWatchMode | kListing;
constexpr unsigned kBroker = kWatchMode | kForgetMode;

constexpr char kWindow[] = "is an option of vorel-host; the panel shows a window";
constexpr char kNoBroker[] = "is an option of vorel-host; the panel publishes nothing to a broker";
constexpr char kNoMetrics[] = "is an option of vorel-host; the panel serves no metrics";
constexpr char kNoSnmp[] = "is an option of vorel-host; the panel serves nothing to SNMP";
constexpr char kAgentxDefaultSocket[] = "/var/agentx/master";

// --snmp-agentx: the master agent's socket as net-snmp reads it, a path or tcp:HOST:PORT.
Status ParseAgentxSocket(const std::string& text, std::string* socket) {
    const std::string tcp = "tcp:";
    if (text.compare(0, tcp.size(), tcp) == 0) {
        Result<HostPort> address =
            ParseHostPort("--snmp-agentx", text.substr(tcp.size()), kAgentxMasterAddress);
        if (!address) return address.Forward();
        HostPort master = address.Value();
        if (master.port == 0) master.port = 705;
        *socket = (master.IsIpv6() ? "tcp6:" : tcp) + master.Text();
        return Done();
    }
    if (text.empty() || text[0] != '/') {
        return Fail("--snmp-agentx takes the master agent's socket, a path such as " +
                    std::string(kAgentxDefaultSocket) + " or tcp:HOST:PORT, not \"" + text + "\"");
    }
    *socket = text;
    return Done();
}

Status ParseMilliseconds(const std::string& name, const std::string& text, uint32_t least,
                         uint32_t* value) {
    const Result<uint64_t> parsed = ParseDecimal(text, least, 3600000);
    if (!parsed) {
        return Fail(name + " needs milliseconds from " + std::to_string(least) +
                    " to 3600000, not \"" + text + "\"");
    }
    *value = static_cast<uint32_t>(parsed.Value());
    return Done();
}

Status ParseTime(const std::string& name, const std::string& text,
                 std::optional<JournalTime>* field) {
    const Result<JournalTime> parsed = ParseHistoryTime(name, text);
    if (!parsed) return parsed.Forward();
    *field = parsed.Value();
    return Done();
}

// --error: an error of the reference by its name, its GUID or the title its card shows (any
// case), kept as its GUID, which finds it in a journal written before a rename too.
Status ParseErrorFilter(const std::string& text, std::string* guid) {
    if (const ErrorReference* error = FindErrorReferenceNamed(text)) {
        *guid = error->guid;
        return Done();
    }
    // Only what is refused comes here, so none of these is what was typed, in any case. The
    // titles first: of near misses alike, what a person reads on the cards is likelier meant.
    std::vector<std::string> names;
    for (const ErrorReference& error : kErrorReference) names.push_back(error.title);
    for (const ErrorReference& error : kErrorReference) names.push_back(error.name);
    return Fail("--error: no error is named \"" + text + "\"" +
                SuggestionText(NearestNames(text, names)) + "; --list-errors names them all");
}

OptionRule NeedsMqtt(const std::string& name) {
    return {{"--mqtt"}, name + " applies to the MQTT bridge; give --mqtt HOST[:PORT]"};
}

OptionRule NeedsHistory(const std::string& name) {
    return {{"--history"}, name + " applies to --history"};
}

OptionRule NeedsWatch(const std::string& name) {
    return {{"--watch"}, name + " runs in watch mode: give --watch too"};
}

// "history" or "card:N", N from 1.
Status ParsePanelView(const std::string& text, PanelView* view) {
    const std::string card = "card:";
    if (text == "history") {
        *view = PanelView{PanelView::Kind::History, 0};
        return Done();
    }
    if (text.compare(0, card.size(), card) == 0) {
        const Result<uint64_t> number = ParseDecimal(text.substr(card.size()), 1, 999);
        if (number) {
            *view = PanelView{PanelView::Kind::Card, static_cast<uint32_t>(number.Value())};
            return Done();
        }
    }
    return Fail("--show takes history or card:N (N from 1), not \"" + text + "\"");
}

const OptionRule kStartedSimulator = {
    {"--socket", "--tcp"},
    "--simulator and --model apply to the started simulator; with --socket or --tcp the server "
    "is already running"};

// The one table of vorel-host and vorel-panel. Reading a value into *into is each row's take;
// with a null into the table only describes (for --help).
OptionTable HostOptionTable(HostProgram program, HostOptions* into) {
    HostOptions& o = *into;
    auto milliseconds = [](const char* name, uint32_t least, uint32_t* field) {
        return [name, least, field](const std::string& value) {
            return ParseMilliseconds(name, value, least, field);
        };
    };
    auto time = [](const char* name, std::optional<JournalTime>* field) {
        return [name, field](const std::string& value) { return ParseTime(name, value, field); };
    };

    OptionTable table;
    table.program = program == HostProgram::Host ? "vorel-host" : "vorel-panel";
    table.programBit = static_cast<unsigned>(program);
    table.defaultMode = kRunMode;
    table.modePrecedence = {kForgetMode, kHistoryMode, kWatchMode, kListErrorsMode,
                            kListPropertiesMode};
    table.argumentHint = " (a scenario is given with --scenario FILE)";
    const unsigned notForget = kEveryMode & ~kForgetMode;
    table.rows = {
        {"--scenario",
         OptionValue::Required,
         "FILE",
         "",
         "run the steps of FILE and exit; without it, steps are\n"
         "read from standard input until its end",
         kHost,
         "",
         0,
         "",
         kRunMode,
         {},
         {},
         TakeText(&o.scenario)},
        {"--scenario",
         OptionValue::Required,
         "FILE",
         "",
         "play the steps of FILE (vorel-host's format) while showing",
         kPanel,
         "",
         0,
         "",
         kRunMode,
         {},
         {},
         TakeText(&o.scenario)},
        {"--screenshot",
         OptionValue::Required,
         "FILE.png",
         "",
         "save the window as PNG (after the scenario) and exit",
         kPanel,
         "is an option of vorel-panel; vorel-host shows no window",
         0,
         "",
         kRunMode,
         {},
         {},
         TakeText(&o.screenshot)},
        {"--show",
         OptionValue::Required,
         "VIEW",
         "",
         "after the scenario show VIEW: history (the journal's, with\n"
         "--journal) or card:N (the N-th card whole: the faults from\n"
         "the top, then the reminders)",
         kPanel,
         "is an option of vorel-panel; vorel-host shows no window",
         0,
         "",
         kRunMode,
         {},
         {},
         [&o](const std::string& value) { return ParsePanelView(value, &o.show); }},
        {"--watch",
         OptionValue::None,
         "",
         "",
         "no steps: show every change until SIGTERM or Ctrl-C,\n"
         "waiting for the printer server as long as it takes;\n"
         "log lines go to stderr, one each (for a service)",
         kHost,
         kWindow,
         kWatchMode,
         "runs until stopped",
         kWatchMode,
         {},
         {},
         TakeFlag(&o.watch)},
        {"--socket",
         OptionValue::Required,
         "PATH",
         "",
         "printer server on a Unix domain socket",
         kBoth,
         "",
         0,
         "",
         kWithPrinter,
         {},
         {},
         TakeText(&o.socketPath)},
        {"--tcp",
         OptionValue::Required,
         "HOST:PORT",
         "",
         "printer server over TCP on a loopback address\n"
         "(127.0.0.0/8, [::1] or localhost; port 1 to 65535)",
         kBoth,
         "",
         0,
         "",
         kWithPrinter,
         {},
         {{{"--socket"}, "give either --socket or --tcp, not both"}},
         [&o](const std::string& value) -> Status {
             Result<HostPort> address = ParseHostPort("--tcp", value, kPrinterServerAddress);
             if (!address) return address.Forward();
             o.tcpHost = address->host;
             o.tcpPort = address->port;
             return Done();
         }},
        {"--simulator",
         OptionValue::Required,
         "PATH",
         "",
         "printer-simulator to start (default: the build tree's,\n"
         "else the one installed beside this program)",
         kBoth,
         "",
         0,
         "",
         kWithPrinter,
         {},
         {kStartedSimulator},
         TakeText(&o.simulator)},
        {"--model",
         OptionValue::Required,
         "FILE",
         "",
         "printer model for the started simulator",
         kBoth,
         "",
         0,
         "",
         kWithPrinter,
         {},
         {kStartedSimulator},
         TakeText(&o.model)},
        {"--plugin",
         OptionValue::Required,
         "FILE",
         "",
         "plugin to load (default: ../plugins/libvorel_error_detectors.so\n"
         "next to this program, else the installed one)",
         kBoth,
         "",
         0,
         "",
         notForget,
         {},
         {},
         TakeText(&o.plugin)},
        {"--state-file",
         OptionValue::Required,
         "FILE",
         "",
         "remembered values: read at start, written on change",
         kBoth,
         "",
         0,
         "",
         kWithPrinter,
         {},
         {},
         TakeText(&o.stateFile)},
        {"--json",
         OptionValue::None,
         "",
         "",
         "records as JSON lines on stdout, the rest on stderr",
         kHost,
         kWindow,
         0,
         "",
         notForget,
         {},
         {},
         TakeFlag(&o.json)},
        {"--timeout",
         OptionValue::Required,
         "MS",
         "",
         "default time-out of expectations (2000)",
         kBoth,
         "",
         0,
         "",
         kEveryMode & ~kWatchMode & ~kForgetMode,
         {},
         {},
         milliseconds("--timeout", 0, &o.expectTimeout)},
        {"--reply-timeout",
         OptionValue::Required,
         "MS",
         "",
         "wait for the printer's answer to one request (3000)",
         kBoth,
         "",
         0,
         "",
         notForget,
         {},
         {},
         milliseconds("--reply-timeout", 1, &o.replyTimeout)},
        {"--connect-timeout",
         OptionValue::Required,
         "MS",
         "",
         "how long to try connecting at start (5000; not with\n"
         "--watch, which tries until stopped)",
         kBoth,
         "",
         0,
         "",
         kEveryMode & ~kWatchMode,
         {},
         {},
         milliseconds("--connect-timeout", 0, &o.connectTimeout)},
        {"--verbose",
         OptionValue::None,
         "",
         "",
         "also show the started simulator's own output",
         kHost,
         "",
         0,
         "",
         notForget,
         {},
         {},
         TakeFlag(&o.verbose)},
        {"--verbose",
         OptionValue::None,
         "",
         "",
         "the host's timeline on standard output, and the started\n"
         "simulator's own output",
         kPanel,
         "",
         0,
         "",
         notForget,
         {},
         {},
         TakeFlag(&o.verbose)},
        {"--mqtt",
         OptionValue::Required,
         "HOST[:PORT][,...]",
         "",
         "publish the errors on an MQTT broker and take answers\n"
         "from it (port 1883, 8883 with TLS; [IPV6][:PORT]); with a\n"
         "list, one at a time, moving on when one fails; docs/fleet.md",
         kHost,
         kNoBroker,
         0,
         "",
         kBroker,
         {{{"--watch", "--forget"}, "--mqtt runs in watch mode: give --watch too (or --forget)"}},
         {},
         [&o](const std::string& value) -> Status {
             Result<std::vector<HostPort>> brokers =
                 ParseHostPortList("--mqtt", value, kBrokerAddress);
             if (!brokers) return brokers.Forward();
             o.mqttBrokers = std::move(brokers).Value();
             return Done();
         }},
        {"--mqtt-protocol",
         OptionValue::Required,
         "5|3.1.1|auto",
         "",
         "the MQTT version spoken (default auto: 5, then 3.1.1\n"
         "with a broker that refuses 5)",
         kHost,
         kNoBroker,
         0,
         "",
         kBroker,
         {NeedsMqtt("--mqtt-protocol")},
         {},
         [&o](const std::string& value) -> Status {
             Result<MqttProtocol> protocol = ParseMqttProtocol("--mqtt-protocol", value);
             if (!protocol) return protocol.Forward();
             o.mqttProtocol = protocol.Value();
             return Done();
         }},
        {"--printer-id",
         OptionValue::Required,
         "ID",
         "",
         "this printer's topic level (default: the host name)",
         kHost,
         kNoBroker,
         0,
         "",
         kBroker,
         {NeedsMqtt("--printer-id")},
         {},
         TakeText(&o.printerId)},
        {"--mqtt-prefix",
         OptionValue::Required,
         "PREFIX",
         "",
         "the topics' first levels (default: printers)",
         kHost,
         kNoBroker,
         0,
         "",
         kBroker,
         {NeedsMqtt("--mqtt-prefix")},
         {},
         TakeText(&o.mqttPrefix)},
        {"--mqtt-credentials",
         OptionValue::Required,
         "FILE",
         "",
         "user=NAME and password=SECRET lines; only its owner\n"
         "may read the file",
         kHost,
         kNoBroker,
         0,
         "",
         kBroker,
         {NeedsMqtt("--mqtt-credentials")},
         {},
         TakeText(&o.mqttCredentials)},
        {"--mqtt-cafile",
         OptionValue::Required,
         "FILE",
         "",
         "TLS to the broker, trusting the CAs of FILE",
         kHost,
         kNoBroker,
         0,
         "",
         kBroker,
         {NeedsMqtt("--mqtt-cafile")},
         {},
         TakeText(&o.mqttCaFile)},
        {"--mqtt-certfile",
         OptionValue::Required,
         "FILE",
         "",
         "client certificate for TLS (with --mqtt-keyfile FILE)",
         kHost,
         kNoBroker,
         0,
         "",
         kBroker,
         {NeedsMqtt("--mqtt-certfile"),
          {{"--mqtt-keyfile"}, "--mqtt-certfile and --mqtt-keyfile go together"},
          {{"--mqtt-cafile"}, "a client certificate needs TLS: give --mqtt-cafile too"}},
         {},
         TakeText(&o.mqttCertFile)},
        {"--mqtt-keyfile",
         OptionValue::Required,
         "FILE",
         "",
         "the client certificate's private key",
         kHost,
         kNoBroker,
         0,
         "",
         kBroker,
         {NeedsMqtt("--mqtt-keyfile"),
          {{"--mqtt-certfile"}, "--mqtt-certfile and --mqtt-keyfile go together"}},
         {},
         TakeText(&o.mqttKeyFile)},
        {"--homeassistant",
         OptionValue::Optional,
         "PREFIX",
         "homeassistant",
         "announce the printer to a home-automation hub by MQTT\n"
         "discovery under PREFIX (default: homeassistant)",
         kHost,
         kNoBroker,
         0,
         "",
         kBroker,
         {NeedsMqtt("--homeassistant")},
         {},
         TakeText(&o.discoveryPrefix)},
        {"--forget",
         OptionValue::None,
         "",
         "",
         "with --mqtt and --printer-id, no printer: empty the\n"
         "retired printer's retained topics (and with\n"
         "--homeassistant its discovery configs) and exit",
         kHost,
         kNoBroker,
         kForgetMode,
         "removes a printer's topics from the broker and exits",
         kForgetMode,
         {NeedsMqtt("--forget"),
          {{"--printer-id"}, "--forget needs --printer-id ID: the retired printer"}},
         {},
         TakeFlag(&o.forget)},
        {"--metrics",
         OptionValue::Required,
         "ADDRESS:PORT",
         "",
         "serve Prometheus metrics at http://ADDRESS:PORT/metrics\n"
         "(127.0.0.1:9470, [::1]:9470, :9470 for every IPv4\n"
         "address; with --watch); docs/metrics.md",
         kHost,
         kNoMetrics,
         0,
         "",
         kWatchMode,
         {NeedsWatch("--metrics")},
         {},
         [&o](const std::string& value) -> Status {
             Result<HostPort> address = ParseHostPort("--metrics", value, kMetricsListen);
             if (!address) return address.Forward();
             o.metrics = address.Value();
             return Done();
         }},
        {"--metrics-textfile",
         OptionValue::Required,
         "FILE",
         "",
         "keep the same page in FILE for node_exporter's\n"
         "textfile collector (replaced whole on each change)",
         kHost,
         kNoMetrics,
         0,
         "",
         kWatchMode,
         {NeedsWatch("--metrics-textfile")},
         {},
         TakeText(&o.metricsTextfile)},
        {"--snmp-agentx",
         OptionValue::Optional,
         "SOCKET",
         kAgentxDefaultSocket,
         "serve the printer's alerts to SNMP monitors as an\n"
         "AgentX subagent of the master agent at SOCKET (a path,\n"
         "default /var/agentx/master, or tcp:HOST[:PORT] on this\n"
         "machine; with --watch); docs/snmp.md",
         kHost,
         kNoSnmp,
         0,
         "",
         kWatchMode,
         {NeedsWatch("--snmp-agentx")},
         {},
         [&o](const std::string& value) { return ParseAgentxSocket(value, &o.snmpAgentx); }},
        {"--journal",
         OptionValue::Required,
         "FILE",
         "",
         "the alarm journal (SQLite): every occurrence of every\n"
         "error and who answered it; docs/journal.md",
         kBoth,
         "",
         0,
         "",
         notForget,
         {},
         {},
         TakeText(&o.journal)},
        {"--journal-keep",
         OptionValue::Required,
         "AGE[,SIZE]",
         "",
         "what the journal keeps (default 365d,256MB)",
         kBoth,
         "",
         0,
         "",
         kWithPrinter,
         {{{"--journal"}, "--journal-keep applies to the journal; give --journal FILE"}},
         {},
         [&o](const std::string& value) -> Status {
             const Result<JournalLimits> limits = ParseJournalLimits(value);
             if (!limits) return limits.Forward();
             o.journalLimits = limits.Value();
             return Done();
         }},
        {"--history",
         OptionValue::None,
         "",
         "",
         "print the journal's occurrences and exit (with --journal)",
         kHost,
         kWindow,
         kHistoryMode,
         "reads the journal and exits",
         kHistoryMode,
         {{{"--journal"}, "--history reads the journal: give --journal FILE"}},
         {},
         TakeFlag(&o.history)},
        {"--csv",
         OptionValue::None,
         "",
         "",
         "with --history: comma-separated values",
         kHost,
         kWindow,
         0,
         "",
         kHistoryMode,
         {NeedsHistory("--csv")},
         {{{"--json"}, "give either --csv or --json, not both"}},
         TakeFlag(&o.csv)},
        {"--summary",
         OptionValue::None,
         "",
         "",
         "with --history: figures per error",
         kHost,
         kWindow,
         0,
         "",
         kHistoryMode,
         {NeedsHistory("--summary")},
         {},
         TakeFlag(&o.summary)},
        {"--since",
         OptionValue::Required,
         "TIME",
         "",
         "with --history: occurrences from TIME on (2026-12-13,\n"
         "2026-12-13T10:15:00Z)",
         kHost,
         kWindow,
         0,
         "",
         kHistoryMode,
         {NeedsHistory("--since")},
         {},
         time("--since", &o.since)},
        {"--until",
         OptionValue::Required,
         "TIME",
         "",
         "with --history: occurrences before TIME",
         kHost,
         kWindow,
         0,
         "",
         kHistoryMode,
         {NeedsHistory("--until")},
         {},
         time("--until", &o.until)},
        {"--error",
         OptionValue::Required,
         "NAME",
         "",
         "with --history: one error's occurrences, by its name,\n"
         "GUID or title (any case)",
         kHost,
         kWindow,
         0,
         "",
         kHistoryMode,
         {NeedsHistory("--error")},
         {},
         [&o](const std::string& value) { return ParseErrorFilter(value, &o.errorFilter); }},
        {"--list-errors",
         OptionValue::None,
         "",
         "",
         "the 24 errors: GUID, what raises each, its answers",
         kHost,
         kWindow,
         kListErrorsMode,
         "lists and exits",
         kListErrorsMode,
         {},
         {},
         TakeFlag(&o.listErrors)},
        {"--list-properties",
         OptionValue::None,
         "",
         "",
         "the printer's properties: name, group, kind, value",
         kHost,
         kWindow,
         kListPropertiesMode,
         "lists and exits",
         kListPropertiesMode,
         {},
         {},
         TakeFlag(&o.listProperties)},
    };
    for (OptionRow& row : VersionAndHelpRows()) table.rows.push_back(std::move(row));
    return table;
}

// The broker's defaults and the topic levels, once the options agree with one another.
Status FinishMqtt(HostOptions* result, const std::set<std::string>& given) {
    if (!result->HasMqtt()) return Done();
    for (HostPort& broker : result->mqttBrokers) {
        if (broker.port == 0) broker.port = result->mqttCaFile.empty() ? 1883 : 8883;
    }
    // Never the host name for --forget: that is run from anywhere, for another machine.
    if (result->printerId.empty()) {
        result->printerId = HostName();
        if (result->printerId.empty())
            return Fail("the host name is unknown; give --printer-id ID");
    }
    const Status printerId = CheckTopicLevels(
        given.count("--printer-id") ? "--printer-id" : "the host name", result->printerId, false);
    if (!printerId) return printerId;
    const Status prefix = CheckTopicLevels("--mqtt-prefix", result->mqttPrefix, true);
    if (!prefix) return prefix;
    if (given.count("--homeassistant") != 0) {
        return CheckTopicLevels("--homeassistant", result->discoveryPrefix, true);
    }
    return Done();
}

}  // namespace

Result<CommandLineRequest> ParseHostOptions(const std::vector<std::string>& arguments,
                                            HostOptions* options, HostProgram program) {
    HostOptions result;
    const Result<CommandLine> line = ReadCommandLine(HostOptionTable(program, &result), arguments);
    if (!line) return line.Forward();
    if (line->request != CommandLineRequest::Run) {
        result.help = line->request == CommandLineRequest::Help;
        result.version = line->request == CommandLineRequest::Version;
        *options = result;
        return line->request;
    }
    if (const Status mqtt = FinishMqtt(&result, line->given); !mqtt) return mqtt.Forward();
    if (result.show.kind == PanelView::Kind::History && result.journal.empty()) {
        return Fail("--show history lists the journal's occurrences: give --journal FILE");
    }
    if (program == HostProgram::Panel) result.program = "vorel-panel";
    *options = result;
    return CommandLineRequest::Run;
}

std::string HostOptionHelp(HostProgram program) {
    HostOptions unused;
    return OptionHelp(HostOptionTable(program, &unused));
}
