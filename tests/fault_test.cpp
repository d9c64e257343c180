// Faults of the printer's property server, played by picl-fault-server in a process of its own,
// against the host program vorel-host with the plugin loaded: whatever the server does, the host
// must neither crash nor hang, and must show the printer's current values. Every wait has a
// deadline, and every child is killed when its test ends.
#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/child_process.h"
#include "tests/text_occurrences.h"

namespace {

using namespace std::chrono_literals;

// Generous: the sanitizer builds start programs and load the plugin slowly.
constexpr auto kStartLimit = 30s;
constexpr auto kRunLimit = 90s;
constexpr auto kStopLimit = 15s;

// What the programs touch costs this many times its size: ThreadSanitizer keeps shadow memory
// of about four times the size.
#if defined(__SANITIZE_THREAD__)
constexpr long kMemoryFactor = 6;
#else
constexpr long kMemoryFactor = 1;
#endif

const char kPrinterComponent[] = "B80EB2EA-4F49-423A-875C-8ACB1ACB9734";

// Printer properties that the plugin's Init has to ask for when a subscribe-all answer leaves
// them out; their GUIDs as fallbacks name them.
struct Unlisted {
    const char* name;
    const char* key;  // group GUID ":" property GUID
};
const Unlisted kUnlisted[] = {
    {"Printhead Overtemp Error",
     "2EBF9DEF-D51C-47FE-935E-5EDCC530B867:583003D8-FD30-4A86-9CBB-D06C985CFB14"},
    {"Printhead Undertemp Error",
     "2EBF9DEF-D51C-47FE-935E-5EDCC530B867:CB6F9248-2A4A-4006-B317-BC17265ADC1A"},
    {"Cutter Error", "2EBF9DEF-D51C-47FE-935E-5EDCC530B867:79D1573E-0B53-4C5B-9DC2-C9105D9C7FF5"},
    {"Ribbon Stall Error",
     "2EBF9DEF-D51C-47FE-935E-5EDCC530B867:4FAA3405-3991-4F8D-9111-7072F19692C2"},
    {"Substrate Stall Error",
     "2EBF9DEF-D51C-47FE-935E-5EDCC530B867:781C3720-7250-405B-BFB0-8D2BF64F86F9"},
    {"Ribbon Color", "CC359C57-F0F2-44E3-9940-3F1BFF1685BC:44AB42C3-3804-4D41-805A-F7D59E3C9982"},
};
constexpr int kUnlistedCount = sizeof(kUnlisted) / sizeof(kUnlisted[0]);

std::vector<std::string> UnlistedOptions() {
    std::vector<std::string> options;
    for (const Unlisted& property : kUnlisted) {
        options.push_back("--unlisted");
        options.push_back(property.name);
    }
    return options;
}

// What the host program says about Init: how long it took, how many requests it sent and how
// many fallbacks the plugin published.
struct InitReport {
    bool found = false;
    double milliseconds = 0;
    int requests = -1;
    int fallbacks = -1;
};

// The number that follows the first occurrence of label in text, or fallback.
double NumberAfter(const std::string& text, const std::string& label, double fallback) {
    const size_t at = text.find(label);
    if (at == std::string::npos) return fallback;
    const char* start = text.c_str() + at + label.size();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    return end == start ? fallback : value;
}

InitReport ReadInitReport(const std::string& text) {
    InitReport report;
    const size_t at = text.find("Init took ");
    if (at == std::string::npos) return report;
    report.found = true;
    const std::string line = text.substr(at, text.find('\n', at) - at);
    report.milliseconds = NumberAfter(line, "Init took ", -1);
    report.requests = static_cast<int>(NumberAfter(line, " ms and sent ", -1));
    report.fallbacks = text.find("fallbacks used: none") != std::string::npos
                           ? 0
                           : static_cast<int>(NumberAfter(text, "fallbacks used: ", -1));
    return report;
}

// The text between the first "before" after from and the next "after", or empty.
std::string Between(const std::string& text, size_t from, const std::string& before,
                    const std::string& after) {
    const size_t start = text.find(before, from);
    if (start == std::string::npos) return std::string();
    const size_t end = text.find(after, start + before.size());
    if (end == std::string::npos) return std::string();
    return text.substr(start + before.size(), end - start - before.size());
}

// The state changes of --json output, one a line, as "name: state [parameters]".
std::vector<std::string> StateChanges(const std::string& json) {
    std::vector<std::string> changes;
    std::istringstream lines(json);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("{\"type\": \"state\", ", 0) != 0) continue;
        changes.push_back(Between(line, 0, "\"name\": \"", "\"") + ": " +
                          Between(line, 0, "\"state\": \"", "\"") + " [" +
                          Between(line, 0, "\"parameters\": [", "]") + "]");
    }
    return changes;
}

// The value of one line of /proc/PID/status ("VmHWM", "SigBlk", ...), or "".
std::string ProcessStatusField(pid_t pid, const std::string& name) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(name + ":", 0) == 0) return line.substr(name.size() + 1);
    }
    return "";
}

// The peak resident memory of a process in KiB, or -1.
long PeakResidentKiB(pid_t pid) {
    const std::string peak = ProcessStatusField(pid, "VmHWM");
    return peak.empty() ? -1 : std::stol(peak);
}

class FaultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vorel-fault-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr) << "mkdtemp: " << errno;
        dir_ = pattern;
        socket_ = dir_ + "/printer.sock";
    }

    void TearDown() override {
        for (const std::string& file : files_) ::unlink(file.c_str());
        ::unlink(socket_.c_str());
        ::rmdir(dir_.c_str());
    }

    // Starts picl-fault-server on the test's socket and waits until it listens.
    void StartServer(std::unique_ptr<TestProcess>* server,
                     const std::vector<std::string>& options) {
        std::vector<std::string> arguments = {VOREL_FAULT_SERVER, "--socket", socket_};
        arguments.insert(arguments.end(), options.begin(), options.end());
        *server = std::make_unique<TestProcess>(arguments, false);
        ASSERT_TRUE((*server)->Started()) << (*server)->Describe();
        ASSERT_TRUE((*server)->WaitForOutput("listening on", kStartLimit)) << (*server)->Describe();
    }

    // Starts vorel-host with the plugin on the test's socket: with a scenario it runs it,
    // without one it reads steps from its standard input.
    void StartHost(std::unique_ptr<TestProcess>* host, const std::vector<std::string>& options,
                   const std::string& scenario = std::string()) {
        std::vector<std::string> arguments = {VOREL_HOST_BINARY, "--plugin", VOREL_PLUGIN_FILE,
                                              "--socket", socket_};
        arguments.insert(arguments.end(), options.begin(), options.end());
        if (!scenario.empty()) {
            const std::string path = dir_ + "/steps.scenario";
            std::ofstream(path) << scenario;
            files_.push_back(path);
            arguments.push_back("--scenario");
            arguments.push_back(path);
        }
        *host = std::make_unique<TestProcess>(arguments, scenario.empty());
        ASSERT_TRUE((*host)->Started()) << (*host)->Describe();
    }

    void RunHost(std::unique_ptr<TestProcess>* host, const std::vector<std::string>& options,
                 const std::string& scenario) {
        ASSERT_NO_FATAL_FAILURE(StartHost(host, options, scenario));
        ASSERT_TRUE((*host)->WaitExit(kRunLimit)) << "the host hangs\n" << (*host)->Describe();
    }

    // Stops a server that is still running, politely, so that it reports what it did.
    static void StopServer(TestProcess& server) {
        server.Signal(SIGTERM);
        ASSERT_TRUE(server.WaitExit(kStopLimit)) << server.Describe();
        ExpectCleanExit(server, 0);
    }

    // No sanitizer report and no crash: the run ended with the expected exit code.
    static void ExpectCleanExit(const TestProcess& process, int code) {
        EXPECT_EQ(process.ExitCode(), code) << process.Describe();
        for (const char* report : {"Sanitizer", "runtime error:"}) {
            EXPECT_EQ(process.Errors().find(report), std::string::npos) << process.Describe();
        }
    }

    std::string dir_;
    std::string socket_;
    std::vector<std::string> files_;
};

// The server exits abruptly while Init asks it for the properties its subscribe-all answer left
// out: the request under way runs out at its time-out, the later ones fail at once, and Init
// ends with fallbacks for every property it did not get.
class ServerDiesDuringInit : public FaultTest, public ::testing::WithParamInterface<int> {};

TEST_P(ServerDiesDuringInit, InitEndsWithFallbacksAndTheLossIsShown) {
    const int answered = GetParam();
    const int replyTimeout = 500;
    std::vector<std::string> options = UnlistedOptions();
    options.push_back("--die-after-requests");
    options.push_back(std::to_string(answered));
    std::unique_ptr<TestProcess> server;
    ASSERT_NO_FATAL_FAILURE(StartServer(&server, options));

    std::unique_ptr<TestProcess> host;
    ASSERT_NO_FATAL_FAILURE(RunHost(&host, {"--reply-timeout", std::to_string(replyTimeout)},
                                    "expect error \"Sensor media out\" Inactive\n"
                                    "expect error \"Sensor cutter cannot find home\" Inactive\n"));
    ExpectCleanExit(*host, 0);
    ASSERT_TRUE(server->WaitExit(kStopLimit)) << server->Describe();
    EXPECT_EQ(server->TermSignal(), SIGKILL) << server->Describe();
    EXPECT_NE(server->Output().find("exiting abruptly at subscribe request message " +
                                    std::to_string(answered + 1)),
              std::string::npos)
        << server->Describe();

    const std::string shown = host->Output();
    const InitReport init = ReadInitReport(shown);
    ASSERT_TRUE(init.found) << host->Describe();
    EXPECT_EQ(init.requests, answered + 1) << shown;
    // At most one time-out per property asked for.
    EXPECT_LT(init.milliseconds, kUnlistedCount * replyTimeout) << shown;
    EXPECT_EQ(init.fallbacks, kUnlistedCount - answered) << shown;
    int named = 0;
    for (const Unlisted& property : kUnlisted) {
        named += Occurrences(
            shown, std::string("(component ") + kPrinterComponent + " lacks " + property.key + ")");
    }
    EXPECT_EQ(named, kUnlistedCount - answered) << shown;
    EXPECT_NE(shown.find("24 errors published"), std::string::npos) << shown;
    EXPECT_NE(shown.find("connection to the printer server lost; reconnecting"), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("passed: 2 steps"), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(AfterAnswers, ServerDiesDuringInit, ::testing::Values(0, 3, 5));

// The server is killed while the host runs, and comes back with values that changed while it
// was down: an error raised before clears, one that was clear is raised, a counter moved on.
TEST_F(FaultTest, PrinterChangedWhileTheServerWasDown) {
    std::unique_ptr<TestProcess> server;
    ASSERT_NO_FATAL_FAILURE(StartServer(&server, {}));
    std::unique_ptr<TestProcess> host;
    ASSERT_NO_FATAL_FAILURE(StartHost(&host, {"--reply-timeout", "1000"}));
    ASSERT_TRUE(host->WaitForOutput("reading steps from standard input", kStartLimit))
        << host->Describe();

    ASSERT_TRUE(
        host->WriteInput("set \"Substrate Out Error\" True\n"
                         "expect error \"Sensor media out\" Active\n"
                         "set \"Cutter Usage Counter\" 500\n"
                         "expect printer \"Cutter Usage Counter\" 500\n"));
    ASSERT_TRUE(host->WaitForOutput("line 4: ok", kStartLimit)) << host->Describe();
    ASSERT_TRUE(host->WaitForOutput("line 2: ok", 1s)) << host->Describe();

    server->Signal(SIGKILL);
    ASSERT_TRUE(server->WaitExit(kStopLimit)) << server->Describe();
    ASSERT_TRUE(host->WaitForOutput("connection to the printer server lost", kStartLimit))
        << host->Describe();
    // While it was down: the media was refilled, the cutter jammed, the counter went on.
    ASSERT_NO_FATAL_FAILURE(
        StartServer(&server, {"--set", "Substrate Out Error=False", "--set", "Cutter Error=True",
                              "--set", "Cutter Usage Counter=777"}));
    ASSERT_TRUE(host->WaitForOutput("reconnected to the printer server", kStartLimit))
        << host->Describe();

    ASSERT_TRUE(
        host->WriteInput("expect error \"Sensor media out\" Inactive within 5000\n"
                         "expect error \"Sensor cutter cannot find home\" Active\n"
                         "expect printer \"Cutter Usage Counter\" 777\n"
                         "expect printer \"Substrate Out Error\" False\n"
                         // And the errors follow the new server from here on.
                         "set \"Cutter Error\" False\n"
                         "expect error \"Sensor cutter cannot find home\" Inactive\n"));
    for (int line = 5; line <= 10; ++line) {
        if (line == 9) continue;
        EXPECT_TRUE(host->WaitForOutput("line " + std::to_string(line) + ": ok", kStartLimit))
            << host->Describe();
    }
    host->CloseInput();
    ASSERT_TRUE(host->WaitExit(kStopLimit)) << host->Describe();
    ExpectCleanExit(*host, 0);
    EXPECT_EQ(host->Errors().find("stdin:"), std::string::npos) << host->Describe();
    StopServer(*server);
}

// Answers that come after Init stopped waiting answer no request: Init ends with fallbacks. Yet
// they are the printer's values, so each replaces its fallback as it arrives and the errors it
// holds are raised; values pushed later still reach the detectors.
TEST_F(FaultTest, LateAnswersReplaceTheFallbacksAndLaterUpdatesStillWork) {
    const int late = 1000;
    std::vector<std::string> options = UnlistedOptions();
    for (const char* raised :
         {"Cutter Error=True", "Printhead Overtemp Error=True", "Ribbon Stall Error=True"}) {
        options.push_back("--set");
        options.push_back(raised);
    }
    options.push_back("--late-answers");
    options.push_back(std::to_string(late));
    std::unique_ptr<TestProcess> server;
    ASSERT_NO_FATAL_FAILURE(StartServer(&server, options));

    std::unique_ptr<TestProcess> host;
    ASSERT_NO_FATAL_FAILURE(
        RunHost(&host, {"--json", "--reply-timeout", "200"},
                "wait " + std::to_string(late + 500) +
                    "\n"
                    "expect error \"Sensor cutter cannot find home\" Active\n"
                    "expect error \"Sensor Thermistor over temperature\" Active\n"
                    "expect error \"Sensor ribbon out\" Active\n"
                    "set \"Substrate Out Error\" True\n"
                    "expect error \"Sensor media out\" Active\n"
                    "set \"Substrate Out Error\" False\n"
                    "expect error \"Sensor media out\" Inactive\n"));
    ExpectCleanExit(*host, 0);
    const std::string notes = host->Errors();
    const InitReport init = ReadInitReport(notes);
    EXPECT_EQ(init.requests, kUnlistedCount) << notes;
    EXPECT_EQ(init.fallbacks, kUnlistedCount) << notes;
    EXPECT_EQ(Occurrences(notes, "follows the printer's value from now on"), kUnlistedCount)
        << notes;
    // Nothing but what the printer holds: the late answers in the order they came, then the
    // steps' changes.
    std::vector<std::string> changes = StateChanges(host->Output());
    ASSERT_EQ(changes.size(), 5u) << host->Describe();
    std::sort(changes.begin(), changes.begin() + 3);
    EXPECT_EQ(changes,
              (std::vector<std::string>{
                  "Sensor Thermistor over temperature: Active []",
                  "Sensor cutter cannot find home: Active []", "Sensor ribbon out: Active []",
                  "Sensor media out: Active []", "Sensor media out: Inactive []"}))
        << host->Describe();
    StopServer(*server);
    // Every request of Init's was answered late; so is the liveness probe's subscription, should
    // the printer fall quiet for 2 s on a slow machine.
    EXPECT_GE(Occurrences(server->Output(), "ms late"), kUnlistedCount) << server->Describe();
}

// A frame that announces 4 MiB and never comes leaves the host's receiving thread waiting. A
// stop request still ends the host at once, and the frame costs no more memory than its size.
TEST_F(FaultTest, AnnouncedFrameThatNeverComesNeitherHangsTheStopNorGrowsMemory) {
    long peak[2] = {-1, -1};
    for (int faulty = 0; faulty < 2; ++faulty) {
        SCOPED_TRACE(faulty ? "huge frame" : "well-behaved server");
        std::vector<std::string> options = {"--unlisted", "Cutter Error"};
        if (faulty) {
            // After the two subscribe-all answers: Init's request is never answered.
            options.push_back("--huge-frame-after");
            options.push_back("2");
        }
        std::unique_ptr<TestProcess> server;
        ASSERT_NO_FATAL_FAILURE(StartServer(&server, options));
        std::unique_ptr<TestProcess> host;
        ASSERT_NO_FATAL_FAILURE(StartHost(&host, {"--reply-timeout", "300"}));
        ASSERT_TRUE(host->WaitForOutput("reading steps from standard input", kStartLimit))
            << host->Describe();
        if (faulty) {
            ASSERT_TRUE(
                server->WaitForOutput("connection 2: announced a 4194304-byte frame", kStartLimit))
                << server->Describe();
            EXPECT_EQ(ReadInitReport(host->Output()).fallbacks, 1) << host->Describe();
        }
        // Let the receiving threads take in what came.
        std::this_thread::sleep_for(300ms);
        peak[faulty] = PeakResidentKiB(host->Pid());

        host->Signal(SIGTERM);
        ASSERT_TRUE(host->WaitExit(kStopLimit)) << "the host hangs on SIGTERM\n"
                                                << host->Describe();
        ExpectCleanExit(*host, 0);
        StopServer(*server);
    }
    ASSERT_GT(peak[0], 0);
    RecordProperty("peak_kib_without", std::to_string(peak[0]));
    RecordProperty("peak_kib_with", std::to_string(peak[1]));
    // Two connections, each with room for one 4 MiB frame at most.
    EXPECT_LT(peak[1], peak[0] + kMemoryFactor * 2 * 4096 + 8 * 1024)
        << "peak KiB with the huge frame " << peak[1] << ", without " << peak[0];
}

// A stop request while Init waits for answers that never come: the waiting request fails at
// once, the later ones are not sent, and the host stops. Sitting out the time-outs would take
// a minute, far beyond the stop limit.
TEST_F(FaultTest, StopRequestDuringInitCutsItsWaitsShort) {
    const int replyTimeout = 10000;
    std::vector<std::string> options = UnlistedOptions();
    options.push_back("--late-answers");
    options.push_back("600000");
    std::unique_ptr<TestProcess> server;
    ASSERT_NO_FATAL_FAILURE(StartServer(&server, options));
    std::unique_ptr<TestProcess> host;
    ASSERT_NO_FATAL_FAILURE(StartHost(&host, {"--reply-timeout", std::to_string(replyTimeout)}));
    ASSERT_TRUE(host->WaitForOutput("(IID ", kStartLimit)) << host->Describe();
    // Init is waiting for its first answer.
    ASSERT_TRUE(server->WaitForOutput("ms late", kStartLimit)) << server->Describe();
    host->Signal(SIGTERM);
    ASSERT_TRUE(host->WaitExit(kStopLimit)) << "the host sits out Init's time-outs on SIGTERM\n"
                                            << host->Describe();
    ExpectCleanExit(*host, 0);
    const InitReport init = ReadInitReport(host->Output());
    ASSERT_TRUE(init.found) << host->Describe();
    EXPECT_LT(init.milliseconds, replyTimeout) << host->Describe();
    EXPECT_EQ(init.requests, 1) << host->Describe();
    EXPECT_EQ(init.fallbacks, kUnlistedCount) << host->Describe();
    StopServer(*server);
}

// A server that answers nothing at all: the stop comes while the host waits for its answer to
// the subscription of the printer's components, before the plugin is loaded. Sitting out the
// four time-outs would take forty seconds.
TEST_F(FaultTest, StopRequestWhileNothingIsAnsweredEndsTheHostAtOnce) {
    std::unique_ptr<TestProcess> server;
    ASSERT_NO_FATAL_FAILURE(StartServer(&server, {"--silent"}));
    std::unique_ptr<TestProcess> host;
    ASSERT_NO_FATAL_FAILURE(StartHost(&host, {"--reply-timeout", "10000"}));
    ASSERT_TRUE(server->WaitForOutput("connection 1: message left unanswered", kStartLimit))
        << server->Describe();
    host->Signal(SIGTERM);
    ASSERT_TRUE(host->WaitExit(kStopLimit)) << "the host sits out the time-outs on SIGTERM\n"
                                            << host->Describe();
    // Stopped before the plugin was up.
    ExpectCleanExit(*host, 1);
    EXPECT_FALSE(ReadInitReport(host->Output()).found) << host->Describe();
    StopServer(*server);
}

// A server that takes the connection and answers nothing has given none of the printer's
// values: a scenario ends with one line and no Init, so nothing is raised from fallbacks; a
// service waits for the answer without Init and without raising anything.
TEST_F(FaultTest, SilentServerAtStartGetsNoInit) {
    std::unique_ptr<TestProcess> server;
    ASSERT_NO_FATAL_FAILURE(StartServer(&server, {"--silent"}));
    std::unique_ptr<TestProcess> host;
    ASSERT_NO_FATAL_FAILURE(
        RunHost(&host, {"--reply-timeout", "200"}, "expect error \"Sensor media out\" Inactive\n"));
    ExpectCleanExit(*host, 3);
    EXPECT_EQ(host->Errors(), "vorel-host: the printer server at unix:" + socket_ +
                                  " took the connection but did not answer the subscription to "
                                  "its properties (waited 200 ms, see --reply-timeout)\n");
    EXPECT_FALSE(ReadInitReport(host->Output()).found) << host->Describe();

    std::unique_ptr<TestProcess> service;
    ASSERT_NO_FATAL_FAILURE(StartHost(&service, {"--watch", "--reply-timeout", "200"}));
    ASSERT_TRUE(service->WaitForOutput("it took the connection but answers nothing; Init waits",
                                       kStartLimit, true))
        << service->Describe();
    service->Signal(SIGTERM);
    ASSERT_TRUE(service->WaitExit(kStopLimit)) << service->Describe();
    ExpectCleanExit(*service, 0);
    EXPECT_FALSE(ReadInitReport(service->Errors()).found) << service->Describe();
    EXPECT_EQ(service->Output().find("error \""), std::string::npos) << service->Describe();
    StopServer(*server);
}

// A frame of the largest size whose text is 2,097,138 integers costs tens of megabytes as a
// tree: 4 MiB of text, and at least 8 bytes a value whatever the parser. A first run finds the
// host's peak address space without that frame; the second runs under a limit 16 MiB above it,
// where no frame of ones fits but the small frames behind it do. The frame is dropped (said
// once), the connections stay up and the steps pass.
TEST_F(FaultTest, FrameTooBigToAllocateIsDroppedAndTheHostGoesOn) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(VOREL_EMULATED)
    GTEST_SKIP() << "sanitizers and the emulator reserve address space far beyond any limit";
#endif
    // One arena, and every block from 128 KiB on mapped on its own: the address space then
    // grows with what is allocated, not with reservations of malloc's that differ from run to
    // run, and a large block freed does not move the threshold up.
    const std::vector<std::string> arguments = {"/usr/bin/env",
                                                "MALLOC_ARENA_MAX=1",
                                                "MALLOC_MMAP_THRESHOLD_=131072",
                                                VOREL_HOST_BINARY,
                                                "--plugin",
                                                VOREL_PLUGIN_FILE,
                                                "--socket",
                                                socket_};
    // The answers to these come behind the big frame on both connections.
    const std::string steps =
        "set \"Substrate Out Error\" True\n"
        "expect error \"Sensor media out\" Active within 20000\n"
        "set \"Cutter Usage Counter\" 500\n"
        "expect printer \"Cutter Usage Counter\" 500\n";
    const uint64_t headroom = uint64_t{16} << 20;
    uint64_t limit = 0;
    for (const bool onesFrame : {false, true}) {
        SCOPED_TRACE(onesFrame ? "frame of ones under the limit" : "peak without it");
        std::unique_ptr<TestProcess> server;
        ASSERT_NO_FATAL_FAILURE(
            StartServer(&server, {"--ones-frame-after", onesFrame ? "2" : "0"}));
        auto host = std::make_unique<TestProcess>(arguments, true, limit);
        ASSERT_TRUE(host->Started()) << host->Describe();
        ASSERT_TRUE(host->WaitForOutput("reading steps from standard input", kStartLimit))
            << host->Describe();
        if (onesFrame) {
            ASSERT_TRUE(
                server->WaitForOutput("connection 2: sending a 4194304-byte frame", kStartLimit))
                << server->Describe();
        }
        ASSERT_TRUE(host->WriteInput(steps));
        for (int line : {2, 4}) {
            ASSERT_TRUE(host->WaitForOutput("line " + std::to_string(line) + ": ok", kRunLimit))
                << host->Describe();
        }
        if (!onesFrame) {
            const std::string peak = ProcessStatusField(host->Pid(), "VmPeak");
            ASSERT_FALSE(peak.empty()) << host->Describe();
            limit = (std::stoull(peak) << 10) + headroom;
            RecordProperty("limit_kib", std::to_string(limit >> 10));
        }
        host->CloseInput();
        ASSERT_TRUE(host->WaitExit(kStopLimit)) << host->Describe();
        ExpectCleanExit(*host, 0);
        StopServer(*server);
        if (!onesFrame) {
            EXPECT_EQ(Occurrences(server->Output(), "-byte frame of ones"), 0)
                << server->Describe();
            continue;
        }
        EXPECT_EQ(Occurrences(server->Output(), "-byte frame of ones"), 2) << server->Describe();
        EXPECT_EQ(
            Occurrences(host->Errors(), "PICL client: a frame was dropped: not enough memory"), 1)
            << host->Describe();
        // The host's connection took its frame in before the answers behind it; the control
        // connection may still be taking its own in when the run ends.
        std::smatch dropped;
        const std::string output = host->Output();
        ASSERT_TRUE(
            std::regex_search(output, dropped,
                              std::regex("([0-9]+) frames? from the printer server dropped: not "
                                         "enough memory")))
            << host->Describe();
        EXPECT_GE(std::stoi(dropped[1]), 1) << host->Describe();
        EXPECT_EQ(host->Errors().find("connection to the printer server lost"), std::string::npos)
            << host->Describe();
    }
}

// Every stop signal ends the host as SIGTERM does: the remembered values are saved, the
// simulator it started is stopped (and reaped), and nothing of its socket is left on disk.
class StopSignal : public FaultTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopSignal, EndsTheHostCleanly) {
    const int signal = GetParam();
    const std::string state = dir_ + "/remembered.txt";
    files_.push_back(state);
    const std::vector<std::string> arguments = {
        VOREL_HOST_BINARY, "--plugin", VOREL_PLUGIN_FILE, "--simulator", VOREL_SIMULATOR_BINARY,
        "--state-file",    state};
    auto host = std::make_unique<TestProcess>(arguments, true);
    ASSERT_TRUE(host->Started()) << host->Describe();
    ASSERT_TRUE(host->WaitForOutput("reading steps from standard input", kStartLimit))
        << host->Describe();
    ASSERT_TRUE(
        host->WriteInput("set \"Printhead Usage Counter\" 1050000\n"
                         "expect error \"Printhead Maintenance reminder\" Active\n"
                         "answer \"Printhead Maintenance reminder\" OK\n"
                         "expect app \"Last reported printhead maintenance reminder\" "
                         "3500\n"));
    ASSERT_TRUE(host->WaitForOutput("line 4: ok", kStartLimit)) << host->Describe();
    const std::string started = host->Output();
    const std::string pid = Between(started, 0, "printer simulator started (pid ", ")");
    const std::string address = Between(started, 0, ") on ", "\n");
    ASSERT_FALSE(pid.empty()) << started;
    ASSERT_FALSE(address.empty()) << started;
    // The host takes stop signals on a thread of its own and blocks them elsewhere; the
    // simulator it started does not inherit that: it catches them itself, with the same stop
    // handling, or its stop would wait for the kill.
    const std::string caught = ProcessStatusField(static_cast<pid_t>(std::stol(pid)), "SigCgt");
    ASSERT_FALSE(caught.empty()) << "no SigCgt for the simulator, pid " << pid;
    const unsigned long long mask = std::stoull(caught, nullptr, 16);
    for (const int stop : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        EXPECT_NE(mask & (1ULL << (stop - 1)), 0u)
            << "the simulator does not catch signal " << stop << " (SigCgt " << caught << ")";
    }

    host->Signal(signal);
    ASSERT_TRUE(host->WaitExit(kStopLimit)) << host->Describe();
    ExpectCleanExit(*host, 0);
    EXPECT_NE(::kill(static_cast<pid_t>(std::stol(pid)), 0), 0)
        << "the simulator outlives the host\n"
        << host->Describe();
    if (address[0] == '/') {
        EXPECT_NE(::access(address.substr(0, address.rfind('/')).c_str(), F_OK), 0)
            << "left behind: " << address;
    }
    std::ifstream saved(state);
    const std::string text((std::istreambuf_iterator<char>(saved)),
                           std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("=3500"), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP, SIGQUIT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(sigabbrev_np(info.param));
                         });

// A started simulator that rejects its model: the host reports the simulator's own message, in
// one line of its own and as bad input, not a time-out, however quickly the simulator ends (it
// raced the reaping before).
TEST_F(FaultTest, StartedSimulatorRejectingItsModelIsReportedWithItsStatus) {
    const std::string model = dir_ + "/broken.json";
    std::ofstream(model) << "{\"properties\": [";
    const std::string scenario = dir_ + "/empty.scenario";
    std::ofstream(scenario) << "# nothing to do\n";
    files_.push_back(model);
    files_.push_back(scenario);
    for (int run = 0; run < 10; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::vector<std::string> arguments = {
            VOREL_HOST_BINARY, "--plugin", VOREL_PLUGIN_FILE, "--simulator", VOREL_SIMULATOR_BINARY,
            "--model",         model,      "--scenario",      scenario};
        TestProcess host(arguments, false);
        ASSERT_TRUE(host.Started()) << host.Describe();
        ASSERT_TRUE(host.WaitExit(kStartLimit)) << host.Describe();
        ExpectCleanExit(host, 2);  // the user's model
        const std::string errors = host.Errors();
        EXPECT_EQ(errors.rfind("vorel-host: " + model + ":1: JSON syntax error: ", 0), 0u)
            << errors;
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << "one line: " << errors;
    }
}

TEST_F(FaultTest, AnnouncedFrameThatNeverComesDoesNotHoldUpTheEndOfAScenario) {
    std::unique_ptr<TestProcess> server;
    ASSERT_NO_FATAL_FAILURE(StartServer(&server, {"--huge-frame-after", "2"}));
    std::unique_ptr<TestProcess> host;
    // The host sees no change any more, so the set fails at the step time-out and the scenario
    // ends there; the set request still reaches the printer.
    ASSERT_NO_FATAL_FAILURE(RunHost(&host, {},
                                    "timeout 300\n"
                                    "set \"Substrate Out Error\" True\n"
                                    "expect error \"Sensor media out\" Inactive for 300\n"));
    ExpectCleanExit(*host, 1);
    EXPECT_NE((host->Output() + host->Errors())
                  .find("steps.scenario:2: the host's printer client did not see "
                        "Error/Substrate Out Error = True within 300 ms; it holds False"),
              std::string::npos)
        << host->Describe();
    StopServer(*server);
    EXPECT_NE(server->Output().find("set-request Printer/Error/Substrate Out Error = True"),
              std::string::npos)
        << server->Describe();
}

// Malformed frames before every valid one, each carrying values other than the printer's, and
// once a frame too long to take that hides such values: the host takes in the valid frames
// only, so the errors follow exactly what the valid frames say.
TEST_F(FaultTest, GarbageBetweenValidFramesChangesNothing) {
    std::unique_ptr<TestProcess> server;
    ASSERT_NO_FATAL_FAILURE(StartServer(&server, {"--garbage-between"}));
    std::unique_ptr<TestProcess> host;
    ASSERT_NO_FATAL_FAILURE(
        RunHost(&host, {"--json"},
                "set \"Substrate Out Error\" True\n"
                "expect error \"Sensor media out\" Active\n"
                "set \"Cutter Usage Counter\" 500\n"
                "expect printer \"Cutter Usage Counter\" 500 for 200\n"
                "set \"Substrate Label Ribbon\" 42\n"
                "set \"MediaMismatch\" True\n"
                "expect error \"Memory media and ribbon mismatch\" Active|42|42\n"
                "set \"MediaMismatch\" False\n"
                "expect error \"Memory media and ribbon mismatch\" Inactive\n"
                "set \"Substrate Out Error\" False\n"
                "expect error \"Sensor media out\" Inactive for 200\n"
                "expect printer \"Substrate Label Ribbon\" 42\n"));
    ExpectCleanExit(*host, 0);
    EXPECT_EQ(StateChanges(host->Output()),
              (std::vector<std::string>{"Sensor media out: Active []",
                                        "Memory media and ribbon mismatch: Active [\"42\", \"42\"]",
                                        "Memory media and ribbon mismatch: Inactive []",
                                        "Sensor media out: Inactive []"}))
        << host->Describe();
    EXPECT_EQ(host->Errors().find("connection to the printer server lost"), std::string::npos)
        << host->Describe();
    StopServer(*server);
    const std::string report = server->Output();
    // Both connections got a round before each of their valid frames.
    EXPECT_GT(NumberAfter(report, "garbage frames sent: ", -1), 100) << server->Describe();
}

// The answer Init waits for, for the second input of the door-open detector, comes in one
// frame with a change of its first input, and more changes follow: updates run on the
// receiving thread into a detector still being built (ThreadSanitizer caught an input being
// bound while an update read it). Init still ends with the printer's property, and the errors
// end in the state the last values say.
TEST_F(FaultTest, UpdatesDuringInitReachDetectorsStillBeingBuilt) {
    std::unique_ptr<TestProcess> server;
    ASSERT_NO_FATAL_FAILURE(StartServer(&server, {"--unlisted", "Print Job Error", "--late-answers",
                                                  "300", "--flip", "Printhead Open Error=21"}));
    std::unique_ptr<TestProcess> host;
    ASSERT_NO_FATAL_FAILURE(StartHost(&host, {"--reply-timeout", "5000"}));
    ASSERT_TRUE(host->WaitForOutput("reading steps from standard input", kStartLimit))
        << host->Describe();
    ASSERT_TRUE(
        server->WaitForOutput("flipped Printer/Error/Printhead Open Error 21 times", kStartLimit))
        << server->Describe();
    // Set after the last flip, so the host sees it after every flip.
    ASSERT_TRUE(
        host->WriteInput("set \"Substrate Label Color\" 123456\n"
                         "expect printer \"Substrate Label Color\" 123456\n"
                         "expect printer \"Printhead Open Error\" True\n"
                         "expect error \"Switch door open while printing\" Inactive\n"
                         "set \"Substrate Out Error\" True\n"
                         "expect error \"Sensor media out\" Inactive for 200\n"
                         "set \"Printhead Open Error\" False\n"
                         "expect error \"Sensor media out\" Active\n"));
    for (int line : {2, 3, 4, 6, 8}) {
        EXPECT_TRUE(host->WaitForOutput("line " + std::to_string(line) + ": ok", kStartLimit))
            << host->Describe();
    }
    host->CloseInput();
    ASSERT_TRUE(host->WaitExit(kStopLimit)) << host->Describe();
    ExpectCleanExit(*host, 0);
    EXPECT_EQ(host->Errors().find("stdin:"), std::string::npos) << host->Describe();
    const InitReport init = ReadInitReport(host->Output());
    EXPECT_EQ(init.requests, 1) << host->Describe();
    EXPECT_EQ(init.fallbacks, 0) << host->Describe();
    StopServer(*server);
}

// The user answers errors as fast as the host can write while the printer's values flip under
// the detectors on the receiving thread, and the plugin's own requests go back to the printer.
// The run ends in the state the last values say. An answer is taken only while its error
// stands, so each round answers an error once it is seen raised. The plugin clears the script
// error on the printer for an OK, on the host's own connection: the round waits until the
// printer has done so, or that write could land after the next round's set and clear it again.
TEST_F(FaultTest, AnswersRacingPrinterUpdatesEndInTheLastValuesState) {
    std::unique_ptr<TestProcess> server;
    ASSERT_NO_FATAL_FAILURE(StartServer(&server, {}));
    std::ostringstream steps;
    for (int round = 0; round < 300; ++round) {
        steps << "set \"ScriptError\" True\n"
                 "expect printer \"ScriptError\" True\n"
                 "expect error \"Script User Error\" Active\n"
                 "answer \"Script User Error\" Reactivate\n"
                 "answer \"Script User Error\" OK\n"
                 "expect printer \"ScriptError\" False\n"
                 "set \"Print Job Error\" True\n"
                 "expect error \"Print Job Error\" Active\n"
                 "answer \"Print Job Error\" Reactivate\n"
                 "answer \"Print Job Error\" OK\n"
                 "set \"ScriptError\" False\n"
                 "set \"Print Job Error\" False\n";
    }
    // The scenario's last set: once the host sees it, it has seen every earlier one. The plugin's
    // own requests only ever clear the script error.
    steps << "set \"Substrate Label Color\" 123456\n"
             "expect printer \"Substrate Label Color\" 123456 within 60000\n"
             "expect printer \"ScriptError\" False for 300\n"
             "expect printer \"Print Job Error\" False\n"
             "expect error \"Script User Error\" Inactive\n"
             "expect error \"Print Job Error\" Inactive\n"
             // And the detectors still answer as they should.
             "set \"ScriptError\" True\n"
             "expect error \"Script User Error\" Active\n"
             "answer \"Script User Error\" OK\n"
             "expect error \"Script User Error\" Inactive\n"
             "expect printer \"ScriptError\" False for 200\n";
    std::unique_ptr<TestProcess> host;
    ASSERT_NO_FATAL_FAILURE(RunHost(&host, {}, steps.str()));
    ExpectCleanExit(*host, 0);
    EXPECT_NE(host->Output().find("passed: 3611 steps"), std::string::npos) << host->Describe();
    StopServer(*server);
}

}  // namespace
