// vorel-host --watch as a service runs it: no steps, every change shown until a signal, the
// printer waited for at start and brought back after it went away. The programs run for real.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/child_process.h"

namespace {

using namespace std::chrono_literals;

// Generous: the programs may run under an emulator.
constexpr auto kWait = 60s;

std::vector<std::string> Host(const std::vector<std::string>& more) {
    std::vector<std::string> arguments = {VOREL_HOST_BINARY, "--plugin", VOREL_PLUGIN_FILE,
                                          "--watch"};
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

// Output lines that hold text.
std::vector<std::string> LinesWith(const std::string& output, const std::string& text) {
    std::vector<std::string> found;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find(text) != std::string::npos) found.push_back(line);
    }
    return found;
}

class WatchModeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "/watch_mode_test-XXXXXX";
        ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
        dir_ = pattern;
        // Abstract: a killed simulator leaves nothing behind that the next one trips over.
        socket_ = "@vorel-watch-test-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override {
        for (const char* file : {"/remembered.txt", "/journal.db", "/journal.db-wal",
                                 "/journal.db-shm", "/journal.db.lock"}) {
            ::unlink((dir_ + file).c_str());
        }
        ::rmdir(dir_.c_str());
    }

    std::unique_ptr<TestProcess> StartPrinter() {
        auto printer = std::make_unique<TestProcess>(
            std::vector<std::string>{VOREL_SIMULATOR_BINARY, "--socket", socket_}, true);
        EXPECT_TRUE(printer->WaitForOutput("listening on ", kWait)) << printer->Describe();
        return printer;
    }

    // Stops the host as systemd does and expects the clean end of a service.
    static void StopCleanly(TestProcess& host, int signal) {
        host.Signal(signal);
        ASSERT_TRUE(host.WaitExit(kWait)) << "the host does not stop\n" << host.Describe();
        EXPECT_EQ(host.ExitCode(), 0) << host.Describe();
        EXPECT_NE(host.Errors().find("finished: stopped (exit 0)"), std::string::npos)
            << host.Describe();
    }

    std::string dir_;
    std::string socket_;
};

// With the simulator it starts itself, as the default unit runs it: Init, records on standard
// output, log lines on standard error, a clean end on SIGTERM.
TEST_F(WatchModeTest, RunsUntilTerminated) {
    TestProcess host(Host({"--simulator", VOREL_SIMULATOR_BINARY, "--json"}), false);
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(host.WaitForOutput("watching the printer's errors", kWait, true))
        << host.Describe();
    ASSERT_TRUE(host.WaitForOutput("\"type\": \"init\"", kWait)) << host.Describe();
    // Nothing to read: standard input is not looked at (it is /dev/null here, as for a unit).
    EXPECT_EQ(host.Errors().find("reading steps"), std::string::npos) << host.Describe();
    StopCleanly(host, SIGTERM);
    EXPECT_NE(host.Output().find("\"verdict\": \"stopped\", \"exit_code\": 0, \"source\": "
                                 "\"watch\""),
              std::string::npos)
        << host.Describe();
    // Standard output holds records only, standard error one log line each without a stamp.
    for (const std::string& line : LinesWith(host.Output(), "")) {
        EXPECT_EQ(line.rfind("{\"type\": ", 0), 0u) << line;
    }
    for (const std::string& line : LinesWith(host.Errors(), "")) {
        EXPECT_FALSE(line.empty() || line[0] == ' ' ||
                     std::regex_search(line, std::regex("^[0-9]+\\.[0-9]{3}  ")))
            << "\"" << line << "\"\n"
            << host.Describe();
    }
}

// Stopped while it still waits for a printer that never comes: a stop, not a failed start, or
// systemd would count every stop of a unit whose printer is off as a failure.
TEST_F(WatchModeTest, StoppedWhileWaitingForAnUnreachablePrinterEndsAsStopped) {
    const std::string nobody = dir_ + "/nobody-listens.sock";
    TestProcess host(Host({"--socket", nobody, "--json"}), false);
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(host.WaitForOutput(
        "cannot reach the printer server at unix:" + nobody + "; waiting for it", kWait, true))
        << host.Describe();
    StopCleanly(host, SIGTERM);
    EXPECT_NE(host.Output().find("\"verdict\": \"stopped\", \"exit_code\": 0"), std::string::npos)
        << host.Describe();
    EXPECT_EQ(host.Errors().find("Init took"), std::string::npos) << host.Describe();
}

// Against a printer it did not start: unreachable at first (the host waits, without Init),
// then there; a door opened while printing is shown, and a reminder acknowledged in an earlier
// run stays acknowledged; the printer dies and another takes its place, and the host comes
// back with that printer's values.
TEST_F(WatchModeTest, WaitsForThePrinterAndComesBackAfterItDies) {
    const std::string state = dir_ + "/remembered.txt";
    const std::string acknowledged =
        "DDBEF7F4-B738-4AAB-8B04-91C603752F24:0408005B-049A-4D23-B206-FDF6B6CD598E=3500";
    std::ofstream(state) << acknowledged << "\n";
    TestProcess host(Host({"--socket", socket_, "--state-file", state}), false);
    ASSERT_TRUE(host.Started());
    ASSERT_TRUE(host.WaitForOutput(
        "cannot reach the printer server at unix:" + socket_ + "; waiting for it", kWait, true))
        << host.Describe();
    // Several attempts go by before the printer appears; none of them gives up.
    ASSERT_TRUE(host.WaitForOutput("still waiting for the printer server", kWait, true))
        << host.Describe();
    EXPECT_EQ(host.Errors().find("Init took"), std::string::npos) << host.Describe();

    std::unique_ptr<TestProcess> printer = StartPrinter();
    ASSERT_TRUE(host.WaitForOutput("watching the printer's errors", kWait, true))
        << host.Describe();
    EXPECT_NE(host.Errors().find("fallbacks used: none"), std::string::npos) << host.Describe();

    const std::string door = "error \"Switch door open while printing\" -> ";
    // Due at 3500 units without the remembered acknowledgement (1050000 / 300). The printer's
    // changes reach the detectors in order: once the door shows, the counter was seen.
    printer->WriteInput(
        "set \"Printhead Usage Counter\" 1050000\nset \"Printhead Open Error\" True\n"
        "set \"Print Job Error\" True\n");
    ASSERT_TRUE(host.WaitForOutput(door + "Active", kWait)) << host.Describe();
    EXPECT_EQ(host.Output().find("Printhead Maintenance reminder"), std::string::npos)
        << host.Describe();
    // One line, the catalogue's texts included.
    const std::vector<std::string> raised = LinesWith(host.Output(), door + "Active");
    ASSERT_EQ(raised.size(), 1u) << host.Describe();
    EXPECT_EQ(raised[0].rfind(door, 0), 0u) << raised[0];

    printer->Signal(SIGKILL);
    ASSERT_TRUE(printer->WaitExit(kWait));
    ASSERT_TRUE(host.WaitForOutput("connection to the printer server lost", kWait, true))
        << host.Describe();
    printer = StartPrinter();
    ASSERT_TRUE(host.WaitForOutput("reconnected to the printer server", kWait, true))
        << host.Describe();
    // The new printer's door is closed.
    ASSERT_TRUE(host.WaitForOutput(door + "Inactive", kWait)) << host.Describe();
    StopCleanly(host, SIGINT);
    // The acknowledgement is kept; nothing of the door, which no longer stands.
    std::stringstream kept;
    kept << std::ifstream(state).rdbuf();
    EXPECT_EQ(kept.str(), acknowledged + "\n");
}

// Two hosts on one journal: the second is refused before it starts anything, with one line that
// names the journal and the host that has it, and exit code 2; once the first is killed, a
// host takes the journal over.
TEST_F(WatchModeTest, ASecondHostOnAJournalIsRefused) {
    const std::string journal = dir_ + "/journal.db";
    std::unique_ptr<TestProcess> printer = StartPrinter();
    TestProcess first(Host({"--socket", socket_, "--journal", journal}), false);
    ASSERT_TRUE(first.WaitForOutput("watching the printer's errors", kWait, true))
        << first.Describe();
    TestProcess second(Host({"--socket", socket_, "--journal", journal}), false);
    ASSERT_TRUE(second.WaitExit(kWait)) << second.Describe();
    EXPECT_EQ(second.ExitCode(), 2) << second.Describe();
    EXPECT_EQ(second.Errors(), "vorel-host: --journal: " + journal +
                                   " is in use by another host (pid " +
                                   std::to_string(first.Pid()) + "); nothing was started\n");
    EXPECT_EQ(second.Output(), "");
    first.Signal(SIGKILL);
    ASSERT_TRUE(first.WaitExit(kWait));
    TestProcess third(Host({"--socket", socket_, "--journal", journal}), false);
    ASSERT_TRUE(third.WaitForOutput("watching the printer's errors", kWait, true))
        << third.Describe();
    StopCleanly(third, SIGTERM);
}

}  // namespace
