// vorel-host --watch as systemd runs a Type=notify service with a watchdog: the test owns the
// datagram socket named in NOTIFY_SOCKET and sets WATCHDOG_USEC and WATCHDOG_PID as systemd
// does. Readiness comes once Init has run (or once the host waits for a printer it cannot
// reach), the status follows the link and the raised errors, and the watchdog's pings come
// while the session is alive and stop while its receiving thread is stuck.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/child_process.h"
#include "tests/notify_socket.h"

namespace {

using namespace std::chrono_literals;

// Generous: the host may run under an emulator.
constexpr auto kWait = 60s;
// The watchdog interval the host is given: a ping every second.
constexpr const char* kWatchdogUsec = "2000000";
// Longer than any pause between two pings of a live host.
constexpr auto kSilence = 4s;

class ServiceNotifyTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "/service_notify_test-XXXXXX";
        ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
        dir_ = pattern;
        notify_ = std::make_unique<NotifySocket>(dir_ + "/notify");
        ASSERT_TRUE(notify_->Bound()) << std::strerror(errno);
        socket_ = "@vorel-notify-test-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    void TearDown() override {
        host_.reset();
        printer_.reset();
        notify_.reset();
        ::unlink((dir_ + "/out").c_str());
        ::rmdir(dir_.c_str());
    }

    void StartPrinter() {
        printer_ = std::make_unique<TestProcess>(
            std::vector<std::string>{VOREL_SIMULATOR_BINARY, "--socket", socket_}, true);
        ASSERT_TRUE(printer_->WaitForOutput("listening on ", kWait)) << printer_->Describe();
    }

    // The host as systemd starts it: the watchdog's variables name the host's own process (the
    // shell's, which exec keeps); standard output goes to stdoutFile when one is given.
    void StartHost(const std::vector<std::string>& options, const std::string& stdoutFile = "") {
        std::vector<std::string> arguments = {
            "/bin/sh",
            "-c",
            "export NOTIFY_SOCKET=\"$0\" WATCHDOG_USEC=" + std::string(kWatchdogUsec) +
                " WATCHDOG_PID=$$; " +
                (stdoutFile.empty() ? "exec \"$@\"" : "exec \"$@\" >'" + stdoutFile + "'"),
            dir_ + "/notify",
            VOREL_HOST_BINARY,
            "--plugin",
            VOREL_PLUGIN_FILE,
            "--watch"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        host_ = std::make_unique<TestProcess>(arguments, false);
        ASSERT_TRUE(host_->Started());
    }

    std::string dir_;
    std::string socket_;
    std::unique_ptr<NotifySocket> notify_;
    std::unique_ptr<TestProcess> printer_;
    std::unique_ptr<TestProcess> host_;
};

// Ready once Init has run, with the link and the raised errors in the status, which follows an
// error the printer raises; pings while the link is alive; stopping said at the end.
TEST_F(ServiceNotifyTest, ReadyAfterInitThenPingsWhileThePrinterLinkIsAlive) {
    ASSERT_NO_FATAL_FAILURE(StartPrinter());
    ASSERT_NO_FATAL_FAILURE(StartHost({"--socket", socket_}));
    const int ready = notify_->WaitFor("READY=1", 0, kWait);
    ASSERT_GE(ready, 0) << notify_->All() << host_->Describe();
    // The count of raised errors is known only once Init has run.
    EXPECT_EQ(notify_->Message(ready), "READY=1\nSTATUS=printer connected, 0 errors standing");
    EXPECT_TRUE(host_->WaitForOutput("Init took", kWait, true));
    for (int ping = 0, after = ready; ping < 2; ++ping) {
        after = notify_->WaitFor("WATCHDOG=1", static_cast<size_t>(after) + 1, kWait);
        ASSERT_GE(after, 0) << notify_->All() << host_->Describe();
    }
    printer_->WriteInput("set \"Cutter Error\" True\n");
    EXPECT_GE(
        notify_->WaitFor("STATUS=printer connected, 1 error standing, 1 unacknowledged", 0, kWait),
        0)
        << notify_->All();
    host_->Signal(SIGTERM);
    ASSERT_TRUE(host_->WaitExit(kWait)) << host_->Describe();
    EXPECT_EQ(host_->ExitCode(), 0) << host_->Describe();
    EXPECT_GE(notify_->WaitFor("STOPPING=1", 0, kWait), 0) << notify_->All();
}

// A printer that cannot be reached: ready at once, saying that it waits, and pinging while it
// keeps trying; Init has not run.
TEST_F(ServiceNotifyTest, ReadyWhileWaitingForAnUnreachablePrinter) {
    ASSERT_NO_FATAL_FAILURE(StartHost({"--socket", dir_ + "/nobody.sock"}));
    const int ready = notify_->WaitFor("READY=1", 0, kWait);
    ASSERT_GE(ready, 0) << notify_->All() << host_->Describe();
    EXPECT_EQ(notify_->Message(ready),
              "READY=1\nSTATUS=waiting for the printer, unreachable so far");
    const int ping = notify_->WaitFor("WATCHDOG=1", static_cast<size_t>(ready) + 1, kWait);
    EXPECT_GE(notify_->WaitFor("WATCHDOG=1", static_cast<size_t>(ping) + 1, kWait), 0)
        << notify_->All();
    EXPECT_EQ(host_->Errors().find("Init took"), std::string::npos) << host_->Describe();
}

// The receiving thread is stuck for real: it shows each change on standard output, a pipe that
// nobody reads any more, and once the pipe is full its write blocks. The pings stop; once the
// pipe is read again, they come back.
TEST_F(ServiceNotifyTest, PingsStopWhileTheReceivingThreadIsStuck) {
    const std::string fifo = dir_ + "/out";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Read-write: the host's open for writing does not wait for a reader.
    const int out = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    ASSERT_GE(out, 0);
    ::fcntl(out, F_SETPIPE_SZ, 4096);
    ASSERT_NO_FATAL_FAILURE(StartPrinter());
    ASSERT_NO_FATAL_FAILURE(StartHost({"--socket", socket_}, fifo));
    const int ready = notify_->WaitFor("READY=1", 0, kWait);
    ASSERT_GE(ready, 0) << notify_->All() << host_->Describe();
    ASSERT_GE(notify_->WaitFor("WATCHDOG=1", static_cast<size_t>(ready) + 1, kWait), 0)
        << notify_->All();

    std::string flips;
    for (int i = 0; i < 200; ++i)
        flips += "set \"Cutter Error\" True\nset \"Cutter Error\" False\n";
    printer_->WriteInput(flips);
    EXPECT_TRUE(notify_->WaitForSilence(kSilence, kWait)) << "the pings go on\n" << notify_->All();
    EXPECT_TRUE(host_->Started() && ::kill(host_->Pid(), 0) == 0) << host_->Describe();

    const size_t before = notify_->Count();
    std::atomic<bool> draining{true};
    std::thread drain([&] {
        char buffer[4096];
        while (draining) {
            if (::read(out, buffer, sizeof buffer) <= 0) std::this_thread::sleep_for(10ms);
        }
    });
    EXPECT_GE(notify_->WaitFor("WATCHDOG=1", before, kWait), 0)
        << "no ping after the pipe was read\n"
        << notify_->All();
    host_.reset();
    draining = false;
    drain.join();
    ::close(out);
}

}  // namespace
