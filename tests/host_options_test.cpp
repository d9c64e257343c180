/*
 * Checks how ParseHostOptions turns an argument list into a filled HostOptions and a
 * CommandLineRequest, both for vorel-host and for the panel, which reads the same option table.
 * Each test gives a fresh or reused HostOptions with the arguments, then reads either the stored
 * fields or the one-line problem of a refused Result. Most tests are tables of cases. Accepted
 * forms are checked field by field, and refused forms by a fragment of the message. Where several
 * problems apply, the expected message shows which check runs first. HostUsage and HostVersion are
 * checked for the text a user sees.
 */
#include "session/host_options.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "app/host_usage.h"

namespace {

// What the arguments ask vorel-host for: "run", "help" or "version", or the problem, so that a
// failed check shows it.
std::string Parse(const std::vector<std::string>& arguments, HostOptions* options,
                  HostProgram program = HostProgram::Host) {
    // The program defaults to HostProgram::Host, so panel cases pass HostProgram::Panel
    // explicitly. The Result is tested before Value because a refused request carries only its
    // problem.
    const Result<CommandLineRequest> request = ParseHostOptions(arguments, options, program);
    // A refusal returns its problem text verbatim, so tests can compare the whole line or a prefix
    // of it.
    if (!request) return request.Problem();
    // Maps the three requests to fixed words so a failed ASSERT_EQ prints a readable outcome next
    // to any problem text.
    switch (request.Value()) {
        case CommandLineRequest::Run:
            return "run";
        case CommandLineRequest::Help:
            return "help";
        case CommandLineRequest::Version:
            // Version breaks out to the return below, so every path of the function ends in a
            // return.
            break;
    }
    return "version";
}

// An empty argument list is still a valid run: no server is named, the reply timeout defaults to
// 3000 ms, the expectation timeout to 2000 ms, and output is not JSON.
TEST(HostOptionsTest, DefaultsStartTheSimulator) {
    HostOptions options;
    ASSERT_EQ(Parse({}, &options), "run");
    // HasServer is false here; it becomes true once a --tcp address is taken, as the loopback test
    // shows.
    EXPECT_FALSE(options.HasServer());
    EXPECT_EQ(options.replyTimeout, 3000u);
    EXPECT_EQ(options.expectTimeout, 2000u);
    EXPECT_FALSE(options.json);
}

// Mixes the spaced form --option VALUE, the joined form --option=VALUE and bare flags in one call,
// so each kind is shown to be read wherever it stands in the list.
TEST(HostOptionsTest, TakesValuesInBothForms) {
    HostOptions options;
    ASSERT_EQ(Parse({"--scenario", "a.scenario", "--plugin=p.so", "--state-file", "s.txt", "--json",
                     "--timeout=150", "--reply-timeout", "200", "--verbose", "--simulator", "sim",
                     "--model", "m.json"},
                    &options),
              "run");
    EXPECT_EQ(options.scenario, "a.scenario");
    EXPECT_EQ(options.plugin, "p.so");
    EXPECT_EQ(options.stateFile, "s.txt");
    EXPECT_TRUE(options.json);
    EXPECT_TRUE(options.verbose);
    // --timeout is stored in expectTimeout, not in a field of its own name, while --reply-timeout
    // is stored in replyTimeout.
    EXPECT_EQ(options.expectTimeout, 150u);
    EXPECT_EQ(options.replyTimeout, 200u);
    EXPECT_EQ(options.simulator, "sim");
    EXPECT_EQ(options.model, "m.json");
}

TEST(HostOptionsTest, AcceptsLoopbackTcpAddresses) {
    const struct {
        const char* text;
        const char* host;
        uint16_t port;
    } cases[] = {{"127.0.0.1:4000", "127.0.0.1", 4000},
                 {"127.0.0.2:5000", "127.0.0.2", 5000},
                 {"localhost:1", "127.0.0.1", 1},
                 {"[::1]:65535", "::1", 65535}};
    // A fresh HostOptions per case keeps each parse independent of the ones before it.
    for (const auto& c : cases) {
        HostOptions options;
        // Streaming the text into the assertion names the failing case in the test log.
        ASSERT_EQ(Parse({"--tcp", c.text}, &options), "run") << c.text;
        EXPECT_EQ(options.tcpHost, c.host);
        EXPECT_EQ(options.tcpPort, c.port);
        // A taken TCP address alone is enough to make HasServer true.
        EXPECT_TRUE(options.HasServer());
    }
}

// Every case must be refused with a problem containing the given fragment. A fragment pins just
// the part that matters, such as the suggestion after an unknown option. Where several problems
// apply, the fragment shows which check wins: --history with --journal, --csv and --json fails on
// the csv/json clash, and --mqtt without --watch fails before its value is read.
TEST(HostOptionsTest, RejectsBadUsage) {
    const struct {
        std::vector<std::string> arguments;
        const char* problem;
    } cases[] = {
        {{"--frobnicate"}, "unknown option \"--frobnicate\""},
        {{"--jsn"}, "unknown option \"--jsn\" (did you mean \"--json\" or \"--csv\"?)"},
        {{"--list-error"}, "(did you mean \"--list-errors\""},
        {{"scenario.txt"}, "unexpected argument \"scenario.txt\""},
        {{"--scenario", "a", "--scenario=b"}, "--scenario given twice"},
        {{"--json", "--json"}, "--json given twice"},
        {{"--timeout", "5", "--timeout", "5"}, "--timeout given twice"},
        {{"--list-errors", "--list-properties"}, "either --list-errors or --list-properties"},
        {{"--list-errors", "--scenario", "a"},
         "--list-errors lists and exits; it takes no --scenario"},
        {{"--watch", "--scenario", "a"}, "--watch runs until stopped; it takes no --scenario"},
        {{"--list-errors", "--watch"}, "--watch runs until stopped; it takes no --list-errors"},
        {{"--watch", "--list-properties"}, "it takes no --list-properties"},
        {{"--watch", "--connect-timeout", "10"}, "it takes no --connect-timeout"},
        {{"--watch=yes"}, "--watch takes no value"},
        {{"--scenario"}, "needs a value"},
        {{"--scenario="}, "non-empty"},
        {{"--json=yes"}, "takes no value"},
        {{"--timeout", "-5"}, "--timeout needs milliseconds"},
        {{"--timeout", "3600001"}, "--timeout needs milliseconds"},
        {{"--reply-timeout", "0"}, "--reply-timeout needs milliseconds from 1"},
        {{"--tcp", "10.0.0.1:80"}, "loopback address only"},
        {{"--tcp", "127.0.0.1"}, "HOST:PORT"},
        {{"--tcp", "127.0.0.1:0"}, "port from 1 to 65535"},
        {{"--tcp", "127.0.0.1:70000"}, "port from 1 to 65535"},
        {{"--tcp", "::1:5000"}, "--tcp: an IPv6 address is written in brackets, [ADDRESS]:PORT"},
        {{"--history", "--journal", "j", "--csv", "--json"}, "give either --csv or --json"},
        {{"--history", "--journal", "j", "--watch"},
         "--history reads the journal and exits; it takes no --watch"},
        {{"--history"}, "--history reads the journal: give --journal FILE"},
        {{"--csv"}, "--csv applies to --history"},
        {{"--history", "--journal", "j", "--error", "No such error"},
         "--error: no error is named \"No such error\"; --list-errors names them all"},
        {{"--history", "--journal", "j", "--since", "2026-02-30"},
         "--since: \"2026-02-30\" has no day 30"},
        {{"--history", "--journal", "j", "--until", "2026-12-13T10:15:60Z"},
         "--until: \"2026-12-13T10:15:60Z\" is no time of day"},
        {{"--journal-keep", "30d"}, "--journal-keep applies to the journal; give --journal FILE"},
        {{"--socket", "a", "--tcp", "127.0.0.1:5"}, "either --socket or --tcp"},
        {{"--socket", "a", "--model", "m.json"}, "already running"},
        {{"--mqtt", "broker:1883"}, "--mqtt runs in watch mode: give --watch too"},
        {{"--watch", "--mqtt", "broker:0"}, "--mqtt needs a port from 1 to 65535"},
        {{"--watch", "--mqtt", "broker:x"}, "--mqtt needs a port from 1 to 65535"},
        {{"--watch", "--mqtt", ":1883"}, "--mqtt needs a host name or address"},
        {{"--watch", "--mqtt", "::1:1883"}, "IPv6 address is written in brackets"},
        {{"--watch", "--mqtt", "[::1"}, "--mqtt needs HOST[:PORT] or [IPV6][:PORT]"},
        {{"--watch", "--mqtt", "a,,b"}, "--mqtt has an empty address in \"a,,b\""},
        {{"--watch", "--mqtt", "a,"}, "--mqtt has an empty address"},
        {{"--watch", "--mqtt", "a:1884,b,a:1884"}, "--mqtt names a:1884 twice"},
        {{"--watch", "--mqtt", "a,b:0"}, "--mqtt needs a port from 1 to 65535"},
        {{"--watch", "--mqtt", "b", "--mqtt-protocol", "3"},
         "--mqtt-protocol takes 5, 3.1.1 or auto, not \"3\""},
        {{"--watch", "--mqtt-protocol", "5"}, "--mqtt-protocol applies to the MQTT bridge"},
        {{"--watch", "--printer-id", "p"}, "--printer-id applies to the MQTT bridge"},
        {{"--watch", "--mqtt-credentials", "c"}, "--mqtt-credentials applies to the MQTT bridge"},
        {{"--watch", "--mqtt", "b", "--printer-id", "a/b"}, "--printer-id is one topic level"},
        {{"--watch", "--mqtt", "b", "--printer-id", "p+"}, "--printer-id must not hold the MQTT"},
        {{"--watch", "--mqtt", "b", "--mqtt-prefix", "a//b"}, "--mqtt-prefix must not have an"},
        {{"--watch", "--mqtt", "b", "--mqtt-prefix", "#"}, "--mqtt-prefix must not hold the"},
        {{"--watch", "--mqtt", "b", "--mqtt-certfile", "c"}, "go together"},
        {{"--watch", "--mqtt", "b", "--mqtt-certfile", "c", "--mqtt-keyfile", "k"},
         "a client certificate needs TLS: give --mqtt-cafile too"},
        {{"--metrics", "127.0.0.1:9470"}, "--metrics runs in watch mode: give --watch too"},
        {{"--metrics-textfile", "v.prom"}, "--metrics-textfile runs in watch mode"},
        {{"--watch", "--metrics", "9470"}, "--metrics needs ADDRESS:PORT"},
        {{"--watch", "--metrics", "127.0.0.1:0"}, "--metrics needs a port from 1 to 65535"},
        {{"--watch", "--metrics", "127.0.0.1:65536"}, "a port from 1 to 65535, not \"65536\""},
        {{"--watch", "--metrics", "127.0.0.1:"}, "a port from 1 to 65535"},
        {{"--watch", "--metrics", "127.0.0.300:9470"}, "needs an IPv4 address, an IPv6 address"},
        {{"--watch", "--metrics", "metrics.plant.example:9470"}, "in brackets or localhost"},
        {{"--watch", "--metrics", "::1:9470"}, "an IPv6 address is written in brackets"},
        {{"--watch", "--metrics", "[127.0.0.1]:9470"}, "not \"[127.0.0.1]\""},
        {{"--watch", "--homeassistant"}, "--homeassistant applies to the MQTT bridge"},
        {{"--snmp-agentx"}, "--snmp-agentx runs in watch mode: give --watch too"},
        {{"--watch", "--snmp-agentx", "agentx"}, "a path such as /var/agentx/master or tcp:"},
        {{"--watch", "--snmp-agentx", "udp:127.0.0.1:705"}, "not \"udp:127.0.0.1:705\""},
        {{"--watch", "--snmp-agentx", "tcp:192.0.2.1:705"},
         "--snmp-agentx takes a loopback address only"},
        {{"--watch", "--snmp-agentx", "tcp:127.0.0.1:0"}, "a port from 1 to 65535"},
        {{"--watch", "--snmp-agentx=tcp:::1:705"}, "an IPv6 address is written in brackets"},
        {{"--watch", "--mqtt", "b", "--homeassistant", "ha/#"}, "--homeassistant must not hold"},
        {{"--watch", "--mqtt", "b", "--homeassistant="}, "--homeassistant must not be empty"},
        {{"--watch", "--mqtt", "b", "--homeassistant", "--homeassistant"}, "given twice"},
        {{"--forget"}, "--forget applies to the MQTT bridge"},
        {{"--mqtt", "b", "--forget"}, "--forget needs --printer-id ID"},
        {{"--mqtt", "b", "--printer-id", "p", "--forget", "--watch"},
         "--forget removes a printer's topics from the broker and exits; it takes no --watch"},
        {{"--mqtt", "b", "--printer-id", "p", "--forget", "--socket", "s"}, "takes no --socket"},
        {{"--mqtt", "b", "--printer-id", "p", "--forget", "--journal", "j"}, "takes no --journal"},
    };
    // Each case gets its own HostOptions, so nothing from an earlier refusal can change the next
    // one.
    for (const auto& c : cases) {
        HostOptions options;
        // Called without a program argument, so every case here is parsed as vorel-host.
        const Result<CommandLineRequest> request = ParseHostOptions(c.arguments, &options);
        // The first argument names the case in the failure message, since the table has no name
        // field.
        EXPECT_FALSE(request) << c.arguments[0];
        const std::string& problem = request.Problem();
        // find rather than equality: the fragment may sit anywhere in the problem, e.g. "given
        // twice" after the option's name.
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        // One line: the program adds where to find help.
        EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
    }
}

// --error takes an error's name, its GUID or the title its card shows, in any case, and keeps
// the GUID, which finds the error in a journal written under another name too. A miss is
// refused with the nearest names and titles, none of which it would have taken as typed.
TEST(HostOptionsTest, TakesAnErrorByNameGuidOrTitle) {
    // The GUID under which the cutter-home error is kept. Every accepted spelling of that error,
    // whether by name, GUID or title, in any case, must be stored as exactly this upper-case text.
    const std::string cutter = "9FB14D87-6D7E-482C-A5C6-2C82EB087F28";
    const struct {
        const char* typed;
        std::string guid;     // taken as this error's; empty: refused
        std::string refusal;  // the whole line of a refusal
    } cases[] = {
        {"Sensor cutter cannot find home", cutter, ""},
        {"sensor cutter cannot find home", cutter, ""},
        {"9FB14D87-6D7E-482C-A5C6-2C82EB087F28", cutter, ""},
        {"9fb14d87-6d7e-482c-a5c6-2c82eb087f28", cutter, ""},
        {"Cutter jammed", cutter, ""},
        {"CUTTER JAMMED", cutter, ""},
        {"media out", "D8004577-2FCF-4BDA-95D3-7388A87B3E95", ""},
        {"sensor media out", "D8004577-2FCF-4BDA-95D3-7388A87B3E95", ""},
        {"Cutter jamed", "",
         "--error: no error is named \"Cutter jamed\" (did you mean \"Cutter jammed\"?); "
         "--list-errors names them all"},
        {"Sensor media", "",
         "--error: no error is named \"Sensor media\" (did you mean \"Sensor media out\"?); "
         "--list-errors names them all"},
        {"Cutter", "",
         "--error: no error is named \"Cutter\" (did you mean \"Clean the cutter\", \"Cutter "
         "jammed\" or \"Cutter Maintenance reminder\"?); --list-errors names them all"},
        {"No such error", "",
         "--error: no error is named \"No such error\"; --list-errors names them all"},
    };
    // An empty guid marks a refused spelling. For these the whole problem line is compared, so the
    // suggested names, their order and the closing hint are all pinned: "Cutter" gives three
    // nearby titles, in the order the table lists them.
    for (const auto& c : cases) {
        HostOptions options;
        // Each spelling is given inside a --history call with a --journal, so the run or refusal
        // depends on the --error value.
        const std::string said =
            Parse({"--history", "--journal", "j", "--error", c.typed}, &options);
        if (c.guid.empty()) {
            EXPECT_EQ(said, c.refusal) << c.typed;
        } else {
            // ASSERT rather than EXPECT: if the spelling was refused, the stored filter would mean
            // nothing.
            ASSERT_EQ(said, "run") << c.typed;
            // The filter is the GUID in upper case even when the GUID was typed in lower case or
            // the error was named by its card title.
            EXPECT_EQ(options.errorFilter, c.guid) << c.typed;
        }
    }
}

// Every case is run after --watch, since --mqtt alone is refused without it. The broker list is
// compared through HostPortListText, which writes each broker as HOST:PORT and joins them with a
// comma and a space.
TEST(HostOptionsTest, TakesTheMqttBridgesOptions) {
    // A broker given without a port gets 1883, or 8883 once --mqtt-cafile is given. Each broker in
    // a list gets its own port or that default. The prefix defaults to printers.
    const struct {
        std::vector<std::string> arguments;
        const char* brokers;
        const char* prefix;
        // The default member initializer lets cases that give no --mqtt-protocol leave this field
        // out.
        MqttProtocol protocol = MqttProtocol::Auto;
    } cases[] = {
        {{"--mqtt", "broker.plant.example:1884", "--mqtt-prefix", "plant/printers"},
         "broker.plant.example:1884",
         "plant/printers"},
        {{"--mqtt", "broker"}, "broker:1883", "printers"},
        {{"--mqtt", "broker", "--mqtt-cafile", "ca.pem"}, "broker:8883", "printers"},
        {{"--mqtt=[fd00::7]:1883"}, "[fd00::7]:1883", "printers"},
        {{"--mqtt", "[fd00::7]"}, "[fd00::7]:1883", "printers"},
        // A list: each broker with its own port or the default.
        {{"--mqtt", "a.plant:1884,[fd00::7],b.plant"},
         "a.plant:1884, [fd00::7]:1883, b.plant:1883",
         "printers"},
        {{"--mqtt", "a,b", "--mqtt-cafile", "ca.pem"}, "a:8883, b:8883", "printers"},
        {{"--mqtt", "b", "--mqtt-protocol", "3.1.1"}, "b:1883", "printers", MqttProtocol::V311},
        {{"--mqtt", "b", "--mqtt-protocol=5"}, "b:1883", "printers", MqttProtocol::V5},
        {{"--mqtt", "b", "--mqtt-protocol", "auto"}, "b:1883", "printers", MqttProtocol::Auto},
    };
    for (const auto& c : cases) {
        // --watch goes first and each case's own arguments follow in order, so a case can still
        // use the joined --mqtt=VALUE form.
        std::vector<std::string> arguments = {"--watch"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        HostOptions options;
        ASSERT_EQ(Parse(arguments, &options), "run");
        EXPECT_TRUE(options.HasMqtt());
        EXPECT_EQ(HostPortListText(options.mqttBrokers), c.brokers);
        EXPECT_EQ(options.mqttPrefix, c.prefix);
        // The brokers text is streamed into the failure message to tell the protocol cases apart.
        EXPECT_EQ(options.mqttProtocol, c.protocol) << c.brokers;
        // The printer is named after the machine unless told otherwise.
        char name[256] = {};
        // The buffer is zeroed and gethostname is given one byte less than its size, so the text
        // stays terminated even if the name fills it. The default printerId must equal this
        // machine name.
        ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
        EXPECT_EQ(options.printerId, name);
    }
    // One call with every credentials and TLS option shows each is stored as given. The
    // certificate and key pass here because --mqtt-cafile is given with them.
    HostOptions options;
    ASSERT_EQ(Parse({"--watch", "--mqtt", "b", "--printer-id", "line-4", "--mqtt-credentials",
                     "/etc/vorel/mqtt", "--mqtt-cafile", "ca", "--mqtt-certfile", "crt",
                     "--mqtt-keyfile", "key"},
                    &options),
              "run");
    EXPECT_EQ(options.printerId, "line-4");
    EXPECT_EQ(options.mqttCredentials, "/etc/vorel/mqtt");
    EXPECT_EQ(options.mqttCaFile, "ca");
    EXPECT_EQ(options.mqttCertFile, "crt");
    EXPECT_EQ(options.mqttKeyFile, "key");
    // Parsing --watch alone into the already filled HostOptions must leave HasMqtt false, so
    // brokers from the earlier parse do not survive a new one.
    ASSERT_EQ(Parse({"--watch"}, &options), "run");
    EXPECT_FALSE(options.HasMqtt());
}

TEST(HostOptionsTest, TakesTheMetricsOptions) {
    const struct {
        const char* address;
        const char* host;
        uint16_t port;
        const char* text;
    } cases[] = {
        {"127.0.0.1:9470", "127.0.0.1", 9470, "127.0.0.1:9470"},
        {"localhost:1", "127.0.0.1", 1, "127.0.0.1:1"},
        {":65535", "0.0.0.0", 65535, "0.0.0.0:65535"},
        {"[::1]:9470", "::1", 9470, "[::1]:9470"},
        {"[::]:9470", "::", 9470, "[::]:9470"},
    };
    for (const auto& c : cases) {
        HostOptions options;
        ASSERT_EQ(Parse({"--watch", "--metrics", c.address}, &options), "run");
        // ASSERT first: dereferencing an empty optional below would be undefined.
        ASSERT_TRUE(options.metrics.has_value());
        EXPECT_EQ(options.metrics->host, c.host);
        EXPECT_EQ(options.metrics->port, c.port);
        EXPECT_EQ(options.metrics->Text(), c.text);
    }
    HostOptions options;
    // The textfile is stored in its own field and leaves the metrics optional empty, so either
    // output can be given without the other.
    ASSERT_EQ(Parse({"--watch", "--metrics-textfile=/var/lib/x/vorel.prom"}, &options), "run");
    EXPECT_FALSE(options.metrics.has_value());
    EXPECT_EQ(options.metricsTextfile, "/var/lib/x/vorel.prom");
}

// --snmp-agentx takes the master's socket as net-snmp reads it, or its default; a TCP master
// gets AgentX's port when none is given.
TEST(HostOptionsTest, TakesTheAgentxMastersSocket) {
    const struct {
        std::vector<std::string> arguments;
        const char* socket;
    } cases[] = {
        {{"--watch"}, ""},
        {{"--watch", "--snmp-agentx"}, "/var/agentx/master"},
        {{"--watch", "--snmp-agentx", "--json"}, "/var/agentx/master"},
        {{"--watch", "--snmp-agentx", "/run/snmp/agentx"}, "/run/snmp/agentx"},
        {{"--watch", "--snmp-agentx=tcp:localhost"}, "tcp:127.0.0.1:705"},
        {{"--watch", "--snmp-agentx", "tcp:127.0.0.1:7050"}, "tcp:127.0.0.1:7050"},
        {{"--watch", "--snmp-agentx", "tcp:[::1]:705"}, "tcp6:[::1]:705"},
    };
    for (const auto& c : cases) {
        HostOptions options;
        // The last argument names the case, since it is the one that differs between cases.
        ASSERT_EQ(Parse(c.arguments, &options), "run") << c.arguments.back();
        EXPECT_EQ(options.snmpAgentx, c.socket) << c.arguments.back();
    }
}

// --homeassistant takes its discovery prefix or leaves it out; the next argument is its value
// unless it is an option. --forget needs no printer: only the broker and the printer's id.
TEST(HostOptionsTest, TakesTheHubsDiscoveryPrefixAndTheForgetting) {
    // An empty discoveryPrefix is what a parse without --homeassistant leaves. The flag alone
    // gives its default prefix, whether it comes before or after --mqtt. A value is taken in
    // either the spaced or the joined form.
    const struct {
        std::vector<std::string> arguments;
        const char* discoveryPrefix;
    } cases[] = {
        {{"--watch", "--mqtt", "b"}, ""},
        {{"--watch", "--mqtt", "b", "--homeassistant"}, "homeassistant"},
        {{"--watch", "--homeassistant", "--mqtt", "b"}, "homeassistant"},
        {{"--watch", "--mqtt", "b", "--homeassistant", "plant/ha"}, "plant/ha"},
        {{"--watch", "--mqtt", "b", "--homeassistant=ha"}, "ha"},
        {{"--mqtt", "b", "--printer-id", "line-4", "--forget", "--homeassistant"}, "homeassistant"},
        {{"--mqtt", "b", "--printer-id", "line-4", "--forget", "--connect-timeout", "900"}, ""},
    };
    for (const auto& c : cases) {
        HostOptions options;
        // Every case is a run, including the two --forget calls without --watch.
        ASSERT_EQ(Parse(c.arguments, &options), "run");
        EXPECT_EQ(options.discoveryPrefix, c.discoveryPrefix);
    }
    HostOptions options;
    // A --forget call is a run without watch mode and keeps --connect-timeout, which --watch
    // refuses.
    ASSERT_EQ(
        Parse({"--mqtt", "b", "--printer-id", "line-4", "--forget", "--connect-timeout", "900"},
              &options),
        "run");
    EXPECT_TRUE(options.forget);
    EXPECT_FALSE(options.watch);
    EXPECT_EQ(options.connectTimeout, 900u);
}

// -h after --json still gives help, so help is chosen over running whatever comes before it. The
// usage text lists --scenario with its FILE argument.
TEST(HostOptionsTest, HelpWins) {
    HostOptions options;
    EXPECT_EQ(Parse({"--json", "-h"}, &options), "help");
    EXPECT_NE(HostUsage().find("--scenario FILE"), std::string::npos);
}

// The panel reads the same table: vorel-host's own options are refused in one line, the first
// one given, before the checks that tie options together, whatever its value; and the other
// way round for the panel's --screenshot.
TEST(HostOptionsTest, EachProgramRefusesTheOthersOptions) {
    // The shared tail of the refusal for host-only options that concern a window. The other
    // host-only options end with a reason of their own, such as the broker, metrics or SNMP.
    const char window[] = "is an option of vorel-host; the panel shows a window";
    // outcome: "run", "help", "version", or the start of the problem.
    const struct {
        // outcome is compared whole only for the three request words; any other outcome must be a
        // prefix of the problem.
        std::vector<std::string> arguments;
        HostProgram program;
        std::string outcome;
    } cases[] = {
        {{"--json"}, HostProgram::Panel, std::string("--json ") + window},
        {{"--socket", "s", "--watch", "--json"},
         HostProgram::Panel,
         std::string("--watch ") + window},
        // Not "--mqtt runs in watch mode", nor a complaint about the value.
        {{"--mqtt", "broker:0"},
         HostProgram::Panel,
         "--mqtt is an option of vorel-host; the panel publishes nothing to a broker"},
        {{"--mqtt=[::1"}, HostProgram::Panel, "--mqtt is an option of"},
        // Its value is passed over, not read as an option.
        {{"--mqtt", "--json", "--verbose"}, HostProgram::Panel, "--mqtt is an option of"},
        {{"--metrics", "127.0.0.1:9470"},
         HostProgram::Panel,
         "--metrics is an option of vorel-host; the panel serves no metrics"},
        {{"--metrics-textfile", "v.prom", "--watch"},
         HostProgram::Panel,
         "--metrics-textfile is an option of vorel-host; the panel serves no metrics"},
        {{"--snmp-agentx", "--watch"},
         HostProgram::Panel,
         "--snmp-agentx is an option of vorel-host; the panel serves nothing to SNMP"},
        {{"--watch", "--scenario", "a"}, HostProgram::Panel, std::string("--watch ") + window},
        {{"--watch", "--help"}, HostProgram::Panel, "help"},
        {{"--version", "--mqtt", "b"}, HostProgram::Panel, "version"},
        // An optional value is passed over too, and an option after it is still read.
        {{"--homeassistant", "ha", "--json"},
         HostProgram::Panel,
         "--homeassistant is an option of"},
        {{"--homeassistant", "--jsn"}, HostProgram::Panel, "unknown option \"--jsn\""},
        // Problems that come first still do.
        {{"--json", "--json"}, HostProgram::Panel, "--json given twice"},
        {{"--verbose", "--scenario", "a", "--screenshot=s.png"}, HostProgram::Panel, "run"},
        {{"--screenshot", "s.png"},
         HostProgram::Host,
         "--screenshot is an option of vorel-panel; vorel-host shows no window"},
    };
    // A fresh HostOptions per case, since each case may be parsed as a different program.
    for (const auto& c : cases) {
        HostOptions options;
        // Each case names its program, so the same arguments are read as the host or as the panel.
        const std::string outcome = Parse(c.arguments, &options, c.program);
        // Help and version are reached even when a host-only option comes before or after them, as
        // in --watch --help for the panel.
        if (c.outcome == "run" || c.outcome == "help" || c.outcome == "version") {
            EXPECT_EQ(outcome, c.outcome) << c.arguments[0];
            continue;
        }
        // rfind at position 0 is true only when the problem starts with the expected text. That
        // pins which refusal came first: --socket s --watch --json stops at --watch before --json
        // is reached.
        EXPECT_EQ(outcome.rfind(c.outcome, 0), 0u) << c.arguments[0] << ": " << outcome;
        // Every refusal is one line, like the ones in RejectsBadUsage.
        EXPECT_EQ(outcome.find('\n'), std::string::npos) << outcome;
    }
}

// The panel's --show: the history view (which reads the journal) or one card shown whole; any
// other value is refused in one line that says what it takes.
TEST(HostOptionsTest, PanelShowsAViewAfterItsScenario) {
    // The PanelView kind and card number after a panel parse. --show history needs --journal, and
    // card:N keeps N. Without --show, the view is Errors with card 0.
    const struct {
        std::vector<std::string> arguments;
        PanelView::Kind kind;
        uint32_t card;
    } taken[] = {
        {{"--show", "history", "--journal", "j.db"}, PanelView::Kind::History, 0},
        {{"--show=card:3", "--scenario", "a"}, PanelView::Kind::Card, 3},
        {{"--screenshot", "s.png", "--show", "card:12"}, PanelView::Kind::Card, 12},
        {{"--screenshot", "s.png"}, PanelView::Kind::Errors, 0},
    };
    for (const auto& c : taken) {
        HostOptions options;
        // Parsed as the panel; the host refuses --show outright, as the last check shows.
        ASSERT_EQ(Parse(c.arguments, &options, HostProgram::Panel), "run") << c.arguments[0];
        EXPECT_EQ(options.show.kind, c.kind) << c.arguments[0];
        EXPECT_EQ(options.show.card, c.card) << c.arguments[0];
    }
    // Each malformed value gets the same line, quoting the value back. Wrong case, trailing space,
    // a missing, zero, negative or non-numeric N, card:1000, a space instead of the colon, a bare
    // number and errors are all refused, although Errors is the kind used when no --show is given.
    for (const char* value :
         {"History", "history ", "histories", "card", "card:", "card:0", "card:-1", "card:x",
          "card:2x", "card:1000", "card 2", "2", "errors"}) {
        HostOptions options;
        // --journal is given every time, so the refusal comes from the value, not from a missing
        // journal.
        EXPECT_EQ(Parse({"--show", value, "--journal", "j.db"}, &options, HostProgram::Panel),
                  std::string("--show takes history or card:N (N from 1), not \"") + value + "\"");
    }
    HostOptions options;
    // The history view without a journal has its own line saying what to add.
    EXPECT_EQ(Parse({"--show", "history"}, &options, HostProgram::Panel),
              "--show history lists the journal's occurrences: give --journal FILE");
    // Without a program argument the same --show is read as the host's, which refuses it as a
    // panel option.
    EXPECT_EQ(Parse({"--show", "history", "--journal", "j.db"}, &options),
              "--show is an option of vorel-panel; vorel-host shows no window");
}

// The version text is the program name followed by VOREL_VERSION. --list-errors and
// --list-properties each parse as a run that sets its flag, with --json or --socket alongside.
TEST(HostOptionsTest, VersionAndListings) {
    HostOptions options;
    EXPECT_EQ(Parse({"--version"}, &options), "version");
    // String-literal concatenation makes the expected text at compile time, so VOREL_VERSION must
    // expand to a string literal.
    EXPECT_EQ(HostVersion(), "vorel-host " VOREL_VERSION);
    ASSERT_EQ(Parse({"--list-errors", "--json"}, &options), "run");
    EXPECT_TRUE(options.listErrors);
    ASSERT_EQ(Parse({"--list-properties", "--socket", "s"}, &options), "run");
    EXPECT_TRUE(options.listProperties);
    // The usage names every exit code.
    for (const char* code : {"  0  ", "  1  ", "  2  ", "  3  "}) {
        EXPECT_NE(HostUsage().find(code), std::string::npos) << code;
    }
}

}  // namespace
