// vorel-host --watch --snmp-agentx as a plant's monitor sees it: Debian's snmpd as the master
// agent on a free loopback port with a private configuration (its AgentX socket in the test's
// folder, an SNMPv3 user that must use authPriv, a v2c read-only community, notifications to a
// snmptrapd of the test's own), the printer simulator as the printer, and the net-snmp command
// line tools as the monitor. The tools read the test's small MIB module (tests/mibs) for names;
// the agent itself knows only numbers.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/child_process.h"
#include "tests/clean_stop.h"
#include "tests/free_port.h"
#include "tests/text_occurrences.h"
#include "tests/wait_until.h"

namespace {

using namespace std::chrono_literals;

// Generous: under emulation the host and the simulator run in qemu.
constexpr auto kStartLimit = 60s;
constexpr auto kChangeLimit = 30s;
// The subagent tries the master again every 5 s; the master itself starts within a second.
constexpr auto kReconnectLimit = 15s;

const std::string kDevice = "2000001";
const char kMib[] = "PRINTER-ALERT-TABLE-MIB";
const char kUser[] = "monitor";
const char kAuthPass[] = "auth-pass-phrase";
const char kPrivPass[] = "priv-pass-phrase";
const char kPrinterV2Alert[] = ".1.3.6.1.2.1.43.18.2.0.1";

// "prtAlertCode.2000001.3 = jam" lines (-OQ -Os) as a map; a quoted string keeps its quotes,
// and octets shown in hex their trailing space ("04 00 ").
std::map<std::string, std::string> Values(const std::string& output) {
    std::map<std::string, std::string> values;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t equals = line.find(" = ");
        if (equals == std::string::npos) continue;
        std::string value = line.substr(equals + 3);
        while (!value.empty() && value.back() == ' ') value.pop_back();
        values[line.substr(0, equals)] = value;
    }
    return values;
}

std::string Describe(const std::map<std::string, std::string>& values) {
    std::string text;
    for (const auto& [name, value] : values) text += name + " = " + value + "\n";
    return text;
}

// The prtAlertIndex values of a walk of the alert table, in order.
std::vector<int> AlertIndexes(const std::map<std::string, std::string>& table) {
    std::vector<int> indexes;
    const std::string column = "prtAlertIndex." + kDevice + ".";
    for (const auto& [name, value] : table) {
        if (name.rfind(column, 0) == 0) indexes.push_back(std::stoi(value));
    }
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

// The commands of docs/snmp.md, one for each line of its examples that starts with "$ snmp",
// as words ('…' in single quotes is one word).
std::vector<std::vector<std::string>> DocumentedCommands() {
    std::vector<std::vector<std::string>> commands;
    std::ifstream docs(VOREL_SOURCE_DIR "/docs/snmp.md");
    std::string line;
    while (std::getline(docs, line)) {
        if (line.rfind("$ snmp", 0) != 0) continue;
        std::vector<std::string> words;
        std::string word;
        bool quoted = false;
        for (const char c : line.substr(2)) {
            if (c == '\'') {
                quoted = !quoted;
            } else if (c == ' ' && !quoted) {
                if (!word.empty()) words.push_back(word);
                word.clear();
            } else {
                word += c;
            }
        }
        if (!word.empty()) words.push_back(word);
        commands.push_back(words);
    }
    return commands;
}

class SnmpAgentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/snmp_agent_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        agentPort_ = FreeUdpPort();
        trapPort_ = FreeUdpPort();
        ASSERT_NE(agentPort_, 0);
        ASSERT_NE(trapPort_, 0);
        ASSERT_NE(agentPort_, trapPort_);
        socket_ = "@snmp-agent-test-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::ofstream master(folder_ + "/snmpd.conf");
        master << "agentaddress udp:127.0.0.1:" << agentPort_ << "\n"
               << "master agentx\nagentXSocket " << folder_ << "/agentx\nagentXPerms 0600 0700\n"
               << "rocommunity public 127.0.0.1\n"
               << "createUser " << kUser << " SHA \"" << kAuthPass << "\" AES \"" << kPrivPass
               << "\"\nrouser " << kUser << " priv\n"
               << "trap2sink 127.0.0.1:" << trapPort_ << " public\n";
        master.close();
        std::ofstream receiver(folder_ + "/snmptrapd.conf");
        receiver << "authCommunity log public\n";
        receiver.close();
        StartTrapReceiver();
        StartMaster();
        simulator_ = std::make_unique<TestProcess>(
            std::vector<std::string>{VOREL_SIMULATOR_BINARY, "--socket", socket_}, true);
        ASSERT_TRUE(simulator_->WaitForOutput("listening on", kStartLimit))
            << simulator_->Describe();
    }

    void TearDown() override {
        if (host_) ExpectCleanStop(*host_, kStartLimit);
        host_.reset();
        simulator_.reset();
        master_.reset();
        receiver_.reset();
        ASSERT_EQ(std::system(("rm -rf '" + folder_ + "'").c_str()), 0);
    }

    // The net-snmp programs with no MIB files but the test's and their files in the folder.
    std::vector<std::string> Tool(const std::string& program,
                                  const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {"/usr/bin/env", "MIBS=" + std::string(kMib),
                                            "MIBDIRS=" VOREL_TEST_MIBS,
                                            "SNMP_PERSISTENT_DIR=" + folder_ + "/persist", program};
        command.insert(command.end(), arguments.begin(), arguments.end());
        return command;
    }

    void StartMaster() {
        master_ = std::make_unique<TestProcess>(
            Tool(VOREL_SNMPD, {"-f", "-Lo", "-C", "-c", folder_ + "/snmpd.conf"}), false);
        ASSERT_TRUE(master_->WaitForOutput("NET-SNMP version", kStartLimit)) << master_->Describe();
    }

    void StartTrapReceiver() {
        receiver_ = std::make_unique<TestProcess>(
            Tool(VOREL_SNMPTRAPD, {"-f", "-Lo", "-On", "-C", "-c", folder_ + "/snmptrapd.conf",
                                   "udp:127.0.0.1:" + std::to_string(trapPort_)}),
            false);
        ASSERT_TRUE(receiver_->WaitForOutput("NET-SNMP version", kStartLimit))
            << receiver_->Describe();
    }

    // Until the host has the plugin's errors and its subagent is registered.
    void StartHost() {
        host_ = std::make_unique<TestProcess>(
            std::vector<std::string>{VOREL_HOST_BINARY, "--watch", "--socket", socket_, "--plugin",
                                     VOREL_PLUGIN_FILE, "--reply-timeout", "1000", "--snmp-agentx",
                                     folder_ + "/agentx"},
            false);
        ASSERT_TRUE(host_->WaitForOutput("watching the printer's errors", kStartLimit, true))
            << host_->Describe();
        ASSERT_TRUE(WaitUntil([&] { return HostSaid("snmp: registered with the master agent"); },
                              kStartLimit))
            << host_->Describe();
    }

    bool HostSaid(const std::string& text) {
        return host_->Output().find(text) != std::string::npos ||
               host_->Errors().find(text) != std::string::npos;
    }

    void Printer(const std::string& command) {
        ASSERT_TRUE(simulator_->WriteInput(command + "\n")) << simulator_->Describe();
    }

    // What a tool printed; empty when it failed.
    std::string Run(const std::string& program, const std::vector<std::string>& arguments) {
        TestProcess tool(Tool(program, arguments), false);
        if (!tool.WaitExit(kChangeLimit) || tool.ExitCode() != 0) {
            lastFailure_ = tool.Describe();
            return "";
        }
        return tool.Output();
    }

    std::string Agent() const { return "127.0.0.1:" + std::to_string(agentPort_); }

    // A v2c walk of what lies under name, as the monitor's names.
    std::map<std::string, std::string> Walk(const std::string& name) {
        return Values(Run(VOREL_SNMPWALK, {"-v2c", "-c", "public", "-OQ", "-Os", Agent(), name}));
    }

    std::map<std::string, std::string> Get(const std::vector<std::string>& names) {
        std::vector<std::string> arguments = {"-v2c", "-c", "public", "-OQ", "-Os", Agent()};
        arguments.insert(arguments.end(), names.begin(), names.end());
        return Values(Run(VOREL_SNMPGET, arguments));
    }

    std::string Device(const std::string& column) {
        const std::string name = column + "." + kDevice;
        return Get({name})[name];
    }

    // The notifications snmptrapd logged for printerV2Alert, one line each.
    std::vector<std::string> Alerts() {
        std::vector<std::string> alerts;
        std::istringstream lines(receiver_->Output());
        std::string line;
        while (std::getline(lines, line)) {
            if (line.find(std::string("OID: ") + kPrinterV2Alert) != std::string::npos) {
                alerts.push_back(line);
            }
        }
        return alerts;
    }

    std::string folder_;
    std::string socket_;
    int agentPort_ = 0;
    int trapPort_ = 0;
    std::string lastFailure_;
    std::unique_ptr<TestProcess> receiver_;
    std::unique_ptr<TestProcess> master_;
    std::unique_ptr<TestProcess> simulator_;
    std::unique_ptr<TestProcess> host_;
};

struct AlertCase {
    const char* error;
    std::vector<const char*> raise;
    std::vector<const char*> clear;  // empty: a reminder, which only an answer clears
    const char* description;         // a part of prtAlertDescription
    const char* severity;
    const char* training;
    const char* group;
    const char* code;
    const char* detected;  // hrPrinterDetectedErrorState
    const char* deviceStatus;
    const char* printerStatus;
};

// Each error raised and cleared in turn. Its row has the mapping's values, the bits and the
// device's status follow it, the row goes on the clear and every new row has a higher index;
// the counters count every row and the critical ones.
TEST_F(SnmpAgentTest, EachErrorHasItsRowItsBitsAndTheDevicesStatusUntilItClears) {
    const std::vector<AlertCase> cases = {
        {"cutter jam",
         {"set \"Cutter Error\" True"},
         {"set \"Cutter Error\" False"},
         "\"Cutter jammed: ",
         "critical",
         "trained",
         "mediaPath",
         "jam",
         "\"04 00 \"",
         "down",
         "other"},
        {"print head too hot",
         {"set \"Printhead Overtemp Error\" True"},
         {"set \"Printhead Overtemp Error\" False"},
         "\"Print head too hot: ",
         "critical",
         "noInterventionRequired",
         "marker",
         "subunitOverTemperature",
         "\"00 00 \"",
         "down",
         "other"},
        {"media out",
         {"set \"Substrate Out Error\" True"},
         {"set \"Substrate Out Error\" False"},
         "\"Media out: ",
         "critical",
         "untrained",
         "input",
         "inputMediaSupplyEmpty",
         "\"40 00 \"",
         "down",
         "other"},
        {"ribbon out",
         {"set \"Ribbon Stall Error\" True"},
         {"set \"Ribbon Stall Error\" False"},
         "\"Ribbon out: ",
         "critical",
         "untrained",
         "markerSupplies",
         "markerPrintRibbonEmpty",
         "\"10 00 \"",
         "down",
         "other"},
        // The parameters of the state value are in the description.
        {"media and ribbon mismatch",
         {"set \"Substrate Label Ribbon\" 42", "set \"MediaMismatch\" True"},
         {"set \"MediaMismatch\" False"},
         "\"Media and ribbon do not match: The loaded media asks for ribbon 42;",
         "critical",
         "untrained",
         "markerSupplies",
         "other",
         "\"01 00 \"",
         "down",
         "other"},
        {"cutter reminder",
         {"set \"Cutter Usage Counter\" 1300"},
         {},
         "\"Clean the cutter: ",
         "warning",
         "trained",
         "mediaPath",
         "other",
         "\"00 02 \"",
         "warning",
         "idle"},
    };
    StartHost();
    ASSERT_TRUE(WaitUntil([&] { return Device("hrDeviceStatus") == "running"; }, kChangeLimit))
        << Device("hrDeviceStatus") << lastFailure_;
    EXPECT_EQ(Device("hrPrinterStatus"), "idle");
    EXPECT_EQ(Device("hrPrinterDetectedErrorState"), "\"00 00 \"");

    int lastIndex = 0;
    int critical = 0;
    for (size_t i = 0; i < cases.size(); ++i) {
        const AlertCase& c = cases[i];
        SCOPED_TRACE(c.error);
        for (const char* command : c.raise) Printer(command);
        std::map<std::string, std::string> table;
        ASSERT_TRUE(WaitUntil(
            [&] { return AlertIndexes(table = Walk("prtAlertTable")).size() == 1; }, kChangeLimit))
            << Describe(table) << lastFailure_ << host_->Describe();
        const int index = AlertIndexes(table)[0];
        EXPECT_GT(index, lastIndex) << "an index was given twice";
        lastIndex = index;
        const std::string row = "." + kDevice + "." + std::to_string(index);
        EXPECT_EQ(table["prtAlertSeverityLevel" + row], c.severity);
        EXPECT_EQ(table["prtAlertTrainingLevel" + row], c.training);
        EXPECT_EQ(table["prtAlertGroup" + row], c.group);
        EXPECT_EQ(table["prtAlertGroupIndex" + row], "-1");
        EXPECT_EQ(table["prtAlertLocation" + row], "-2");
        EXPECT_EQ(table["prtAlertCode" + row], c.code);
        EXPECT_EQ(table["prtAlertDescription" + row].rfind(c.description, 0), 0u)
            << table["prtAlertDescription" + row];
        EXPECT_EQ(Device("hrPrinterDetectedErrorState"), c.detected);
        EXPECT_EQ(Device("hrDeviceStatus"), c.deviceStatus);
        EXPECT_EQ(Device("hrPrinterStatus"), c.printerStatus);
        if (std::string(c.severity) == "critical") ++critical;
        const auto counters =
            Get({"prtAlertCriticalEvents." + kDevice, "prtAlertAllEvents." + kDevice});
        EXPECT_EQ(counters.at("prtAlertCriticalEvents." + kDevice), std::to_string(critical));
        EXPECT_EQ(counters.at("prtAlertAllEvents." + kDevice), std::to_string(i + 1));
        if (c.clear.empty()) continue;
        for (const char* command : c.clear) Printer(command);
        ASSERT_TRUE(WaitUntil([&] { return AlertIndexes(table = Walk("prtAlertTable")).empty(); },
                              kChangeLimit))
            << Describe(table) << lastFailure_;
        EXPECT_EQ(Device("hrDeviceStatus"), "running");
        EXPECT_EQ(Device("hrPrinterDetectedErrorState"), "\"00 00 \"");
    }
}

// The monitor's way: SNMPv3 with authPriv reads the table (two rows while the cutter jam and a
// reminder stand), a user that asks without privacy is refused, and the row of the jam goes
// when it clears while the reminder's stays.
TEST_F(SnmpAgentTest, AnAuthPrivUserReadsTheTableWithItsRows) {
    StartHost();
    Printer("set \"Cutter Error\" True");
    Printer("set \"Cutter Usage Counter\" 1300");
    const std::vector<std::string> v3 = {"-v3", "-l",  "authPriv", "-u",      kUser,
                                         "-a",  "SHA", "-A",       kAuthPass, "-x",
                                         "AES", "-X",  kPrivPass,  "-Cw",     "1000"};
    auto table = [&](const std::vector<std::string>& security) {
        std::vector<std::string> arguments = security;
        arguments.push_back("-Ci");  // with the index, which starts each row
        arguments.push_back(Agent());
        arguments.push_back("prtAlertTable");
        return Run(VOREL_SNMPTABLE, arguments);
    };
    std::string shown;
    ASSERT_TRUE(WaitUntil(
        [&] {
            shown = table(v3);
            return Occurrences(shown, "\n2000001.") == 2;
        },
        kChangeLimit))
        << shown << lastFailure_;
    std::printf("%s", shown.c_str());
    EXPECT_NE(shown.find("critical"), std::string::npos) << shown;
    EXPECT_NE(shown.find("jam"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"Cutter jammed: The cutter cannot return to its home position.\""),
              std::string::npos)
        << shown;
    EXPECT_NE(shown.find("warning"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\"Clean the cutter: "), std::string::npos) << shown;

    std::vector<std::string> authNoPriv(v3.begin(), v3.begin() + 9);
    authNoPriv[2] = "authNoPriv";
    EXPECT_EQ(table(authNoPriv), "") << "read without privacy";

    Printer("set \"Cutter Error\" False");
    ASSERT_TRUE(WaitUntil(
        [&] {
            shown = table(v3);
            return Occurrences(shown, "\n2000001.") == 1;
        },
        kChangeLimit))
        << shown << lastFailure_;
    EXPECT_EQ(shown.find("jam"), std::string::npos) << shown;
    EXPECT_NE(shown.find("Clean the cutter"), std::string::npos) << shown;
}

// printerV2Alert for each critical alert added, with the RFC's varbinds of its row, and none
// for a warning.
TEST_F(SnmpAgentTest, ACriticalAlertReachesTheTrapReceiverWithItsRow) {
    StartHost();
    Printer("set \"Cutter Error\" True");
    ASSERT_TRUE(WaitUntil([&] { return Alerts().size() == 1; }, kChangeLimit))
        << receiver_->Describe();
    const std::string alert = Alerts()[0];
    std::printf("%s\n", alert.c_str());
    const std::string row = "." + kDevice + ".1 = ";
    for (const std::string& varbind : {".1.3.6.1.2.1.43.18.1.1.1" + row + "INTEGER: 1",
                                       ".1.3.6.1.2.1.43.18.1.1.2" + row + "INTEGER: critical(3)",
                                       ".1.3.6.1.2.1.43.18.1.1.4" + row + "INTEGER: mediaPath(13)",
                                       ".1.3.6.1.2.1.43.18.1.1.5" + row + "INTEGER: -1",
                                       ".1.3.6.1.2.1.43.18.1.1.6" + row + "INTEGER: -2",
                                       ".1.3.6.1.2.1.43.18.1.1.7" + row + "INTEGER: jam(8)"}) {
        EXPECT_NE(alert.find(varbind), std::string::npos) << varbind << "\n" << alert;
    }
    // The training level is no object of the notification.
    EXPECT_EQ(alert.find(".1.3.6.1.2.1.43.18.1.1.3."), std::string::npos) << alert;

    // A reminder (row 2) is a warning: the next notification is the overheat's, row 3.
    Printer("set \"Cutter Usage Counter\" 1300");
    Printer("set \"Printhead Overtemp Error\" True");
    ASSERT_TRUE(WaitUntil([&] { return Alerts().size() >= 2; }, kChangeLimit))
        << receiver_->Describe();
    EXPECT_NE(Alerts()[1].find(".1.3.6.1.2.1.43.18.1.1.7." + kDevice +
                               ".3 = INTEGER: subunitOverTemperature(36)"),
              std::string::npos)
        << Alerts()[1];
    EXPECT_EQ(Alerts().size(), 2u) << receiver_->Describe();
}

// A printer the host has lost, or one that stopped answering, is down and offline; back, it
// runs again.
// The commands docs/snmp.md gives a monitor, as written there but for the module's folder, the
// agent's address and the pass phrases: each answers without a word on standard error (a `+`
// before the module had every one print some 500 lines about the standard modules Debian does
// not ship), and snmptrapd starts without a complaint.
TEST_F(SnmpAgentTest, TheDocumentedCommandsRunClean) {
    StartHost();
    Printer("set \"Cutter Error\" True");
    ASSERT_TRUE(WaitUntil([&] { return !Walk("prtAlertTable").empty(); }, kChangeLimit))
        << lastFailure_;
    const std::map<std::string, std::string> programs = {
        {"snmptranslate", VOREL_SNMPTRANSLATE},
        {"snmptable", VOREL_SNMPTABLE},
        {"snmpget", VOREL_SNMPGET},
        {"snmpwalk", VOREL_SNMPWALK},
        {"snmptrapd", VOREL_SNMPTRAPD},
    };
    const std::vector<std::vector<std::string>> commands = DocumentedCommands();
    std::set<std::string> run;
    for (const std::vector<std::string>& command : commands) {
        std::string written;
        for (const std::string& word : command) written += " " + word;
        SCOPED_TRACE(written);
        ASSERT_EQ(programs.count(command.front()), 1u);
        run.insert(command.front());
        std::vector<std::string> arguments = {"/usr/bin/env",
                                              "SNMP_PERSISTENT_DIR=" + folder_ + "/persist",
                                              programs.at(command.front())};
        for (size_t i = 1; i < command.size(); ++i) {
            const std::string& word = command[i];
            const std::string& before = command[i - 1];
            // The module alone: "-m +MODULE" would add it to the standard modules.
            if (before == "-m") {
                EXPECT_NE(word.front(), '+');
            }
            if (word == "DIR" || word == "+DIR") {
                arguments.push_back(word.substr(0, word.size() - 3) + VOREL_TEST_MIBS);
            } else if (word == "printer-host") {
                arguments.push_back(Agent());
            } else if (word == "…" && (before == "-A" || before == "-X")) {
                arguments.push_back(before == "-A" ? kAuthPass : kPrivPass);
            } else if (word == "…") {
                // The authentication and privacy left out.
                arguments.insert(arguments.end(),
                                 {"-a", "SHA", "-A", kAuthPass, "-x", "AES", "-X", kPrivPass});
            } else {
                arguments.push_back(word);
            }
        }
        if (command.front() == "snmptrapd") {
            // A receiver of its own beside the test's, with the test's configuration.
            const int port = FreeUdpPort();
            ASSERT_NE(port, 0);
            arguments.insert(arguments.end(), {"-C", "-c", folder_ + "/snmptrapd.conf",
                                               "udp:127.0.0.1:" + std::to_string(port)});
            TestProcess receiver(arguments, false);
            ASSERT_TRUE(receiver.WaitForOutput("NET-SNMP version", kStartLimit))
                << receiver.Describe();
            receiver.Signal(SIGTERM);
            ASSERT_TRUE(receiver.WaitExit(kStartLimit)) << receiver.Describe();
            EXPECT_EQ(receiver.Output().rfind("NET-SNMP version", 0), 0u) << receiver.Describe();
            EXPECT_EQ(receiver.Errors(), "") << receiver.Describe();
            continue;
        }
        TestProcess tool(arguments, false);
        ASSERT_TRUE(tool.WaitExit(kChangeLimit)) << tool.Describe();
        EXPECT_EQ(tool.ExitCode(), 0) << tool.Describe();
        EXPECT_NE(tool.Output(), "") << tool.Describe();
        EXPECT_EQ(tool.Errors(), "") << tool.Describe();
    }
    EXPECT_EQ(run, (std::set<std::string>{"snmptranslate", "snmptable", "snmpget", "snmpwalk",
                                          "snmptrapd"}));
}

TEST_F(SnmpAgentTest, ALostOrHungPrinterIsDown) {
    StartHost();
    ASSERT_TRUE(WaitUntil([&] { return Device("hrDeviceStatus") == "running"; }, kChangeLimit))
        << lastFailure_;
    simulator_->Signal(SIGSTOP);
    ASSERT_TRUE(WaitUntil([&] { return Device("hrDeviceStatus") == "down"; }, kChangeLimit))
        << host_->Describe();
    EXPECT_EQ(Device("hrPrinterStatus"), "unknown");
    EXPECT_EQ(Device("hrPrinterDetectedErrorState"), "\"02 00 \"");  // offline
    simulator_->Signal(SIGCONT);
    ASSERT_TRUE(WaitUntil([&] { return Device("hrDeviceStatus") == "running"; }, kChangeLimit))
        << host_->Describe();
    EXPECT_EQ(Device("hrPrinterDetectedErrorState"), "\"00 00 \"");

    simulator_.reset();
    ASSERT_TRUE(WaitUntil([&] { return Device("hrDeviceStatus") == "down"; }, kChangeLimit))
        << host_->Describe();
    EXPECT_EQ(Device("hrPrinterDetectedErrorState"), "\"02 00 \"");
}

// The master killed and started again: the subagent says so in one line, registers again
// within its retry interval, and the table is whole again with the same indexes. The printer's
// row of hrDeviceTable stands beside the master's own devices throughout.
TEST_F(SnmpAgentTest, AfterTheMasterRestartsTheTableIsWholeAgain) {
    StartHost();
    Printer("set \"Cutter Error\" True");
    Printer("set \"Cutter Usage Counter\" 1300");
    std::map<std::string, std::string> table;
    ASSERT_TRUE(WaitUntil([&] { return AlertIndexes(table = Walk("prtAlertTable")).size() == 2; },
                          kChangeLimit))
        << Describe(table) << lastFailure_;
    const std::map<std::string, std::string> before = table;
    const std::map<std::string, std::string> devices = Walk("hrDeviceType");
    EXPECT_EQ(devices.at("hrDeviceType." + kDevice), "hrDevice.1.5") << Describe(devices);
    EXPECT_GT(devices.size(), 1u) << "the master's own devices are gone: " << Describe(devices);

    master_->Signal(SIGKILL);
    ASSERT_TRUE(master_->WaitExit(kChangeLimit));
    ASSERT_TRUE(WaitUntil([&] { return HostSaid("snmp: lost the master agent"); }, kChangeLimit))
        << host_->Describe();
    const auto restarted = std::chrono::steady_clock::now();
    StartMaster();
    ASSERT_TRUE(WaitUntil([&] { return AlertIndexes(table = Walk("prtAlertTable")).size() == 2; },
                          kReconnectLimit))
        << Describe(table) << lastFailure_ << host_->Describe();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - restarted).count();
    std::printf("the rows were back %.1f s after the master restarted\n", took);
    // The times are worked out at each reading and may differ by a tick.
    for (const auto& [name, value] : before) {
        if (name.rfind("prtAlertTime", 0) == 0) continue;
        EXPECT_EQ(table[name], value) << name;
    }
    const std::string said = host_->Output() + host_->Errors();
    EXPECT_EQ(Occurrences(said, "snmp: lost the master agent"), 1) << said;
    EXPECT_EQ(Occurrences(said, "snmp: registered with the master agent"), 2) << said;
}

}  // namespace
