// The small jobs every program shares, each written once in base/.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/child_process.h"
#include "base/decimal_number.h"
#include "base/host_port.h"
#include "base/install_layout.h"
#include "base/line_reader.h"
#include "base/line_splitter.h"
#include "base/option_table.h"
#include "base/stop_signals.h"
#include "base/work_thread.h"

namespace {

using namespace std::chrono_literals;

TEST(DecimalNumberTest, ReadsDigitsOnlyWithinBounds) {
    const struct {
        const char* text;
        uint64_t least;
        uint64_t most;
        bool good;
        uint64_t value;
        const char* problem;
    } cases[] = {
        {"0", 0, 10, true, 0, ""},
        {"0042", 0, 100, true, 42, ""},
        {"18446744073709551615", 0, UINT64_MAX, true, UINT64_MAX, ""},
        {"18446744073709551616", 0, UINT64_MAX, false, 0, "is larger than 18446744073709551615"},
        {"4294967296", 0, 4294967295u, false, 0, "\"4294967296\" is larger than 4294967295"},
        {"99999999999999999999999x", 0, 10, false, 0, "is not an unsigned decimal number"},
        {"", 0, 10, false, 0, "an empty text is not a number"},
        {" 5", 0, 10, false, 0, "\" 5\" is not an unsigned decimal number"},
        {"+5", 0, 10, false, 0, "is not an unsigned decimal number"},
        {"-1", 0, 10, false, 0, "is not an unsigned decimal number"},
        {"5x", 0, 10, false, 0, "is not an unsigned decimal number"},
        {"0", 1, 10, false, 0, "\"0\" is smaller than 1"},
        {"7", 0, 0, false, 0, "\"7\" is larger than 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<uint64_t> value = ParseDecimal(c.text, c.least, c.most);
        ASSERT_EQ(value.Ok(), c.good) << value.Problem();
        if (c.good) {
            EXPECT_EQ(value.Value(), c.value);
        } else {
            EXPECT_NE(value.Problem().find(c.problem), std::string::npos) << value.Problem();
        }
    }
    EXPECT_EQ(DecimalDigitsAt("90d"), 2u);
    EXPECT_EQ(DecimalDigitsAt("x64MB", 1), 2u);
    EXPECT_EQ(DecimalDigitsAt("MB"), 0u);
}

// One table of HOST:PORT texts, read under the policies of the host program's --tcp (where it
// connects) and the simulator's --tcp (where it listens): whatever both take or both refuse
// gets the same reading and the same words; only port 0 parts them, by policy.
TEST(HostPortTest, TheServerAddressesAreReadAlikeWhereverGiven) {
    const struct {
        const char* text;
        bool connect;  // kPrinterServerAddress
        bool listen;   // kPrinterServerListen
        const char* host;
        uint16_t port;
        const char* problem;
    } cases[] = {
        {"127.0.0.1:5000", true, true, "127.0.0.1", 5000, ""},
        {"127.0.0.2:5000", true, true, "127.0.0.2", 5000, ""},
        {"127.255.255.254:65535", true, true, "127.255.255.254", 65535, ""},
        {"localhost:1", true, true, "127.0.0.1", 1, ""},
        {"[::1]:5000", true, true, "::1", 5000, ""},
        {"127.0.0.1:0", false, true, "127.0.0.1", 0, "--tcp needs a port from 1 to 65535"},
        {"::1:5000", false, false, "", 0, "--tcp: an IPv6 address is written in brackets"},
        {"10.0.0.1:5000", false, false, "", 0, "--tcp takes a loopback address only"},
        {"192.168.1.5:5000", false, false, "", 0, "loopback address only"},
        {"0.0.0.0:5000", false, false, "", 0, "loopback address only"},
        {"[::]:5000", false, false, "", 0, "loopback address only"},
        {"example.com:80", false, false, "", 0, "loopback address only"},
        {"[127.0.0.1]:5000", false, false, "", 0, "an IPv6 address in brackets"},
        {"127.0.0.1", false, false, "", 0, "--tcp needs HOST:PORT or [IPV6]:PORT"},
        {"[::1", false, false, "", 0, "--tcp needs HOST:PORT or [IPV6]:PORT"},
        {"[::1]5000", false, false, "", 0, "--tcp needs HOST:PORT or [IPV6]:PORT"},
        {":5000", false, false, "", 0, "needs a host name or address"},
        {"127.0.0.1:65536", false, false, "", 0, "a port from"},
        {"127.0.0.1:-1", false, false, "", 0, "a port from"},
        {"127.0.0.1:", false, false, "", 0, "a port from"},
        {"127.0.0.1:5x", false, false, "", 0, "a port from"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<HostPort> connect = ParseHostPort("--tcp", c.text, kPrinterServerAddress);
        const Result<HostPort> listen = ParseHostPort("--tcp", c.text, kPrinterServerListen);
        EXPECT_EQ(connect.Ok(), c.connect) << connect.Problem();
        EXPECT_EQ(listen.Ok(), c.listen) << listen.Problem();
        const Result<HostPort>& taken = c.listen ? listen : connect;
        if (c.listen) {
            EXPECT_EQ(taken->host, c.host);
            EXPECT_EQ(taken->port, c.port);
        }
        if (c.connect && c.listen) {
            EXPECT_EQ(connect->Text(), listen->Text());
        }
        if (!c.connect) {
            EXPECT_NE(connect.Problem().find(c.problem), std::string::npos) << connect.Problem();
            EXPECT_EQ(connect.Problem().find('\n'), std::string::npos);
        }
        // The same words, but where each names the ports its policy takes.
        if (!c.connect && !c.listen && connect.Problem().find("a port from") == std::string::npos) {
            EXPECT_EQ(connect.Problem(), listen.Problem());
        }
    }
}

TEST(HostPortTest, BrokerAndMetricsPoliciesTakeWhatTheyState) {
    const struct {
        const char* text;
        HostPortPolicy policy;
        bool good;
        const char* read;  // Text() when good, a piece of the problem otherwise
    } cases[] = {
        {"broker.plant.example:1884", kBrokerAddress, true, "broker.plant.example:1884"},
        {"broker", kBrokerAddress, true, "broker:0"},
        {"[fd00::7]", kBrokerAddress, true, "[fd00::7]:0"},
        {"10.1.2.3:1883", kBrokerAddress, true, "10.1.2.3:1883"},
        {"localhost", kBrokerAddress, true, "127.0.0.1:0"},
        {"broker:0", kBrokerAddress, false, "--x needs a port from 1 to 65535, not \"0\""},
        {"[::1", kBrokerAddress, false, "--x needs HOST[:PORT] or [IPV6][:PORT]"},
        {"fd00::7", kBrokerAddress, false, "written in brackets"},
        {":9470", kMetricsListen, true, "0.0.0.0:9470"},
        {"[::]:9470", kMetricsListen, true, "[::]:9470"},
        {"192.168.1.5:9470", kMetricsListen, true, "192.168.1.5:9470"},
        {"9470", kMetricsListen, false, "--x needs ADDRESS:PORT or [IPV6]:PORT"},
        {"metrics.example:9470", kMetricsListen, false,
         "needs an IPv4 address, an IPv6 address in brackets or localhost"},
        {"127.0.0.1:0", kMetricsListen, false, "a port from 1 to 65535"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Result<HostPort> address = ParseHostPort("--x", c.text, c.policy);
        ASSERT_EQ(address.Ok(), c.good) << address.Problem();
        if (c.good) {
            EXPECT_EQ(address->Text(), c.read);
        } else {
            EXPECT_NE(address.Problem().find(c.read), std::string::npos) << address.Problem();
        }
    }
    EXPECT_TRUE(IsLoopbackAddress("127.3.2.1"));
    EXPECT_TRUE(IsLoopbackAddress("::1"));
    EXPECT_FALSE(IsLoopbackAddress("128.0.0.1"));
    EXPECT_FALSE(IsLoopbackAddress("localhost"));
    const Result<SocketAddress> v6 = SocketAddressOf(HostPort{"::1", 7});
    ASSERT_TRUE(v6);
    EXPECT_EQ(v6->family, AF_INET6);
    EXPECT_EQ(v6->Port(), 7);
    EXPECT_FALSE(SocketAddressOf(HostPort{"broker", 7}));
}

std::vector<LineSplitter::Line> Split(LineSplitter& splitter, const std::string& bytes,
                                      size_t chunk) {
    std::vector<LineSplitter::Line> lines;
    LineSplitter::Line line;
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        splitter.Add(bytes.data() + at, std::min(chunk, bytes.size() - at));
        while (splitter.Next(&line)) lines.push_back(line);
    }
    if (splitter.Finish(&line)) lines.push_back(line);
    return lines;
}

// However the bytes arrive, the same lines come out; an overlong line once, cut and marked.
TEST(LineSplitterTest, SameLinesForEveryChunkingAndLongLinesCutOnce) {
    const std::string bytes = "one\n\nabcdefghij\n12345\n" + std::string(25, 'x') + "\nlast";
    const std::vector<std::pair<std::string, bool>> expected = {{"one", false},
                                                                {"", false},
                                                                {"abcdefghij", false},
                                                                {"12345", false},
                                                                {std::string(10, 'x'), true},
                                                                {"last", false}};
    for (const size_t chunk : {1u, 2u, 3u, 7u, 10u, 11u, 100u}) {
        SCOPED_TRACE(chunk);
        LineSplitter splitter(10);
        const std::vector<LineSplitter::Line> lines = Split(splitter, bytes, chunk);
        ASSERT_EQ(lines.size(), expected.size());
        for (size_t i = 0; i < lines.size(); ++i) {
            EXPECT_EQ(lines[i].text, expected[i].first) << i;
            EXPECT_EQ(lines[i].cut, expected[i].second) << i;
        }
    }
    LineSplitter empty(10);
    LineSplitter::Line line;
    EXPECT_FALSE(empty.Finish(&line));
}

TEST(LineReaderTest, ReadsUntilTheEndOrTheStop) {
    int data[2];
    int stop[2];
    ASSERT_EQ(::pipe(data), 0);
    ASSERT_EQ(::pipe(stop), 0);
    ASSERT_EQ(::write(data[1], "a\n", 2), 2);
    LineReader reader(data[0], stop[0], 100);
    LineSplitter::Line line;
    ASSERT_EQ(reader.Next(&line), LineReader::Outcome::Line);
    EXPECT_EQ(line.text, "a");
    EXPECT_EQ(reader.Next(&line, 20), LineReader::Outcome::Quiet);
    ASSERT_EQ(::write(stop[1], "x", 1), 1);
    EXPECT_EQ(reader.Next(&line), LineReader::Outcome::Stopped);
    ASSERT_EQ(::write(data[1], "b", 1), 1);
    ::close(data[1]);
    LineReader rest(data[0], -1, 100);
    ASSERT_EQ(rest.Next(&line), LineReader::Outcome::Line);
    EXPECT_EQ(line.text, "b");
    EXPECT_EQ(rest.Next(&line), LineReader::Outcome::End);
    for (int fd : {data[0], stop[0], stop[1]}) ::close(fd);
}

// A small table of two programs and three modes: what each part of the reading says.
class OptionTableTest : public ::testing::Test {
  protected:
    static constexpr unsigned kMain = 1, kOther = 2;
    static constexpr unsigned kRun = 1, kServe = 2, kList = 4, kCount = 8;

    OptionTable Table(unsigned program) {
        auto keep = [this](const char* name) {
            return [this, name](const std::string& value) -> Status {
                if (value == "bad") return Fail(std::string(name) + " takes no \"bad\"");
                taken.push_back(std::string(name) + "=" + value);
                return Done();
            };
        };
        OptionTable table;
        table.program = "prog";
        table.programBit = program;
        table.defaultMode = kRun;
        table.modePrecedence = {kServe, kList, kCount};
        table.argumentHint = " (files go with --file)";
        table.rows = {
            {"--file",
             OptionValue::Required,
             "FILE",
             "",
             "the file\nto read",
             kEveryProgram,
             "",
             0,
             "",
             kRun,
             {},
             {},
             keep("--file")},
            {"--serve",
             OptionValue::None,
             "",
             "",
             "serve until stopped",
             kMain,
             "is an option of main; other serves nothing",
             kServe,
             "runs until stopped",
             kServe,
             {},
             {},
             keep("--serve")},
            {"--port",
             OptionValue::Required,
             "PORT",
             "",
             "where",
             kMain,
             "is main's",
             0,
             "",
             kServe,
             {{{"--serve"}, "--port applies to --serve"}},
             {},
             keep("--port")},
            {"--tag",
             OptionValue::Optional,
             "TAG",
             "plain",
             "a tag",
             kEveryProgram,
             "",
             0,
             "",
             kEveryMode,
             {},
             {{{"--file"}, "give either --file or --tag, not both"}},
             keep("--tag")},
            {"--list",
             OptionValue::None,
             "",
             "",
             "list",
             kEveryProgram,
             "",
             kList,
             "lists and exits",
             kList,
             {},
             {},
             keep("--list")},
            {"--count",
             OptionValue::None,
             "",
             "",
             "count",
             kEveryProgram,
             "",
             kCount,
             "lists and exits",
             kCount,
             {},
             {},
             keep("--count")},
            {"--a-very-long-option",
             OptionValue::Required,
             "VALUE",
             "",
             "long",
             kOther,
             "is other's",
             0,
             "",
             kEveryMode,
             {},
             {},
             keep("--a-very-long-option")},
        };
        for (OptionRow& row : VersionAndHelpRows()) table.rows.push_back(std::move(row));
        return table;
    }

    Result<CommandLine> Read(const std::vector<std::string>& arguments, unsigned program = kMain) {
        taken.clear();
        return ReadCommandLine(Table(program), arguments);
    }

    std::vector<std::string> taken;
};

TEST_F(OptionTableTest, ReadsBothFormsAndTheOptionalValue) {
    const Result<CommandLine> line = Read({"--serve", "--port=5", "--tag", "--tag2"}, kMain);
    ASSERT_FALSE(line);  // --tag2 is unknown
    const Result<CommandLine> good = Read({"--serve", "--port=5", "--tag"});
    ASSERT_TRUE(good) << good.Problem();
    EXPECT_EQ(good->mode, kServe);
    EXPECT_EQ(taken, (std::vector<std::string>{"--serve=", "--port=5", "--tag=plain"}));
    ASSERT_TRUE(Read({"--tag", "x", "--list"}));
    EXPECT_EQ(taken, (std::vector<std::string>{"--tag=x", "--list="}));
    ASSERT_TRUE(Read({"--file", "-"}));
    EXPECT_EQ(taken, (std::vector<std::string>{"--file=-"}));
    ASSERT_TRUE(Read({"--file=--odd"}));
    EXPECT_EQ(taken, (std::vector<std::string>{"--file=--odd"}));
    const Result<CommandLine> help = Read({"--serve", "--file", "f", "-h"});
    ASSERT_TRUE(help);
    EXPECT_EQ(help->request, CommandLineRequest::Help);
}

TEST_F(OptionTableTest, EachProblemInOneLine) {
    const struct {
        std::vector<std::string> arguments;
        unsigned program;
        const char* problem;
    } cases[] = {
        {{"--fil", "f"}, kMain, "unknown option \"--fil\" (did you mean \"--file\"?)"},
        {{"file.txt"}, kMain, "unexpected argument \"file.txt\" (files go with --file)"},
        {{"--file", "a", "--file=b"}, kMain, "--file given twice"},
        {{"--file"}, kMain, "--file needs a value"},
        // The value left out before the next option: that option is no value.
        {{"--file", "--list"}, kMain, "--file needs a value"},
        {{"--file", "-h"}, kMain, "--file needs a value"},
        {{"--file", "--fil", "f"}, kMain, "--file needs a value"},
        {{"--file="}, kMain, "--file needs a non-empty value"},
        {{"--list=yes"}, kMain, "--list takes no value"},
        {{"--file", "bad"}, kMain, "--file takes no \"bad\""},
        {{"--serve", "--file", "f"}, kMain, "--serve runs until stopped; it takes no --file"},
        {{"--list", "--serve"}, kMain, "--serve runs until stopped; it takes no --list"},
        {{"--count", "--list"}, kMain, "give either --list or --count, not both"},
        {{"--port", "5"}, kMain, "--port applies to --serve"},
        {{"--file", "f", "--tag"}, kMain, "give either --file or --tag, not both"},
        // Another program's options: refused whatever their value, after what comes first.
        {{"--serve", "--port", "--list"},
         kOther,
         "--serve is an option of main; other serves nothing"},
        {{"--port", "bad", "--serve"}, kOther, "--port is main's"},
        {{"--port", "--file", "f"}, kOther, "--port is main's"},
        {{"--a-very-long-option", "v"}, kMain, "--a-very-long-option is other's"},
        {{"--serve", "--fil"}, kOther, "unknown option \"--fil\" (did you mean \"--file\"?)"},
    };
    for (const auto& c : cases) {
        const Result<CommandLine> line = Read(c.arguments, c.program);
        ASSERT_FALSE(line) << c.arguments[0];
        EXPECT_EQ(line.Problem(), c.problem);
    }
    const Result<CommandLine> version = Read({"--serve", "--version"}, kOther);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->request, CommandLineRequest::Version);
}

TEST_F(OptionTableTest, HelpListsTheProgramsOwnRowsInColumns) {
    EXPECT_EQ(OptionHelp(Table(kOther)),
              "  --file FILE            the file\n"
              "                         to read\n"
              "  --tag [TAG]            a tag\n"
              "  --list                 list\n"
              "  --count                count\n"
              "  --a-very-long-option VALUE  long\n"
              "  --version              the program's version\n"
              "  --help                 this text\n");
}

// Each stop signal, sent to a child that waits for it, ends the wait; so does a request from
// inside.
TEST(StopSignalsTest, EverySignalAndARequestEndTheWait) {
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, 0}) {
        SCOPED_TRACE(number);
        ChildProcess::Settings settings;
        settings.output = ChildProcess::Stream::Pipe;
        Result<std::unique_ptr<ChildProcess>> child = ChildProcess::Fork(
            [number] {
                InstallStopHandlers();
                if (StopRequested() || !SleepUnlessStopped(1)) return 3;
                if (number != 0) {
                    ::kill(::getpid(), number);
                } else {
                    RequestStop();
                }
                WaitForStop();
                return SleepUnlessStopped(10000) ? 4 : 0;
            },
            settings);
        ASSERT_TRUE(child) << child.Problem();
        const std::optional<int> status = child.Value()->Wait(10s);
        ASSERT_TRUE(status);
        EXPECT_EQ(ChildProcess::ExitCodeOf(*status), 0) << ChildProcess::DescribeStatus(*status);
    }
}

// Work runs on one thread in the order given; while one piece runs, no more than the limit wait
// and the rest are refused; a stop lets the running piece finish and drops what waits.
TEST(WorkThreadTest, RunsInOrderRefusesBeyondItsLimitAndDropsTheWaitingAtAStop) {
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;
    bool release = false;
    std::vector<int> ran;
    std::thread::id worker;
    const auto note = [&](int piece) {
        std::lock_guard<std::mutex> hold(lock);
        ran.push_back(piece);
        worker = std::this_thread::get_id();
    };
    WorkThread thread(3);
    EXPECT_EQ(thread.Limit(), 3u);
    // The first piece holds the thread until released.
    ASSERT_TRUE(thread.Run([&] {
        std::unique_lock<std::mutex> hold(lock);
        started = true;
        changed.notify_all();
        changed.wait(hold, [&] { return release; });
        ran.push_back(0);
    }));
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, 10s, [&] { return started; }));
    }
    for (int piece = 1; piece <= 3; ++piece) EXPECT_TRUE(thread.Run([&, piece] { note(piece); }));
    EXPECT_FALSE(thread.Run([&] { note(99); }));
    {
        std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    changed.notify_all();
    // Until ran holds count pieces.
    const auto ranUpTo = [&](size_t count) {
        for (int i = 0; i < 1000; ++i) {
            {
                std::lock_guard<std::mutex> hold(lock);
                if (ran.size() >= count) return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    };
    ASSERT_TRUE(ranUpTo(4));
    // Room again once the queue drained.
    EXPECT_TRUE(thread.Run([&] { note(4); }));
    ASSERT_TRUE(ranUpTo(5));
    {
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
        EXPECT_NE(worker, std::this_thread::get_id());
    }

    // Stopped while a piece runs: it finishes, the one behind it never runs, none is taken after.
    WorkThread stopping(3);
    started = false;
    ran.clear();
    ASSERT_TRUE(stopping.Run([&] {
        std::unique_lock<std::mutex> hold(lock);
        started = true;
        changed.notify_all();
        // Long enough for the stop to come while this runs.
        hold.unlock();
        std::this_thread::sleep_for(200ms);
        hold.lock();
        ran.push_back(10);
    }));
    ASSERT_TRUE(stopping.Run([&] { note(11); }));
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, 10s, [&] { return started; }));
    }
    stopping.Stop();
    EXPECT_FALSE(stopping.Run([&] { note(12); }));
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(ran, std::vector<int>{10});
}

TEST(ChildProcessTest, RunsProgramsWithPipesAndSaysWhyOneCannotRun) {
    ChildProcess::Settings settings;
    settings.input = ChildProcess::Stream::Pipe;
    settings.errors = ChildProcess::Stream::Output;
    Result<std::unique_ptr<ChildProcess>> cat =
        ChildProcess::Start({"/bin/sh", "-c", "cat; echo oops >&2; exit 7"}, settings);
    ASSERT_TRUE(cat) << cat.Problem();
    ASSERT_TRUE(cat.Value()->WriteInput("hello\n"));
    cat.Value()->CloseInput();
    LineReader reader(cat.Value()->TakeOutput(), -1, 100);
    LineSplitter::Line line;
    ASSERT_EQ(reader.Next(&line), LineReader::Outcome::Line);
    EXPECT_EQ(line.text, "hello");
    ASSERT_EQ(reader.Next(&line), LineReader::Outcome::Line);
    EXPECT_EQ(line.text, "oops");
    const std::optional<int> status = cat.Value()->Wait(10s);
    ASSERT_TRUE(status);
    EXPECT_EQ(ChildProcess::DescribeStatus(*status), "exited with status 7");

    const Result<std::unique_ptr<ChildProcess>> missing =
        ChildProcess::Start({"/nonexistent/program"}, ChildProcess::Settings{});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.Problem(), "cannot run \"/nonexistent/program\": No such file or directory");
}

// A child that ignores SIGTERM is killed after the grace time; waits time out while it runs.
TEST(ChildProcessTest, WaitsWithATimeOutAndStopsByForce) {
    Result<std::unique_ptr<ChildProcess>> stubborn = ChildProcess::Fork(
        []() -> int {
            ::signal(SIGTERM, SIG_IGN);
            for (;;) ::pause();
        },
        ChildProcess::Settings{});
    ASSERT_TRUE(stubborn) << stubborn.Problem();
    ChildProcess& child = *stubborn.Value();
    EXPECT_FALSE(child.Wait(50ms));
    const auto start = std::chrono::steady_clock::now();
    const int status = child.Stop(SIGTERM, 200ms);
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms) << "the grace time was given";
    EXPECT_EQ(ChildProcess::DescribeStatus(status), "was killed by signal 9");
    EXPECT_TRUE(child.Ended());
    EXPECT_EQ(ChildProcess::ExitCodeOf(status), 137);
}

TEST(InstallLayoutTest, BuildTreeFirstThenTheInstalledPlace) {
    const std::string directory = ProgramDirectory();
    ASSERT_EQ(directory.front(), '/');
    const std::vector<std::string> model = InstallPlaces(InstalledFile::PrinterModel);
    ASSERT_EQ(model.size(), 2u);
    EXPECT_EQ(model[0], directory + "/../simulator/models/printer.json");
    EXPECT_NE(model[1].find("/models/printer.json"), std::string::npos);
    // The tests run from the build tree, where the model and the simulator are.
    EXPECT_EQ(FindInstalled(InstalledFile::PrinterModel), model[0]);
    EXPECT_EQ(FindInstalled(InstalledFile::Simulator),
              directory + "/../simulator/printer-simulator");
    EXPECT_NE(InstallPlaces(InstalledFile::Plugin)[0].find("/../plugins/"), std::string::npos);
}

}  // namespace
