// vorel-host --watch --metrics as Prometheus sees it: the real host watching the real
// simulator serves its page over HTTP and keeps it in a text file, promtool passes both, a real
// Prometheus server scrapes the host and answers queries about the raised error, and the
// shipped alert rules and inhibition, on it and a real Alertmanager, see the host killed.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/json_parser.h"
#include "tests/child_process.h"
#include "tests/free_port.h"
#include "tests/http_get.h"
#include "tests/webhook_receiver.h"

namespace {

using namespace std::chrono_literals;

// Generous: the host may run under an emulator.
constexpr auto kWait = 60s;

const char kCutterRaised[] =
    "vorel_error_raised{error=\"Sensor cutter cannot find home\","
    "guid=\"9FB14D87-6D7E-482C-A5C6-2C82EB087F28\",kind=\"fault\"}";

// The page's line of series, or empty.
std::string LineOf(const std::string& page, const std::string& series) {
    std::istringstream lines(page);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(series + " ", 0) == 0) return line;
    }
    return "";
}

// Waits until the page has the line, fetched with fetch; the last page fetched.
template <class Fetch>
std::string WaitForLine(Fetch fetch, const std::string& line) {
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    std::string page;
    do {
        page = fetch();
        if (LineOf(page, line.substr(0, line.rfind(' '))) == line) break;
        std::this_thread::sleep_for(50ms);
    } while (std::chrono::steady_clock::now() < deadline);
    return page;
}

std::string ReadFile(const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

#ifdef VOREL_ALERTMANAGER
// The shipped alert rules with their waits cut to seconds; each wait must be found in them, so
// that the copy follows the shipped file.
std::string QuickerRules() {
    std::string rules = ReadFile(VOREL_PROMETHEUS_RULES "/vorel-rules.yml");
    const std::pair<std::string, std::string> quicker[] = {
        {"for: 30s", "for: 1s"}, {"for: 1m", "for: 5s"}, {"for: 1h", "for: 1s"}, {"> 300", "> 1"}};
    for (const auto& [wait, cut] : quicker) {
        size_t at = rules.find(wait);
        EXPECT_NE(at, std::string::npos) << wait << " is not in the shipped rules";
        for (; at != std::string::npos; at = rules.find(wait, at + cut.size())) {
            rules.replace(at, wait.size(), cut);
        }
    }
    return rules;
}

// What Alertmanager told the webhook, one line per alert in the order they came, such as
// "firing VorelHostDown".
std::vector<std::string> Notices(const std::vector<std::string>& bodies) {
    std::vector<std::string> notices;
    std::lock_guard<VorelMutex> hold(JSONLock);
    for (const std::string& body : bodies) {
        const Result<JSONValue> parsed = ParseJSONTextQuietly(body.c_str());
        const JSONValue* alerts = nullptr;
        if (!parsed || parsed->kind != JSONKind::Object ||
            !parsed->object.Find("alerts", &alerts) || alerts->kind != JSONKind::Array) {
            notices.push_back("unreadable " + body);
            continue;
        }
        for (const JSONValue& alert : alerts->array) {
            const JSONValue* status = nullptr;
            const JSONValue* labels = nullptr;
            const JSONValue* name = nullptr;
            if (alert.kind == JSONKind::Object && alert.object.Find("status", &status) &&
                status->kind == JSONKind::String && alert.object.Find("labels", &labels) &&
                labels->kind == JSONKind::Object && labels->object.Find("alertname", &name) &&
                name->kind == JSONKind::String) {
                notices.push_back(status->string.str() + " " + name->string.str());
            } else {
                notices.push_back("unreadable " + body);
            }
        }
    }
    return notices;
}

bool Told(const std::vector<std::string>& notices, const std::string& notice) {
    return std::find(notices.begin(), notices.end(), notice) != notices.end();
}

std::string Lines(const std::vector<std::string>& notices) {
    std::string lines;
    for (const std::string& notice : notices) lines += notice + "\n";
    return lines;
}
#endif

class MetricsEndpointTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "/metrics_endpoint_test-XXXXXX";
        ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
        dir_ = pattern;
        socket_ = "@vorel-metrics-test-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        port_ = FreePort();
        ASSERT_NE(port_, 0);
    }
    void TearDown() override {
        prometheus_.reset();
        host_.reset();
        printer_.reset();
        ASSERT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0);
    }

    // The simulator, and the host watching it with the page served and kept in page.prom.
    void StartWatchedPrinter() {
        ASSERT_NO_FATAL_FAILURE(StartPrinter());
        ASSERT_NO_FATAL_FAILURE(StartHost({}));
    }
    void StartPrinter() {
        printer_ = std::make_unique<TestProcess>(
            std::vector<std::string>{VOREL_SIMULATOR_BINARY, "--socket", socket_}, true);
        ASSERT_TRUE(printer_->WaitForOutput("listening on ", kWait)) << printer_->Describe();
    }
    void StartHost(const std::vector<std::string>& more) {
        StartHostAt(socket_, more, "watching the printer's errors");
    }
    // The host looking for its printer where none listens, as when the printer is off.
    void StartHostWithoutPrinter(const std::vector<std::string>& more) {
        StartHostAt(socket_ + "-off", more, "cannot reach the printer server");
    }
    // Started once the host says started (on standard error).
    void StartHostAt(const std::string& socket, const std::vector<std::string>& more,
                     const std::string& started) {
        std::vector<std::string> arguments = {
            VOREL_HOST_BINARY,    "--plugin",
            VOREL_PLUGIN_FILE,    "--watch",
            "--socket",           socket,
            "--metrics",          "127.0.0.1:" + std::to_string(port_),
            "--metrics-textfile", dir_ + "/page.prom"};
        arguments.insert(arguments.end(), more.begin(), more.end());
        host_ = std::make_unique<TestProcess>(arguments, false);
        ASSERT_TRUE(host_->WaitForOutput(started, kWait, true)) << host_->Describe();
    }

    std::string Page() { return HttpGet(port_, "/metrics").body; }

    // A Prometheus server of the test's own (a free loopback port, its configuration and
    // storage in the test's folder) that scrapes the host and evaluates its rules every
    // interval; more goes into its configuration as it is.
    void StartPrometheus(const std::string& interval, const std::string& more) {
        prometheusPort_ = FreePort();
        ASSERT_NE(prometheusPort_, 0);
        std::ofstream(dir_ + "/prometheus.yml")
            << "global:\n  scrape_interval: " << interval << "\n  evaluation_interval: " << interval
            << "\n"
            << more
            << "scrape_configs:\n  - job_name: vorel-host\n    static_configs:\n"
               "      - targets: ['127.0.0.1:"
            << port_ << "']\n";
        prometheus_ = std::make_unique<TestProcess>(
            std::vector<std::string>{
                VOREL_PROMETHEUS, "--config.file=" + dir_ + "/prometheus.yml",
                "--storage.tsdb.path=" + dir_ + "/data",
                "--web.listen-address=127.0.0.1:" + std::to_string(prometheusPort_)},
            false);
        ASSERT_TRUE(prometheus_->Started());
    }

    // promtool check metrics on a page: its exit code and what it said.
    std::pair<int, std::string> Check(const std::string& page) {
        const std::string file = dir_ + "/checked.prom";
        std::ofstream(file) << page;
        TestProcess promtool(
            {"/bin/sh", "-c", "exec \"$0\" check metrics < \"$1\"", VOREL_PROMTOOL, file}, false);
        EXPECT_TRUE(promtool.WaitExit(kWait));
        return {promtool.ExitCode(), promtool.Describe()};
    }

    std::string dir_;
    std::string socket_;
    int port_ = 0;
    std::unique_ptr<TestProcess> printer_;
    std::unique_ptr<TestProcess> host_;
    int prometheusPort_ = 0;
    std::unique_ptr<TestProcess> prometheus_;
};

// The cutter error reads 1 while it is raised and 0 once it clears, over HTTP and in the text
// file alike, and promtool finds nothing to object to in either.
TEST_F(MetricsEndpointTest, ServesThePageThatPromtoolPasses) {
    ASSERT_NO_FATAL_FAILURE(StartWatchedPrinter());
    const HttpReply first = HttpGet(port_, "/metrics");
    ASSERT_EQ(first.status, 200) << first.head << host_->Describe();
    EXPECT_NE(first.head.find("Content-Type: text/plain; version=0.0.4; charset=utf-8"),
              std::string::npos)
        << first.head;
    EXPECT_EQ(LineOf(first.body, kCutterRaised), std::string(kCutterRaised) + " 0");
    EXPECT_EQ(LineOf(first.body, "vorel_printer_link_state{state=\"connected\"}"),
              "vorel_printer_link_state{state=\"connected\"} 1");
    EXPECT_EQ(HttpGet(port_, "/").status, 404);

    printer_->WriteInput("set \"Cutter Error\" True\n");
    const std::string raised =
        WaitForLine([this] { return Page(); }, std::string(kCutterRaised) + " 1");
    ASSERT_EQ(LineOf(raised, kCutterRaised), std::string(kCutterRaised) + " 1") << raised;
    const std::string file = dir_ + "/page.prom";
    const std::string kept =
        WaitForLine([&file] { return ReadFile(file); }, std::string(kCutterRaised) + " 1");
    EXPECT_EQ(LineOf(kept, kCutterRaised), std::string(kCutterRaised) + " 1") << kept;
    // The reminders' figures come from the printer: the cutter's is due at its interval.
    EXPECT_NE(LineOf(raised,
                     "vorel_maintenance_due_usage{error=\"Cutter Maintenance reminder\","
                     "guid=\"DEC2E92E-F5E7-4E61-A0BF-560E490AE22F\"}"),
              "");
    for (const std::string& page : {raised, kept}) {
        const auto [code, said] = Check(page);
        EXPECT_EQ(code, 0) << said << page;
    }

    printer_->WriteInput("set \"Cutter Error\" False\n");
    const std::string cleared =
        WaitForLine([this] { return Page(); }, std::string(kCutterRaised) + " 0");
    EXPECT_EQ(LineOf(cleared, kCutterRaised), std::string(kCutterRaised) + " 0") << cleared;
    EXPECT_EQ(LineOf(cleared,
                     "vorel_error_occurrences_total{error=\"Sensor cutter cannot find "
                     "home\",guid=\"9FB14D87-6D7E-482C-A5C6-2C82EB087F28\",kind=\"fault\"}"),
              "vorel_error_occurrences_total{error=\"Sensor cutter cannot find home\",guid="
              "\"9FB14D87-6D7E-482C-A5C6-2C82EB087F28\",kind=\"fault\"} 1");
}

// A fault raised, the host stopped with SIGTERM and again with SIGKILL, and started each time
// again: the journal holds one occurrence, still open, and the page gives the fault its true
// age. A fault that cleared while the host was down is closed.
TEST_F(MetricsEndpointTest, AFaultKeepsItsOccurrenceAndItsAgeAcrossStopsAndKills) {
    const std::string journal = dir_ + "/journal.db";
    ASSERT_NO_FATAL_FAILURE(StartWatchedPrinter());
    host_.reset();
    printer_->WriteInput(
        "set \"Cutter Error\" True\nset \"Printhead Open Error\" True\n"
        "set \"Print Job Error\" True\n");
    ASSERT_NO_FATAL_FAILURE(StartHost({"--journal", journal}));
    const auto raised = std::chrono::steady_clock::now();
    const std::string oldest = "vorel_oldest_unanswered_fault_seconds";
    ASSERT_NE(LineOf(WaitForLine([this] { return Page(); }, std::string(kCutterRaised) + " 1"),
                     kCutterRaised),
              "");
    for (const int signal : {SIGTERM, SIGKILL}) {
        SCOPED_TRACE(signal);
        std::this_thread::sleep_for(1500ms);
        host_->Signal(signal);
        ASSERT_TRUE(host_->WaitExit(kWait)) << host_->Describe();
        if (signal == SIGKILL) {
            // The printing ends while no host watches: the door is no fault any more.
            printer_->WriteInput("set \"Print Job Error\" False\n");
            ASSERT_TRUE(printer_->WaitForOutput("Print Job Error = False", kWait))
                << printer_->Describe();
        }
        ASSERT_NO_FATAL_FAILURE(StartHost({"--journal", journal}));
        const std::string page =
            WaitForLine([this] { return Page(); }, std::string(kCutterRaised) + " 1");
        const double age = std::stod(LineOf(page, oldest).substr(oldest.size() + 1));
        const double lived =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - raised).count();
        // As old as the fault, not as the host that started a moment ago.
        EXPECT_GT(age, lived - 1.0) << page;
        EXPECT_LE(age, lived + 1.0) << page;
    }
    host_->Signal(SIGTERM);
    ASSERT_TRUE(host_->WaitExit(kWait));
    TestProcess history({VOREL_HOST_BINARY, "--journal", journal, "--history", "--csv"}, false);
    ASSERT_TRUE(history.WaitExit(kWait)) << history.Describe();
    const std::string csv = history.Output();
    std::vector<std::string> rows;
    std::istringstream lines(csv);
    for (std::string line; std::getline(lines, line);) rows.push_back(line);
    ASSERT_EQ(rows.size(), 3u) << csv;
    // A row's cell under a column of the header (no cell here holds a comma).
    const auto cell = [&rows](size_t row, const std::string& column) {
        const auto split = [](const std::string& line) {
            std::vector<std::string> cells;
            std::istringstream parts(line);
            for (std::string part; std::getline(parts, part, ',');) cells.push_back(part);
            if (!line.empty() && line.back() == ',') cells.push_back("");
            return cells;
        };
        const std::vector<std::string> header = split(rows[0]);
        const std::vector<std::string> cells = split(rows[row]);
        for (size_t i = 0; i < header.size() && i < cells.size(); ++i) {
            if (header[i] == column) return cells[i];
        }
        return std::string("(no ") + column + ")";
    };
    // The cutter: one occurrence, never cleared.
    EXPECT_EQ(cell(1, "error"), "Sensor cutter cannot find home") << csv;
    EXPECT_EQ(cell(1, "cleared"), "") << csv;
    EXPECT_EQ(cell(1, "host_down_at_clear"), "") << csv;
    // The door: cleared while the host was down, saying since when the host was.
    EXPECT_EQ(cell(2, "error"), "Switch door open while printing") << csv;
    EXPECT_NE(cell(2, "host_down_at_clear"), "") << csv;
    EXPECT_EQ(cell(2, "host_down_at_clear").find("(no"), std::string::npos) << csv;
}

// What keeps the page from being served or kept is said in one line before anything starts:
// a port another program holds (3: it may be free at the next start) and a folder that cannot
// be written (2: a restart does not mend it).
TEST_F(MetricsEndpointTest, RefusesAPortInUseAndAFolderItCannotWrite) {
    const int holder = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(holder, 1), 0);
    const std::string port = std::to_string(port_);
    const struct {
        std::vector<std::string> options;
        int exitCode;
        std::string line;
    } cases[] = {
        {{"--metrics", "127.0.0.1:" + port},
         3,
         "vorel-host: --metrics: cannot listen on 127.0.0.1:" + port +
             ": Address already in use\n"},
        {{"--metrics-textfile", dir_ + "/missing/page.prom"},
         2,
         "vorel-host: --metrics-textfile: cannot write " + dir_ +
             "/missing/page.prom: No such file or directory\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {VOREL_HOST_BINARY, "--plugin", VOREL_PLUGIN_FILE,
                                              "--watch",         "--socket", dir_ + "/nobody.sock"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        TestProcess host(arguments, false);
        ASSERT_TRUE(host.WaitExit(kWait)) << host.Describe();
        EXPECT_EQ(host.ExitCode(), c.exitCode) << host.Describe();
        EXPECT_NE(host.Errors().find(c.line), std::string::npos) << host.Describe();
        EXPECT_EQ(host.Errors().find("cannot reach the printer server"), std::string::npos)
            << host.Describe();
    }
    ::close(holder);
}

// A Prometheus server of its own, scraping every second, scrapes the watched host, and its
// query API returns the raised error.
TEST_F(MetricsEndpointTest, PrometheusScrapesTheRaisedError) {
    ASSERT_NO_FATAL_FAILURE(StartWatchedPrinter());
    printer_->WriteInput("set \"Cutter Error\" True\n");
    ASSERT_NO_FATAL_FAILURE(StartPrometheus("1s", ""));
    // vorel_error_raised{error="Sensor cutter cannot find home"}, URL-encoded.
    const std::string query =
        "/api/v1/query?query=vorel_error_raised%7Berror%3D%22Sensor%20cutter%20cannot%20find%"
        "20home%22%7D";
    const auto deadline = std::chrono::steady_clock::now() + kWait;
    std::string answer;
    while (std::chrono::steady_clock::now() < deadline) {
        answer = HttpGet(prometheusPort_, query).body;
        if (answer.find("\"value\":[") != std::string::npos &&
            answer.find(",\"1\"]") != std::string::npos) {
            break;
        }
        std::this_thread::sleep_for(200ms);
    }
    EXPECT_NE(answer.find("\"status\":\"success\""), std::string::npos) << answer;
    EXPECT_NE(answer.find("\"job\":\"vorel-host\""), std::string::npos) << answer;
    EXPECT_NE(answer.find("\"guid\":\"9FB14D87-6D7E-482C-A5C6-2C82EB087F28\""), std::string::npos)
        << answer;
    EXPECT_NE(answer.find(",\"1\"]"), std::string::npos)
        << answer << "\n"
        << prometheus_->Describe() << host_->Describe();
    prometheus_->Signal(SIGTERM);
    EXPECT_TRUE(prometheus_->WaitExit(kWait));
}

#ifdef VOREL_ALERTMANAGER
// The shipped rules (their waits cut to seconds) and the shipped inhibition, on a real
// Prometheus and a real Alertmanager whose webhook the test runs. A fault waits and a reminder
// is overdue when the host is killed: no "resolved" comes for either while the host is down,
// nor when it is started again without reaching its printer, nor when it is killed once more
// and started with its printer; VorelHostDown fires meanwhile. The fault cleared on the printer
// resolves its alert.
TEST_F(MetricsEndpointTest, AKilledHostResolvesNoStandingAlert) {
    const std::string journal = dir_ + "/journal.db";
    ASSERT_NO_FATAL_FAILURE(StartPrinter());
    printer_->WriteInput("set \"Cutter Error\" True\nset \"Cutter Usage Counter\" 5000\n");
    ASSERT_TRUE(printer_->WaitForOutput("Cutter Usage Counter = 5000", kWait))
        << printer_->Describe();
    ASSERT_NO_FATAL_FAILURE(StartHost({"--journal", journal}));

    const WebhookReceiver webhook;
    ASSERT_NE(webhook.Port(), 0);
    const int alertmanagerPort = FreePort();
    ASSERT_NE(alertmanagerPort, 0);
    std::ofstream(dir_ + "/alertmanager.yml")
        << "route:\n  receiver: test\n  group_by: [alertname, instance]\n  group_wait: 0s\n"
           "  group_interval: 1s\n  repeat_interval: 1h\nreceivers:\n  - name: test\n"
           "    webhook_configs:\n      - url: "
        << webhook.Url() << "\n        send_resolved: true\n"
        << ReadFile(VOREL_PROMETHEUS_RULES "/alertmanager-inhibit.yml");
    TestProcess alertmanager({VOREL_ALERTMANAGER, "--config.file=" + dir_ + "/alertmanager.yml",
                              "--storage.path=" + dir_ + "/alertmanager",
                              "--web.listen-address=127.0.0.1:" + std::to_string(alertmanagerPort),
                              "--cluster.listen-address="},
                             false);
    ASSERT_TRUE(alertmanager.Started());
    std::ofstream(dir_ + "/rules.yml") << QuickerRules();
    ASSERT_NO_FATAL_FAILURE(StartPrometheus(
        "500ms", "rule_files: ['" + dir_ +
                     "/rules.yml']\nalerting:\n  alertmanagers:\n    - static_configs:\n"
                     "        - targets: ['127.0.0.1:" +
                     std::to_string(alertmanagerPort) + "']\n"));
    const auto told = [&webhook](const std::string& notice) {
        return webhook.WaitFor(
            [&notice](const std::vector<std::string>& bodies) {
                return Told(Notices(bodies), notice);
            },
            kWait);
    };
    const auto describe = [&] {
        return Lines(Notices(webhook.Bodies())) + prometheus_->Describe() +
               alertmanager.Describe() + host_->Describe();
    };
    const auto resolvedNone = [&] {
        const std::vector<std::string> notices = Notices(webhook.Bodies());
        for (const char* standing : {"VorelFaultUnanswered", "VorelMaintenanceOverdue"}) {
            EXPECT_FALSE(Told(notices, std::string("resolved ") + standing)) << describe();
        }
    };
    ASSERT_TRUE(told("firing VorelFaultUnanswered")) << describe();
    ASSERT_TRUE(told("firing VorelMaintenanceOverdue")) << describe();

    host_->Signal(SIGKILL);
    ASSERT_TRUE(host_->WaitExit(kWait));
    EXPECT_TRUE(told("firing VorelHostDown")) << describe();
    // Some scrapes and evaluations more with the host down.
    std::this_thread::sleep_for(2s);
    resolvedNone();

    ASSERT_NO_FATAL_FAILURE(StartHostWithoutPrinter({"--journal", journal}));
    EXPECT_TRUE(told("resolved VorelHostDown")) << describe();
    // And some with the host back, saying nothing of the faults it cannot see.
    std::this_thread::sleep_for(2s);
    resolvedNone();

    host_->Signal(SIGKILL);
    ASSERT_TRUE(host_->WaitExit(kWait));
    ASSERT_NO_FATAL_FAILURE(StartHost({"--journal", journal}));
    std::this_thread::sleep_for(1s);
    resolvedNone();

    printer_->WriteInput("set \"Cutter Error\" False\n");
    EXPECT_TRUE(told("resolved VorelFaultUnanswered")) << describe();
    EXPECT_FALSE(Told(Notices(webhook.Bodies()), "resolved VorelMaintenanceOverdue")) << describe();
}
#endif

}  // namespace
