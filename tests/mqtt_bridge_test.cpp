// vorel-host --watch --mqtt against a real mosquitto broker on a free loopback port, with the
// printer simulator as its printer: what arrives retained, what a late subscriber sees, answers
// from the broker, a broker that dies and comes back, a host that stops or is killed, and a
// broker that wants a password. Subscribers are mosquitto_sub processes.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "errors/error_reference.h"
#include "tests/child_process.h"
#include "tests/free_port.h"
#include "tests/http_get.h"
#include "tests/notify_socket.h"
#if VOREL_RABBITMQ
#include "tests/rabbitmq_broker.h"
#endif
#include "tests/sqlite_query.h"
#include "tests/tcp_relay.h"
#include "tests/text_occurrences.h"
#include "tests/wait_until.h"

namespace {

using namespace std::chrono_literals;

// Generous: under emulation the host and the simulator run in qemu.
constexpr auto kStartLimit = 60s;
constexpr auto kChangeLimit = 30s;
constexpr int kErrors = 24;
// Beside the errors' records: the host's status, its link to the printer and the summary.
constexpr int kHostTopics = 3;
// The hub's entities of one printer.
constexpr int kDiscoveryConfigs = 7;

const char kDoorGuid[] = "EE95874F-B16C-4AF3-829B-0AB9B5C838C4";
const char kScriptGuid[] = "015C34D2-EE1F-460E-8769-DFED83794B47";
const char kPrintJobGuid[] = "6A60EE4C-4DA4-476D-BDE9-1D337736B4F0";
const char kCutterGuid[] = "9FB14D87-6D7E-482C-A5C6-2C82EB087F28";
const char kOvertempGuid[] = "87B28400-0A44-4DF6-8228-77F1019F2061";
const char kFullDiskGuid[] = "AE2BEFA1-08A8-4E38-8073-DDCCB6F0A6A7";

// Changes while the broker is stalled: a plant's flapping sensor during an outage. Fewer where
// the host runs under a sanitizer or an emulator, whose memory figures say nothing of ours.
#if VOREL_MEMORY_FIGURES_HOLD
constexpr size_t kStallChanges = 100000;
#else
constexpr size_t kStallChanges = 20000;
#endif

// The text of a string field or the word of a literal one ("state", "active") in a record.
std::string Field(const std::string& json, const std::string& name) {
    const std::string key = "\"" + name + "\": ";
    const size_t at = json.find(key);
    if (at == std::string::npos) return "(no " + name + ")";
    const size_t start = at + key.size();
    if (json[start] == '"') return json.substr(start + 1, json.find('"', start + 1) - start - 1);
    return json.substr(start, json.find_first_of(",}", start) - start);
}

// text as it stands inside a JSON string: quotes escaped.
std::string InJson(const std::string& text) {
    std::string escaped;
    for (const char c : text) {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// The last state word the host showed for each error (--json output); "Inactive" for those it
// never showed, as it shows only raised errors at start.
std::map<std::string, std::string> HostStates(const std::string& output) {
    std::map<std::string, std::string> states;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("\"type\": \"state\"") == std::string::npos) continue;
        states[Field(line, "guid")] = Field(line, "state");
    }
    return states;
}

// The resident memory of a process, in bytes (VmRSS); 0 when it cannot be read.
size_t ResidentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stoul(line.substr(6)) * 1024;
    }
    return 0;
}

class MqttBridgeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/mqtt_bridge_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        port_ = FreePort();
        ASSERT_NE(port_, 0);
        socket_ = "@mqtt-bridge-test-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }

    void TearDown() override {
        DropHost();
        results_.reset();
        simulator_.reset();
        broker_.reset();
        // The broker's files, the certificates, journals and what the collectors kept.
        ASSERT_EQ(std::system(("rm -rf '" + folder_ + "'").c_str()), 0);
    }

    // Ends the host; a sanitizer's report in what it wrote fails the test (the host may go on
    // running after one).
    void DropHost() {
        if (host_) {
            host_->Signal(SIGTERM);
            host_->WaitExit(kStartLimit);
            lastHostErrors_ = host_->Errors();
            EXPECT_EQ(lastHostErrors_.find("Sanitizer"), std::string::npos) << host_->Describe();
        }
        host_.reset();
    }

    // A broker of its own on port_, keeping nothing on disk: a restart loses every retained
    // message, and only the host's republication brings them back. A persistent one saves its
    // sessions every second, so that one killed comes back with what it last saved.
    void StartBroker(bool withPasswords = false, bool withTls = false, bool persistent = false) {
        std::ofstream config(folder_ + "/broker.conf");
        // Room for a flood of answers the host has not taken yet, as docs/fleet.md advises: the
        // default of 1000 drops the rest.
        config << "listener " << port_ << " 127.0.0.1\nmax_queued_messages 100000\n";
        if (persistent) {
            config << "persistence true\npersistence_location " << folder_
                   << "/\nautosave_interval 1\n";
        } else {
            config << "persistence false\n";
        }
        if (withTls) {
            config << "cafile " << folder_ << "/ca.pem\ncertfile " << folder_
                   << "/server.pem\nkeyfile " << folder_ << "/server.key\n";
        }
        // Started as root it would become the user "mosquitto", who cannot read our folder.
        if (const passwd* self = ::getpwuid(::getuid())) config << "user " << self->pw_name << "\n";
        if (withPasswords) {
            config << "allow_anonymous false\npassword_file " << folder_ << "/passwords\n";
        } else {
            config << "allow_anonymous true\n";
        }
        if (!acl_.empty()) {
            std::ofstream(folder_ + "/acl") << acl_;
            config << "acl_file " << folder_ << "/acl\n";
        }
        config.close();
        broker_ = std::make_unique<TestProcess>(
            std::vector<std::string>{VOREL_MOSQUITTO, "-c", folder_ + "/broker.conf"}, false);
        ASSERT_TRUE(broker_->WaitForOutput(" running", kStartLimit, true)) << broker_->Describe();
    }

    void StartSimulator() {
        simulator_ = std::make_unique<TestProcess>(
            std::vector<std::string>{VOREL_SIMULATOR_BINARY, "--socket", socket_}, true);
        ASSERT_TRUE(simulator_->WaitForOutput("listening on", kStartLimit))
            << simulator_->Describe();
    }

    std::vector<std::string> HostArguments(const std::vector<std::string>& extra) {
        std::vector<std::string> arguments = {
            VOREL_HOST_BINARY,
            "--watch",
            "--json",
            "--socket",
            socket_,
            "--plugin",
            VOREL_PLUGIN_FILE,
            "--mqtt",
            brokers_.empty() ? "127.0.0.1:" + std::to_string(port_) : brokers_,
            "--printer-id",
            "line-1"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    }

    // Until the broker has the host and the host has the plugin's errors.
    void StartHost(const std::vector<std::string>& extra = {}) {
        host_ = std::make_unique<TestProcess>(HostArguments(extra), false);
        ASSERT_TRUE(host_->WaitForOutput("mqtt: connected to the broker", kStartLimit, true))
            << host_->Describe();
        ASSERT_TRUE(host_->WaitForOutput("watching the printer's errors", kStartLimit, true))
            << host_->Describe();
    }

    void SetPrinter(const std::string& property, const std::string& value) {
        ASSERT_TRUE(simulator_->WriteInput("set \"" + property + "\" " + value + "\n"));
    }

    // The command line of one of the test's own MQTT clients: this broker, QoS 1, the login.
    std::vector<std::string> Client(const char* program, const std::vector<std::string>& rest) {
        std::vector<std::string> arguments = {
            program,
            "-h",
            "127.0.0.1",
            "-p",
            std::to_string(clientPort_ != 0 ? clientPort_ : port_),
            "-q",
            "1"};
        arguments.insert(arguments.end(), version_.begin(), version_.end());
        arguments.insert(arguments.end(), login_.begin(), login_.end());
        arguments.insert(arguments.end(), rest.begin(), rest.end());
        return arguments;
    }

    // What a subscriber that comes now is given: the retained message of every topic under
    // filter, once count of them came (or the time ran out). A subscriber that comes while the
    // host publishes stops at the first live message, short of count: it asks again then.
    std::map<std::string, std::string> Retained(const std::string& filter = "printers/line-1/#",
                                                int count = kErrors + kHostTopics,
                                                int seconds = 20) {
        return RetainedOf({filter}, count, seconds);
    }
    std::map<std::string, std::string> RetainedOf(const std::vector<std::string>& filters,
                                                  int count, int seconds = 20) {
        std::map<std::string, std::string> messages;
        for (int attempt = 0; attempt < 5; ++attempt) {
            const auto start = std::chrono::steady_clock::now();
            std::vector<std::string> arguments = {"-v", "--retained-only",
                                                  "-C", std::to_string(count),
                                                  "-W", std::to_string(seconds)};
            for (const std::string& filter : filters) {
                arguments.push_back("-t");
                arguments.push_back(filter);
            }
            TestProcess subscriber(Client(VOREL_MOSQUITTO_SUB, arguments), false);
            subscriber.WaitExit(30s);
            messages.clear();
            std::istringstream lines(subscriber.Output());
            std::string line;
            while (std::getline(lines, line)) {
                const size_t blank = line.find(' ');
                messages[line.substr(0, blank)] =
                    blank == std::string::npos ? "" : line.substr(blank + 1);
            }
            const bool cutShort =
                std::chrono::steady_clock::now() - start < std::chrono::seconds(seconds) / 2;
            if (messages.size() >= static_cast<size_t>(count) || !cutShort) break;
        }
        return messages;
    }

    // What a host's log counted in the lines of a flood rather than logging it one by one: the
    // sum of N in "mqtt: N more answers refused not logged one by one" for " more answers
    // refused".
    static int Counted(const std::string& log, const std::string& what) {
        int total = 0;
        for (size_t at = log.find(what); at != std::string::npos; at = log.find(what, at + 1)) {
            const size_t start = log.rfind("mqtt: ", at) + 6;
            total += std::stoi(log.substr(start, at - start));
        }
        return total;
    }

    // The answers a host's log accounts for as taken or refused: logged one by one, or counted
    // in a line of the flood's ("mqtt: 980 more answers refused ...").
    static int Answers(const std::string& log, const std::string& fate) {
        return Counted(log, " more answers " + fate) +
               Occurrences(log,
                           fate == "taken" ? "mqtt: answer OK to" : "mqtt: refused the answer");
    }

    // Every retained topic of the printer by its exact name: RabbitMQ's MQTT plugin hands a
    // retained message to a subscription of its exact topic only, never to a wildcard one.
    std::map<std::string, std::string> RetainedExactly() {
        std::vector<std::string> topics = {"printers/line-1/status", "printers/line-1/printer",
                                           "printers/line-1/summary"};
        for (const ErrorReference& error : kErrorReference) {
            topics.push_back(std::string("printers/line-1/errors/") + error.guid);
        }
        return RetainedOf(topics, static_cast<int>(topics.size()));
    }

    static bool IsErrorTopic(const std::string& topic) {
        return topic.rfind("printers/line-1/errors/", 0) == 0;
    }

    std::string Status() { return Retained("printers/line-1/status", 1)["printers/line-1/status"]; }

    std::string Record(const std::string& guid) {
        const std::string topic = "printers/line-1/errors/" + guid;
        return Retained(topic, 1)[topic];
    }

    // Waits until a late subscriber sees the error in that state.
    bool BrokerShows(const std::string& guid, const std::string& state) {
        return WaitUntil([&] { return Field(Record(guid), "state") == state; }, kChangeLimit);
    }

    // Whether subscriber has come to hear topic: probes are published on it until one arrives.
    bool Hears(TestProcess& subscriber, const std::string& topic) {
        return WaitUntil(
            [&] {
                TestProcess probe(Client(VOREL_MOSQUITTO_PUB, {"-t", topic, "-m", "probe"}), false);
                probe.WaitExit(30s);
                const auto deadline = std::chrono::steady_clock::now() + 300ms;
                while (std::chrono::steady_clock::now() < deadline) {
                    if (subscriber.Output().find("probe") != std::string::npos) return true;
                    std::this_thread::sleep_for(20ms);
                }
                return false;
            },
            kStartLimit);
    }

    void Publish(const std::string& guid, const std::string& payload, bool retain = false) {
        PublishOn("printers/line-1/errors/" + guid + "/answer", payload, retain);
    }

    void PublishOn(const std::string& topic, const std::string& payload, bool retain = false) {
        std::vector<std::string> arguments = {"-t", topic, "-m", payload};
        if (retain) arguments.push_back("-r");
        TestProcess publisher(Client(VOREL_MOSQUITTO_PUB, arguments), false);
        ASSERT_TRUE(publisher.WaitExit(30s)) << publisher.Describe();
        ASSERT_EQ(publisher.ExitCode(), 0) << publisher.Describe();
    }

    // count answers to the error from one publisher, the words taken in turn.
    void Flood(const std::string& guid, const std::vector<std::string>& words, int count) {
        std::string lines;
        for (int i = 0; i < count; ++i)
            lines += words[static_cast<size_t>(i) % words.size()] + "\n";
        TestProcess publisher(
            Client(VOREL_MOSQUITTO_PUB, {"-l", "-t", "printers/line-1/errors/" + guid + "/answer"}),
            true);
        ASSERT_TRUE(publisher.WriteInput(lines));
        publisher.CloseInput();
        ASSERT_TRUE(publisher.WaitExit(kStartLimit)) << publisher.Describe();
    }

    // The plant's collector of docs/fleet.md: a persistent session on the printer's events.
    std::vector<std::string> Collector() {
        return Client(VOREL_MOSQUITTO_SUB,
                      {"-c", "-i", "plant-collector", "-t", "printers/line-1/events"});
    }

    // A subscriber started with command, once it hears the printer's events.
    std::unique_ptr<TestProcess> Collecting(const std::vector<std::string>& command) {
        auto collector = std::make_unique<TestProcess>(command, false);
        EXPECT_TRUE(Hears(*collector, "printers/line-1/events")) << collector->Describe();
        return collector;
    }

    // A number a query gives on the journal; -1 when it gives none.
    static int64_t JournalNumber(const std::string& journal, const std::string& sql) {
        const std::string text = QuerySqlite(journal, sql);
        return text.empty() ? -1 : std::stoll(text);
    }

    static int64_t Unsent(const std::string& journal) {
        return JournalNumber(journal, "SELECT COUNT(*) FROM transitions WHERE published = 0");
    }

    // count raise-and-clear cycles of an error (the cutter's unless the printer's property
    // that raises another is named), each step committed in the journal.
    void Cycles(const std::string& journal, int count,
                const std::string& property = "Cutter Error") {
        const std::string transitions = "SELECT COUNT(*) FROM transitions";
        for (int step = 0; step < 2 * count; ++step) {
            const int64_t before = JournalNumber(journal, transitions);
            SetPrinter(property, step % 2 == 0 ? "True" : "False");
            ASSERT_TRUE(WaitUntil([&] { return JournalNumber(journal, transitions) > before; },
                                  kChangeLimit))
                << host_->Describe();
        }
    }

    // The resends of ARestart... and ANewConnection...: four events the broker takes, then six
    // it never takes (it stalls, then dies with them unread and comes back with the sessions it
    // saved), and with a host that goes on two more it refuses while it is away; after a
    // restart of the host, or its new connection, exactly those go again, each once.
    void ResendAfter(bool restart);

    // A reply one of the test's subscribers heard, printed as "%t|%D|%p": its topic, the
    // correlation data and the payload.
    struct Reply {
        std::string topic;
        std::string correlation;
        std::string payload;
    };
    static std::vector<Reply> Replies(const std::string& output) {
        std::vector<Reply> replies;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);) {
            const size_t first = line.find('|');
            const size_t second = line.find('|', first + 1);
            // What Hears published to learn that the subscriber listens is no reply.
            if (first == std::string::npos || second == std::string::npos ||
                line.compare(second + 1, std::string::npos, "probe") == 0) {
                continue;
            }
            replies.push_back({line.substr(0, first), line.substr(first + 1, second - first - 1),
                               line.substr(second + 1)});
        }
        return replies;
    }

    // The replies subscriber heard once there are count of them, or all it heard when the time
    // ran out first.
    static std::vector<Reply> AwaitReplies(const TestProcess& subscriber, size_t count) {
        WaitUntil([&] { return Replies(subscriber.Output()).size() >= count; }, kChangeLimit);
        return Replies(subscriber.Output());
    }

    // A subscriber to the board's reply topic and to the history results, once it hears both.
    std::unique_ptr<TestProcess> HearHistory(const std::string& replyTopic) {
        auto replies = std::make_unique<TestProcess>(
            Client(VOREL_MOSQUITTO_SUB,
                   {"-V", "5", "-t", replyTopic, "-t", "printers/line-1/history/results", "-F",
                    "%t|%D|%p", "-W", "120"}),
            false);
        EXPECT_TRUE(Hears(*replies, replyTopic)) << replies->Describe();
        EXPECT_TRUE(Hears(*replies, "printers/line-1/history/results")) << replies->Describe();
        return replies;
    }

    // A history request as a board sends it: MQTT 5 with a response topic and correlation data
    // where a response topic is given, MQTT 3.1.1 otherwise.
    void AskHistory(const std::string& payload, const std::string& responseTopic,
                    const std::string& correlation, bool retain = false) {
        std::vector<std::string> arguments = {"-t", "printers/line-1/history/request", "-m",
                                              payload};
        if (!responseTopic.empty()) {
            arguments.insert(arguments.end(),
                             {"-V", "5", "-D", "publish", "response-topic", responseTopic, "-D",
                              "publish", "correlation-data", correlation});
        }
        if (retain) arguments.push_back("-r");
        TestProcess publisher(Client(VOREL_MOSQUITTO_PUB, arguments), false);
        ASSERT_TRUE(publisher.WaitExit(30s)) << publisher.Describe();
        ASSERT_EQ(publisher.ExitCode(), 0) << publisher.Describe();
    }

    // A broker, the simulator and a host that keeps its journal in journal, with count cycles
    // of the cutter error in it.
    void StartWithJournal(const std::string& journal, int count) {
        StartBroker();
        StartSimulator();
        StartHost({"--journal", journal});
        Cycles(journal, count);
    }

    // What `vorel-host --journal FILE --history --json` prints for the journal, line by line.
    static std::vector<std::string> HistoryLines(const std::string& journal) {
        TestProcess history({VOREL_HOST_BINARY, "--journal", journal, "--history", "--json"},
                            false);
        EXPECT_TRUE(history.WaitExit(kStartLimit)) << history.Describe();
        EXPECT_EQ(history.ExitCode(), 0) << history.Describe();
        std::vector<std::string> lines;
        std::istringstream in(history.Output());
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // An answer the host must refuse, and words of the refusal.
    struct Refused {
        std::string guid;
        std::string payload;
        const char* why;
        bool retain = false;
    };

    // Subscribes results_ to the results topic, where a sender without MQTT 5 learns each
    // answer's fate.
    void HearResults() {
        results_ = std::make_unique<TestProcess>(
            Client(VOREL_MOSQUITTO_SUB, {"-t", "printers/line-1/results", "-W", "60"}), false);
        ASSERT_TRUE(Hears(*results_, "printers/line-1/results")) << results_->Describe();
    }

    // Publishes each answer and waits until the host has refused them all, `before` refusals
    // logged already: one log line each, and one result each on results_, none taken. At most
    // 20 together: more in one second are counted rather than logged, as a flood is.
    void ExpectRefused(const std::vector<Refused>& refused, int before = 0) {
        const TestProcess& results = *results_;
        for (const Refused& c : refused) Publish(c.guid, c.payload, c.retain);
        const int expected = before + static_cast<int>(refused.size());
        ASSERT_TRUE(WaitUntil(
            [&] { return Occurrences(host_->Errors(), "mqtt: refused the answer") == expected; },
            kChangeLimit))
            << host_->Describe();
        const int told = static_cast<int>(refused.size());
        ASSERT_TRUE(WaitUntil([&] { return Occurrences(results.Output(), "\"taken\"") >= told; },
                              kChangeLimit))
            << results.Describe();
        EXPECT_EQ(Occurrences(results.Output(), "\"taken\": false"), told) << results.Output();
        for (const Refused& c : refused) {
            EXPECT_NE(host_->Errors().find(c.why), std::string::npos) << c.why;
            EXPECT_NE(results.Output().find(InJson(c.why)), std::string::npos) << c.why;
        }
    }

    std::string folder_;
    int port_ = 0;
    std::string socket_;
    std::unique_ptr<TestProcess> broker_;
    std::unique_ptr<TestProcess> simulator_;
    std::unique_ptr<TestProcess> host_;
    std::unique_ptr<TestProcess> results_;  // HearResults
    std::vector<std::string> login_;        // the test's own clients' user and password
    std::string brokers_;                   // the host's --mqtt when not just the broker on port_
    int clientPort_ = 0;                    // the broker of the test's own clients when not port_
    std::vector<std::string> version_;      // the MQTT version of the test's own clients
    std::string acl_;                       // the broker's access rules, when not empty
    std::string lastHostErrors_;            // what the last host dropped wrote on standard error
};

TEST_F(MqttBridgeTest, EveryErrorIsRetainedAndALateSubscriberSeesTheOpenDoor) {
    StartBroker();
    StartSimulator();
    StartHost();
    std::map<std::string, std::string> retained = Retained();
    ASSERT_EQ(retained.size(), static_cast<size_t>(kErrors + kHostTopics)) << host_->Describe();
    EXPECT_EQ(retained["printers/line-1/status"], "online");
    EXPECT_EQ(retained["printers/line-1/printer"], "connected");
    // Each record is strict JSON under its own GUID, in the state the host shows.
    const std::map<std::string, std::string> shown = HostStates(host_->Output());
    std::string records;
    for (const auto& [topic, payload] : retained) {
        if (!IsErrorTopic(topic)) continue;
        const std::string guid = topic.substr(std::string("printers/line-1/errors/").size());
        EXPECT_EQ(Field(payload, "guid"), guid);
        const auto seen = shown.find(guid);
        EXPECT_EQ(Field(payload, "state"), seen == shown.end() ? "Inactive" : seen->second);
        records += payload + "\n";
    }
    TestProcess checker(
        {"/usr/bin/python3", "-c",
         "import json, re, sys\n"
         "for raw in sys.stdin.buffer:\n"
         "    r = json.loads(raw.decode('utf-8'))\n"
         "    assert set(r) == {'name', 'guid', 'state', 'active', 'parameters', 'title', "
         "'body', 'remedy', 'title_source', 'body_source', 'remedy_source', 'answers', "
         "'since', 'printer_state_reason', 'answered', 'kind', 'alarm', 'standing', "
         "'raised_at', 'occurrence', 'acknowledged', 'offered'}, r\n"
         "    assert r['answered'] is None and r['acknowledged'] is None, r\n"
         "    assert r['standing'] == r['active'], r\n"
         "    assert r['alarm'] == ('unacknowledged' if r['active'] else 'cleared'), r\n"
         "    assert (r['raised_at'] is None) == (not r['active']), r\n"
         "    assert r['kind'] in ('fault', 'maintenance_reminder'), r\n"
         "    assert [o['answer'] for o in r['offered']] == "
         "(['OK'] if r['kind'] == 'maintenance_reminder' else ['OK', 'Reactivate']), r\n"
         // The texts the screen shows, for every error, each saying where it comes from.
         "    for k in ('title', 'body', 'remedy'):\n"
         "        assert isinstance(r[k], str) and r[k].strip(), r\n"
         "        assert r[k + '_source'] in ('catalogue', 'host'), r\n"
         "    assert r['active'] == (r['state'] != 'Inactive'), r\n"
         "    assert 'Reactivate' in r['answers'], r\n"
         "    assert re.fullmatch(r'\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z', "
         "r['since']), r\n"
         "print('checked')\n"},
        true);
    checker.WriteInput(records);
    checker.CloseInput();
    ASSERT_TRUE(checker.WaitExit(30s));
    EXPECT_EQ(checker.ExitCode(), 0) << checker.Describe();

    // The door opens while printing; a subscriber that comes afterwards is told at once.
    SetPrinter("Printhead Open Error", "True");
    SetPrinter("Print Job Error", "True");
    ASSERT_TRUE(BrokerShows(kDoorGuid, "Active")) << Record(kDoorGuid) << host_->Describe();
    const std::string door = Record(kDoorGuid);
    EXPECT_EQ(Field(door, "active"), "true");
    EXPECT_EQ(Field(door, "name"), "Switch door open while printing");
    EXPECT_EQ(Field(door, "title"), "Print head door open");
    EXPECT_EQ(Field(door, "body"), "The print head door is open.");
    EXPECT_EQ(Field(door, "body_source"), "catalogue");
    EXPECT_EQ(Field(door, "title_source"), "host");
    EXPECT_EQ(Field(door, "printer_state_reason"), "door-open-error");
    SetPrinter("Printhead Open Error", "False");
    EXPECT_TRUE(BrokerShows(kDoorGuid, "Inactive")) << Record(kDoorGuid);
}

TEST_F(MqttBridgeTest, AnswersReachThePrinterAndRefusedOnesChangeNothing) {
    StartBroker();
    StartSimulator();
    // Left on the broker from some earlier time: given to the host when it subscribes.
    Publish(kScriptGuid, "OK", true);
    StartHost();
    SetPrinter("ScriptError", "True");
    ASSERT_TRUE(BrokerShows(kScriptGuid, "Active")) << host_->Describe();
    HearResults();

    ExpectRefused(
        {
            {kScriptGuid, "Maybe", "\"Maybe\" is not an answer \"Script User Error\" takes"},
            {kScriptGuid, "ok", "\"ok\" is not an answer"},
            {kScriptGuid, std::string(65, 'O'), "payload of 65 bytes is longer than 64"},
            {kScriptGuid, "O\xff", "not valid UTF-8"},
            {kPrintJobGuid, "Cancel",
             "\"Cancel\" is not an answer \"Print Job Error\" takes (OK, Reactivate)"},
            {"00000000-0000-0000-0000-000000000000", "OK", "the plugin publishes no error"},
            // The JSON form: the word inside is checked as a bare one is.
            {kScriptGuid, "{\"answer\": \"Maybe\", \"by\": \"x\"}", "\"Maybe\" is not an answer"},
            {kScriptGuid, "{\"answer\": 1}", "the JSON answer's \"answer\" is not a string"},
            {kScriptGuid, "{\"by\": \"night shift\"}", "the JSON answer has no \"answer\""},
            {kScriptGuid, "{\"answer\": \"OK\", \"who\": \"me\"}", "unknown member \"who\""},
            {kScriptGuid, "{\"answer\": \"OK\"",
             "the JSON answer is not strict JSON (expected ',' or '}' at byte 15, its end)"},
            {kScriptGuid, "{\"answer\": \"OK\", \"by\": \"" + std::string(65, 'b') + "\"}",
             "\"by\" is longer than 64 bytes"},
            {kScriptGuid, "{\"answer\": \"OK\", \"comment\": \"" + std::string(1100, 'c') + "\"}",
             "bytes is longer than 1024"},
        },
        1);
    // The one left on the broker, refused when the host subscribed.
    EXPECT_NE(host_->Errors().find("the answer is retained"), std::string::npos);
    // One line each, and nothing reached the printer or the state.
    EXPECT_EQ(Occurrences(simulator_->Output(), "ScriptError = False"), 0) << simulator_->Output();
    EXPECT_EQ(Field(Record(kScriptGuid), "state"), "Active");

    // A good answer is written as the touch screen writes it: the detector clears the flag.
    Publish(kScriptGuid, "{\"answer\": \"OK\", \"id\": \"a-7\"}");
    EXPECT_TRUE(simulator_->WaitForOutput("ScriptError = False", kChangeLimit))
        << simulator_->Describe();
    EXPECT_TRUE(WaitUntil(
        [&] {
            return results_->Output().find(std::string("{\"topic\": \"printers/line-1/errors/") +
                                           kScriptGuid + "/answer\", \"guid\": \"" + kScriptGuid +
                                           "\", \"answer\": \"OK\", \"id\": \"a-7\", "
                                           "\"taken\": true, \"reason\": null}") !=
                   std::string::npos;
        },
        kChangeLimit))
        << results_->Output();
    EXPECT_TRUE(BrokerShows(kScriptGuid, "Inactive")) << host_->Describe();

    // A print job error tells the printer to cancel printing each time it is evaluated:
    // Reactivate from the broker evaluates it once more.
    SetPrinter("Print Job Error", "True");
    ASSERT_TRUE(BrokerShows(kPrintJobGuid, "Active")) << host_->Describe();
    ASSERT_TRUE(simulator_->WaitForOutput("Cancel Printing = True", kChangeLimit));
    const int cancels = Occurrences(simulator_->Output(), "Cancel Printing = True");
    Publish(kPrintJobGuid, "Reactivate");
    EXPECT_TRUE(WaitUntil(
        [&] { return Occurrences(simulator_->Output(), "Cancel Printing = True") == cancels + 1; },
        kChangeLimit))
        << simulator_->Describe();
    EXPECT_TRUE(BrokerShows(kPrintJobGuid, "Reactivate")) << host_->Describe();
}

// What a well-behaved sender never publishes and a careless one might: JSON that a gateway
// reads otherwise than the host, a retained answer published while the host runs, an
// answer to an error that is not raised. Each is refused with its reason and leaves no trace:
// no record moves, the journal begins no occurrence, no metric counts it.
TEST_F(MqttBridgeTest, AnswersReadOtherwiseRetainedOrToNothingAreRefusedAndLeaveNoTrace) {
    StartBroker();
    StartSimulator();
    const std::string journal = folder_ + "/journal.db";
    const std::string page = folder_ + "/page.prom";
    StartHost({"--journal", journal, "--metrics-textfile", page});
    SetPrinter("ScriptError", "True");
    ASSERT_TRUE(BrokerShows(kScriptGuid, "Active")) << host_->Describe();
    HearResults();

    ExpectRefused({
        // A JavaScript or Python gateway takes the last of two members; the host would
        // have taken the first.
        {kScriptGuid, R"({"answer":"Cancel","answer":"OK"})",
         "the JSON answer names \"answer\" twice"},
        {kScriptGuid, R"({"answer":"OK","by":"alice","by":"mallory"})",
         "the JSON answer names \"by\" twice"},
        {kScriptGuid, R"({"answer":"OK","comment":"a","\u0063omment":"b"})",
         "the JSON answer names \"comment\" twice"},
        // Other readers refuse what follows the object; the host would have skipped it.
        {kScriptGuid, R"({"answer":"OK"} x)",
         "the JSON answer has bytes after its value (at byte 16)"},
        {kScriptGuid, R"({"answer":"OK"}{"answer":"Cancel"})",
         "the JSON answer has bytes after its value (at byte 15)"},
        // The host's parser ends a string at a NUL; other readers keep what follows.
        {kScriptGuid, R"({"answer":"OK\u0000Cancel"})",
         "the JSON answer has a \\u0000 escape (at byte 13)"},
        {kScriptGuid, R"({'answer':'OK'})",
         "the JSON answer is not strict JSON (expected a member name or '}' at byte 1)"},
        // Retained while the host runs: the broker keeps it for every later subscriber.
        {kScriptGuid, "OK", "the answer is retained: the broker keeps it", true},
        // Nothing stands to be answered.
        {kCutterGuid, "OK",
         "\"Sensor cutter cannot find home\" is not raised: there is nothing to answer"},
        {kCutterGuid, R"({"answer":"OK","by":"alice"})",
         "\"Sensor cutter cannot find home\" is not raised"},
    });
    EXPECT_EQ(Occurrences(simulator_->Output(), "ScriptError = False"), 0) << simulator_->Output();
    EXPECT_EQ(Field(Record(kScriptGuid), "state"), "Active");
    const std::string cutter = Record(kCutterGuid);
    EXPECT_EQ(Field(cutter, "state"), "Inactive") << cutter;
    EXPECT_EQ(Field(cutter, "active"), "false") << cutter;
    EXPECT_NE(cutter.find("\"answered\": null"), std::string::npos) << cutter;

    // The one answer taken after them is the only one the metrics and the journal know.
    Publish(kScriptGuid, R"({"answer":"OK","by":"bob"})");
    ASSERT_TRUE(BrokerShows(kScriptGuid, "Inactive")) << host_->Describe();
    std::string figures;
    EXPECT_TRUE(WaitUntil(
        [&] {
            std::ifstream file(page);
            figures.assign(std::istreambuf_iterator<char>(file), {});
            return figures.find("vorel_answers_total{word=\"OK\",source=\"mqtt\"} 1\n") !=
                   std::string::npos;
        },
        kChangeLimit))
        << figures;
    EXPECT_NE(figures.find(std::string("vorel_error_occurrences_total{error=\"Sensor cutter "
                                       "cannot find home\",guid=\"") +
                           kCutterGuid + "\",kind=\"fault\"} 0\n"),
              std::string::npos)
        << figures;
    DropHost();
    TestProcess history({VOREL_HOST_BINARY, "--journal", journal, "--history", "--json"}, false);
    ASSERT_TRUE(history.WaitExit(kStartLimit)) << history.Describe();
    const std::string occurrences = history.Output();
    EXPECT_EQ(Occurrences(occurrences, "\n"), 1) << occurrences;
    EXPECT_EQ(Field(occurrences, "error"), "Script User Error") << occurrences;
    EXPECT_EQ(Field(occurrences, "answer"), "OK") << occurrences;
    EXPECT_EQ(Field(occurrences, "by"), "bob") << occurrences;
    for (const std::string& file : {journal, journal + "-wal", journal + "-shm", page}) {
        ::unlink(file.c_str());
    }
}

// An MQTT 5 sender names its response topic and correlation data: the result goes there, with
// the same bytes, for a taken answer and a refused one. A response topic among the printers'
// own is refused, so that no sender can make the host publish where a record or an answer
// belongs; the sender hears of it on the results topic.
TEST_F(MqttBridgeTest, AnMqtt5SenderIsAnsweredOnItsResponseTopic) {
    StartBroker();
    StartSimulator();
    StartHost();
    SetPrinter("Cutter Error", "True");
    ASSERT_TRUE(BrokerShows(kCutterGuid, "Active")) << host_->Describe();
    TestProcess replies(
        Client(VOREL_MOSQUITTO_SUB, {"-V", "5", "-t", "dashboards/7/replies", "-t",
                                     "printers/line-1/results", "-F", "%t|%D|%p", "-W", "60"}),
        false);
    ASSERT_TRUE(Hears(replies, "dashboards/7/replies")) << replies.Describe();
    ASSERT_TRUE(Hears(replies, "printers/line-1/results")) << replies.Describe();
    const auto ask = [&](const std::string& payload, const std::string& responseTopic,
                         const std::string& correlation) {
        TestProcess publisher(
            Client(
                VOREL_MOSQUITTO_PUB,
                {"-V", "5", "-t", std::string("printers/line-1/errors/") + kCutterGuid + "/answer",
                 "-m", payload, "-D", "publish", "response-topic", responseTopic, "-D", "publish",
                 "correlation-data", correlation}),
            false);
        ASSERT_TRUE(publisher.WaitExit(30s)) << publisher.Describe();
    };
    ask("Cancel", "dashboards/7/replies", "req-1");
    ask("OK", "printers/line-2/errors/x/answer", "req-2");
    ask("OK", "dashboards/7/replies", "req-3");
    ASSERT_TRUE(
        WaitUntil([&] { return Occurrences(replies.Output(), "\"taken\"") >= 3; }, kChangeLimit))
        << replies.Describe();
    const std::string out = replies.Output();
    EXPECT_NE(out.find("dashboards/7/replies|req-1|{\"topic\": "), std::string::npos) << out;
    EXPECT_NE(out.find(InJson("\"Cancel\" is not an answer")), std::string::npos) << out;
    EXPECT_NE(out.find("printers/line-1/results||{\"topic\": "), std::string::npos) << out;
    EXPECT_NE(out.find(InJson("lies under \"printers/\", the printers' own topics")),
              std::string::npos)
        << out;
    EXPECT_NE(
        out.find(std::string("dashboards/7/replies|req-3|{\"topic\": \"printers/line-1/errors/") +
                 kCutterGuid + "/answer\", \"guid\": \"" + kCutterGuid +
                 "\", \"answer\": \"OK\", \"id\": \"\", \"taken\": true"),
        std::string::npos)
        << out;
    EXPECT_EQ(Occurrences(out, "printers/line-2/errors/x/answer|"), 0) << out;
    EXPECT_TRUE(BrokerShows(kCutterGuid, "OK")) << host_->Describe();
}

// A host whose replies the broker's access rules refuse says so: one line with the topic and
// the broker's reason, at most once a minute for each topic. The answer is taken all the same.
TEST_F(MqttBridgeTest, AReplyTheBrokerRefusesIsLoggedWithItsTopicOnceAMinute) {
    acl_ = "topic readwrite printers/#\ntopic read dashboards/#\n";
    StartBroker();
    StartSimulator();
    StartHost({"--journal", folder_ + "/journal"});
    SetPrinter("Cutter Error", "True");
    ASSERT_TRUE(BrokerShows(kCutterGuid, "Active")) << host_->Describe();
    const auto answer = [&](const std::string& word, const std::string& responseTopic) {
        TestProcess publisher(
            Client(
                VOREL_MOSQUITTO_PUB,
                {"-V", "5", "-t", std::string("printers/line-1/errors/") + kCutterGuid + "/answer",
                 "-m", word, "-D", "publish", "response-topic", responseTopic, "-D", "publish",
                 "correlation-data", "req"}),
            false);
        ASSERT_TRUE(publisher.WaitExit(30s)) << publisher.Describe();
    };
    const std::string refusedA =
        "mqtt: the broker refused the result of the answer on \"dashboards/7/replies\": reason "
        "code 135: Not authorized; its access rules do not let this host publish there";
    const std::string refusedB =
        "mqtt: the broker refused the reply to the history request on \"dashboards/8/replies\": "
        "reason code 135: Not authorized; its access rules do not let this host publish there";
    answer("OK", "dashboards/7/replies");
    ASSERT_TRUE(
        WaitUntil([&] { return Occurrences(host_->Errors(), refusedA) == 1; }, kChangeLimit))
        << host_->Describe();
    // Again on the same topic within the minute: nothing more. The history thread serves
    // requests in turn, so the line of the last one comes after the others were refused.
    answer("Cancel", "dashboards/7/replies");
    AskHistory("{\"limit\": 5}", "dashboards/7/replies", "h-1");
    AskHistory("{\"limit\": 5}", "dashboards/8/replies", "h-2");
    ASSERT_TRUE(
        WaitUntil([&] { return Occurrences(host_->Errors(), refusedB) == 1; }, kChangeLimit))
        << host_->Describe();
    EXPECT_EQ(Occurrences(host_->Errors(), "mqtt: the broker refused"), 2) << host_->Describe();
    EXPECT_TRUE(BrokerShows(kCutterGuid, "OK")) << host_->Describe();
}

// The shift lead's question after a stop: who cleared the cutter, and how long did the line
// wait? A JSON answer names its sender, and the journal keeps it with both durations.
TEST_F(MqttBridgeTest, TheJournalKeepsWhoAnsweredFromTheBroker) {
    StartBroker();
    StartSimulator();
    const std::string journal = folder_ + "/journal.db";
    TestProcess events(Client(VOREL_MOSQUITTO_SUB, {"-t", "printers/line-1/events", "-W", "60"}),
                       false);
    ASSERT_TRUE(Hears(events, "printers/line-1/events")) << events.Describe();
    StartHost({"--journal", journal});
    SetPrinter("Cutter Error", "True");
    ASSERT_TRUE(BrokerShows(kCutterGuid, "Active")) << host_->Describe();
    Publish(kCutterGuid, "{\"answer\": \"OK\", \"by\": \"night shift\", \"comment\": \"jam\"}");
    ASSERT_TRUE(BrokerShows(kCutterGuid, "OK")) << host_->Describe();
    EXPECT_NE(host_->Errors().find("from the broker by \"night shift\""), std::string::npos);
    // Other dashboards see who answered, without asking the journal.
    EXPECT_NE(Record(kCutterGuid)
                  .find("\"answered\": {\"answer\": \"OK\", \"source\": \"mqtt\", "
                        "\"by\": \"night shift\", \"comment\": \"jam\""),
              std::string::npos)
        << Record(kCutterGuid);
    SetPrinter("Cutter Error", "False");
    ASSERT_TRUE(BrokerShows(kCutterGuid, "Inactive")) << host_->Describe();
    EXPECT_NE(Record(kCutterGuid).find("\"answered\": null"), std::string::npos);
    // The events topic carried the occurrence, numbered without a gap.
    ASSERT_TRUE(
        WaitUntil([&] { return Occurrences(events.Output(), "\"seq\"") >= 3; }, kChangeLimit))
        << events.Describe();
    std::istringstream lines(events.Output());
    std::vector<std::string> event;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"seq\"") != std::string::npos) event.push_back(line);
    }
    ASSERT_EQ(event.size(), 3u) << events.Output();
    const struct {
        const char* seq;
        const char* type;
    } expectedEvents[] = {{"1", "raised"}, {"2", "answered"}, {"3", "cleared"}};
    for (size_t i = 0; i < std::size(expectedEvents); ++i) {
        EXPECT_EQ(Field(event[i], "seq"), expectedEvents[i].seq) << event[i];
        EXPECT_EQ(Field(event[i], "event_type"), expectedEvents[i].type) << event[i];
        EXPECT_EQ(Field(event[i], "occurrence"), "1") << event[i];
        EXPECT_EQ(Field(event[i], "printer"), "line-1") << event[i];
    }
    EXPECT_EQ(Field(event[1], "by"), "night shift") << event[1];
    EXPECT_EQ(Field(event[1], "source"), "mqtt") << event[1];
    DropHost();

    TestProcess history({VOREL_HOST_BINARY, "--journal", journal, "--history", "--json"}, false);
    ASSERT_TRUE(history.WaitExit(kStartLimit)) << history.Describe();
    EXPECT_EQ(history.ExitCode(), 0) << history.Describe();
    const std::string line = history.Output();
    EXPECT_EQ(Occurrences(line, "\n"), 1) << line;
    EXPECT_EQ(Field(line, "error"), "Sensor cutter cannot find home");
    EXPECT_EQ(Field(line, "source"), "mqtt");
    EXPECT_EQ(Field(line, "by"), "night shift");
    EXPECT_EQ(Field(line, "comment"), "jam");
    EXPECT_NE(Field(line, "to_answer_s"), "null") << line;
    EXPECT_NE(Field(line, "to_clear_s"), "null") << line;
    for (const std::string& file : {journal, journal + "-wal", journal + "-shm"}) {
        ::unlink(file.c_str());
    }
}

// The board's history view: a request with a response topic and correlation data gets the
// newest occurrences of the journal, each line as `--history --json` prints it for the same
// journal, oldest first, and the same correlation data back; a sender without MQTT 5 finds its
// reply on the history results.
TEST_F(MqttBridgeTest, AHistoryRequestGetsTheJournalsNewestOccurrencesLineForLine) {
    const std::string journal = folder_ + "/journal.db";
    StartWithJournal(journal, 24);
    // One answered by name, and one still open at the end.
    SetPrinter("Cutter Error", "True");
    ASSERT_TRUE(BrokerShows(kCutterGuid, "Active")) << host_->Describe();
    Publish(kCutterGuid,
            "{\"answer\": \"OK\", \"by\": \"night shift\", \"comment\": \"jam \\\"A\\\"\"}");
    ASSERT_TRUE(BrokerShows(kCutterGuid, "OK")) << host_->Describe();
    SetPrinter("Cutter Error", "False");
    ASSERT_TRUE(BrokerShows(kCutterGuid, "Inactive")) << host_->Describe();
    SetPrinter("Cutter Error", "True");
    ASSERT_TRUE(BrokerShows(kCutterGuid, "Active")) << host_->Describe();
    ASSERT_TRUE(WaitUntil([&] { return HistoryLines(journal).size() == 26; }, kChangeLimit));
    const std::vector<std::string> lines = HistoryLines(journal);
    ASSERT_EQ(lines.size(), 26u);

    auto replies = HearHistory("boards/7/history");
    const struct {
        const char* payload;
        const char* responseTopic;  // empty: MQTT 3.1.1, no response topic
        const char* correlation;
        size_t limit;
    } requests[] = {
        {"", "boards/7/history", "h-1", 20},
        {"{\"limit\": 5}", "boards/7/history", "h-2", 5},
        {"{\"limit\": 100}", "boards/7/history", "\x01\xff binary", 100},
        {"{\"limit\": 1}", "", "", 1},
    };
    for (const auto& r : requests) AskHistory(r.payload, r.responseTopic, r.correlation);
    const std::vector<Reply> heard = AwaitReplies(*replies, std::size(requests));
    ASSERT_EQ(heard.size(), std::size(requests)) << replies->Describe();
    for (size_t i = 0; i < std::size(requests); ++i) {
        const auto& r = requests[i];
        SCOPED_TRACE(r.payload);
        const size_t kept = std::min(r.limit, lines.size());
        std::string occurrences;
        for (size_t line = lines.size() - kept; line < lines.size(); ++line) {
            occurrences += (occurrences.empty() ? "" : ", ") + lines[line];
        }
        EXPECT_EQ(heard[i].topic,
                  r.responseTopic[0] != '\0' ? r.responseTopic : "printers/line-1/history/results");
        EXPECT_EQ(heard[i].correlation, r.correlation);
        EXPECT_EQ(heard[i].payload,
                  "{\"topic\": \"printers/line-1/history/request\", \"ok\": true, \"limit\": " +
                      std::to_string(r.limit) + ", \"occurrences\": [" + occurrences +
                      "], \"truncated\": false}");
    }
    // The newest is still open; the one before it names who answered, and each shows its card's
    // title and the label of the button that answered, as the board shows them.
    EXPECT_NE(lines[24].find("\"by\": \"night shift\", \"comment\": \"jam \\\"A\\\"\""),
              std::string::npos)
        << lines[24];
    EXPECT_EQ(Field(lines[24], "title"), "Cutter jammed") << lines[24];
    EXPECT_EQ(Field(lines[24], "answer_label"), "OK") << lines[24];
    EXPECT_NE(lines[25].find("\"cleared\": null"), std::string::npos) << lines[25];
    EXPECT_EQ(Field(lines[25], "answer_label"), "null") << lines[25];
    // A served request is no news for the log.
    EXPECT_EQ(Occurrences(host_->Errors(), "history request"), 0) << host_->Errors();
}

// Requests the host must refuse, each told its reason where the sender listens (on the history
// results where its response topic lies among the printers' own), each logged, and each
// answered once; a host without a journal refuses them all.
TEST_F(MqttBridgeTest, HostileHistoryRequestsAreRefusedEachWithItsReason) {
    StartBroker();
    StartSimulator();
    StartHost({"--journal", folder_ + "/journal.db"});
    auto replies = HearHistory("boards/7/history");
    TestProcess elsewhere(
        Client(VOREL_MOSQUITTO_SUB, {"-t", "printers/line-2/#", "-F", "%t|%D|%p", "-W", "60"}),
        false);
    ASSERT_TRUE(Hears(elsewhere, "printers/line-2/errors/x/answer")) << elsewhere.Describe();
    const struct {
        std::string payload;
        const char* responseTopic;
        const char* correlation;
        const char* why;
        bool retain = false;
    } refused[] = {
        {"{\"limit\": 101}", "boards/7/history", "r-1",
         "the request's \"limit\" 101 is not an integer from 1 to 100"},
        {"{\"limit\": 0}", "boards/7/history", "r-2",
         "the request's \"limit\" 0 is not an integer from 1 to 100"},
        {"{\"limit\": 2.5}", "boards/7/history", "r-3",
         "the request's \"limit\" is not an integer from 1 to 100"},
        {"{\"limit\": 5", "boards/7/history", "r-4",
         "the request is not strict JSON (expected ',' or '}' at byte 11, its end)"},
        {"{\"limit\": 5, \"limit\": 6}", "boards/7/history", "r-5",
         "the request names \"limit\" twice"},
        {"{\"limit\": 5, \"error\": \"cutter\"}", "boards/7/history", "r-6",
         "the request has an unknown member \"error\" (limit)"},
        {"{\"limit\": 5, \"pad\": \"" + std::string(300, 'x') + "\"}", "boards/7/history", "r-7",
         "the request of 323 bytes is longer than 256"},
        {"{\"limit\": \"\xff\"}", "boards/7/history", "r-8", "the request is not valid UTF-8"},
        {"{\"limit\": 5}", "printers/line-2/errors/x/answer", "r-9",
         "the response topic \"printers/line-2/errors/x/answer\" lies under \"printers/\", the "
         "printers' own topics"},
        {"{\"limit\": 5}", "boards/7/history", "r-10",
         "the request is retained: the broker keeps it for every later subscriber; publish "
         "requests without retain",
         true},
    };
    for (const auto& c : refused) AskHistory(c.payload, c.responseTopic, c.correlation, c.retain);
    const std::vector<Reply> heard = AwaitReplies(*replies, std::size(refused));
    ASSERT_EQ(heard.size(), std::size(refused)) << replies->Describe();
    for (size_t i = 0; i < std::size(refused); ++i) {
        const auto& c = refused[i];
        SCOPED_TRACE(c.correlation);
        const bool misdirected = std::string(c.responseTopic).rfind("printers/", 0) == 0;
        EXPECT_EQ(heard[i].topic,
                  misdirected ? "printers/line-1/history/results" : c.responseTopic);
        // The correlation data goes only where the sender asked for the reply.
        EXPECT_EQ(heard[i].correlation, misdirected ? "" : c.correlation);
        EXPECT_EQ(heard[i].payload,
                  "{\"topic\": \"printers/line-1/history/request\", \"ok\": false, \"reason\": \"" +
                      InJson(c.why) + "\"}");
        EXPECT_NE(host_->Errors().find("mqtt: refused the history request on "
                                       "\"printers/line-1/history/request\": " +
                                       std::string(c.why)),
                  std::string::npos);
    }
    // Nothing of the oversized payload is echoed anywhere.
    EXPECT_EQ(Occurrences(replies->Output() + host_->Errors(), "xxxxxxxx"), 0);
    // Nothing went where the misdirected reply asked for it.
    EXPECT_EQ(Replies(elsewhere.Output()).size(), 0u) << elsewhere.Output();

    // Without a journal: refused, whatever the request. The broker's retained request goes
    // first, or the next host would refuse it too.
    AskHistory("", "", "", true);
    DropHost();
    StartHost();
    AskHistory("{\"limit\": 5}", "boards/7/history", "no-journal");
    Reply told;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const Reply& reply : Replies(replies->Output())) {
                if (reply.correlation == "no-journal") told = reply;
            }
            return !told.payload.empty();
        },
        kChangeLimit))
        << replies->Describe();
    EXPECT_EQ(told.topic, "boards/7/history");
    EXPECT_EQ(told.payload,
              "{\"topic\": \"printers/line-1/history/request\", \"ok\": false, \"reason\": "
              "\"the host keeps no journal: run it with --journal FILE\"}");
}

// A board that loops: 200 history requests at once, each for the most occurrences. The host
// reads the journal one request at a time with a few waiting, and refuses the rest as too many:
// every request gets its reply (or is counted in the log as one the broker had no room for),
// the refusals are counted rather than logged one by one, the memory stays bounded, and the
// host still takes answers and follows its printer meanwhile.
TEST_F(MqttBridgeTest, AFloodOfHistoryRequestsIsServedOrRefusedAndHarmsNothingElse) {
    const std::string journal = folder_ + "/journal.db";
    StartWithJournal(journal, 30);
    auto replies = HearHistory("boards/flood");
    const size_t before = ResidentBytes(host_->Pid());

    constexpr size_t kRequests = 200;
    std::string lines;
    for (size_t i = 0; i < kRequests; ++i) lines += "{\"limit\": 100}\n";
    TestProcess publisher(
        Client(VOREL_MOSQUITTO_PUB,
               {"-V", "5", "-l", "-t", "printers/line-1/history/request", "-D", "publish",
                "response-topic", "boards/flood", "-D", "publish", "correlation-data", "flood"}),
        true);
    ASSERT_TRUE(publisher.WriteInput(lines));
    publisher.CloseInput();
    // The printer and an answer while the host works through the flood.
    SetPrinter("Cutter Error", "True");
    EXPECT_TRUE(BrokerShows(kCutterGuid, "Active")) << host_->Describe();
    Publish(kCutterGuid, "OK");
    EXPECT_TRUE(BrokerShows(kCutterGuid, "OK")) << host_->Describe();
    ASSERT_TRUE(publisher.WaitExit(kStartLimit)) << publisher.Describe();
    EXPECT_EQ(publisher.ExitCode(), 0) << publisher.Describe();

    // Until every request is answered or counted as not answered.
    const auto notSent = [](const std::string& log) {
        return static_cast<size_t>(Occurrences(log, "mqtt: the reply to the history request on") +
                                   Counted(log, " more replies not sent"));
    };
    WaitUntil(
        [&] { return Replies(replies->Output()).size() + notSent(host_->Errors()) >= kRequests; },
        kChangeLimit);
    SetPrinter("Cutter Error", "False");
    EXPECT_TRUE(BrokerShows(kCutterGuid, "Inactive")) << host_->Describe();
    EXPECT_EQ(Retained("printers/line-1/printer", 1)["printers/line-1/printer"], "connected");
    const size_t after = ResidentBytes(host_->Pid());
#if VOREL_MEMORY_FIGURES_HOLD
    EXPECT_LE(after, before + 4 * 1024 * 1024);
#endif

    size_t served = 0;
    size_t refused = 0;
    const std::string head =
        "{\"topic\": \"printers/line-1/history/request\", \"ok\": true, \"limit\": 100, "
        "\"occurrences\": [{\"id\": 1, ";
    const std::string tooMany =
        "{\"topic\": \"printers/line-1/history/request\", \"ok\": false, \"reason\": \"too many "
        "history requests: 8 wait for the journal already; ask again later\"}";
    for (const Reply& reply : Replies(replies->Output())) {
        EXPECT_EQ(reply.topic, "boards/flood");
        EXPECT_EQ(reply.correlation, "flood");
        if (reply.payload.rfind(head, 0) == 0 &&
            reply.payload.find("], \"truncated\": false}") == reply.payload.size() - 22) {
            ++served;
        } else {
            EXPECT_EQ(reply.payload, tooMany);
            ++refused;
        }
    }
    DropHost();
    const std::string& log = lastHostErrors_;
    const size_t unsent = notSent(log);
    std::printf(
        "%zu history requests: %zu served, %zu refused, %zu replies not sent; host memory %zu kB "
        "before, %zu kB after\n",
        kRequests, served, refused, unsent, before / 1024, after / 1024);
    EXPECT_EQ(served + refused + unsent, kRequests) << log.substr(0, 4000);
    // What the queue holds at least: until the reader takes the first, it waits there too.
    EXPECT_GE(served, 8u);
    // Each refusal logged or counted, a bounded number of lines in all.
    const int refusalLines = Occurrences(log, "mqtt: refused the history request");
    EXPECT_LE(refusalLines, 100);
    const auto loggedRefusals =
        static_cast<size_t>(refusalLines + Counted(log, " more history requests refused"));
    EXPECT_GE(loggedRefusals, refused);
    EXPECT_LE(loggedRefusals, refused + unsent);
}

// The sequence numbers of the events in lines (one JSON event each), as they came.
std::vector<int64_t> EventSeqs(const std::string& lines) {
    std::vector<int64_t> seqs;
    std::istringstream in(lines);
    for (std::string line; std::getline(in, line);) {
        if (line.find("\"seq\"") != std::string::npos)
            seqs.push_back(std::stoll(Field(line, "seq")));
    }
    return seqs;
}

// The journal's transitions, seq -> kind; *integrity gets PRAGMA integrity_check's word.
std::map<int64_t, std::string> JournalTransitions(const std::string& path, std::string* integrity) {
    std::map<int64_t, std::string> kinds;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr);
        if (sqlite3_step(statement) == SQLITE_ROW) {
            *integrity = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        }
        sqlite3_finalize(statement);
        sqlite3_prepare_v2(db, "SELECT seq, kind FROM transitions", -1, &statement, nullptr);
        while (sqlite3_step(statement) == SQLITE_ROW) {
            kinds[sqlite3_column_int64(statement, 0)] =
                reinterpret_cast<const char*>(sqlite3_column_text(statement, 1));
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return kinds;
}

// How often each event came, by its seq, in lines (one JSON event each).
std::map<int64_t, int> SeqCounts(const std::string& lines) {
    std::map<int64_t, int> counts;
    for (const int64_t seq : EventSeqs(lines)) ++counts[seq];
    return counts;
}

// The seqs that came more than once.
std::set<int64_t> Duplicates(const std::map<int64_t, int>& counts) {
    std::set<int64_t> twice;
    for (const auto& [seq, count] : counts) {
        if (count > 1) twice.insert(seq);
    }
    return twice;
}

// The collection recipe of docs/fleet.md under fire: a host killed with SIGKILL in a flood of
// transitions, while the plant's collector (a persistent session) is away too. Once both are
// back, the collector has every event the journal holds, each one the journal holds as it was
// sent, and the sequence runs on without a gap. Duplicates are counted: the host sends nothing
// twice that the journal had marked published at the kill (the exact counts are the resend
// tests' below).
TEST_F(MqttBridgeTest, KilledInAFloodTheEventsGoOnWithoutAGap) {
    StartBroker();
    StartSimulator();
    const std::string journal = folder_ + "/journal.db";
    const std::vector<std::string> collector = Collector();
    auto first = Collecting(collector);
    StartHost({"--journal", journal});
    std::string flood;
    for (int i = 0; i < 20000; ++i) {
        flood += std::string("set \"Cutter Error\" ") + (i % 2 == 0 ? "True" : "False") + "\n";
    }
    ASSERT_TRUE(simulator_->WriteInput(flood));
    // What the broker acknowledged is marked in the journal as the flood goes on.
    ASSERT_TRUE(WaitUntil(
        [&] {
            return EventSeqs(first->Output()).size() >= 50 &&
                   JournalNumber(journal, "SELECT COUNT(*) FROM transitions WHERE published = 1") >=
                       50;
        },
        kChangeLimit))
        << first->Describe();
    host_->Signal(SIGKILL);
    ASSERT_TRUE(host_->WaitExit(kStartLimit));
    first->Signal(SIGTERM);
    ASSERT_TRUE(first->WaitExit(kStartLimit));
    const std::string before = first->Output();
    host_.reset();
    std::string integrity;
    const size_t atTheKill = JournalTransitions(journal, &integrity).size();
    EXPECT_EQ(integrity, "ok");
    std::set<int64_t> sent;
    std::istringstream published(
        QuerySqlite(journal, "SELECT seq FROM transitions WHERE published = 1"));
    for (std::string seq; std::getline(published, seq);) sent.insert(std::stoll(seq));

    // Back with the same journal: what the broker never took goes out again, and more comes.
    StartHost({"--journal", journal});
    SetPrinter("Cutter Error", "True");
    SetPrinter("Cutter Error", "False");
    TestProcess second(collector, false);
    std::map<int64_t, std::string> kinds;
    const auto everythingCame = [&] {
        kinds = JournalTransitions(journal, &integrity);
        if (kinds.size() < atTheKill + 2) return false;
        const std::map<int64_t, int> counts = SeqCounts(before + second.Output());
        return !kinds.empty() && counts.size() == kinds.size() &&
               counts.rbegin()->first == kinds.rbegin()->first && Unsent(journal) == 0;
    };
    EXPECT_TRUE(WaitUntil(everythingCame, kChangeLimit))
        << "journal " << kinds.size() << " transitions; " << second.Describe();
    EXPECT_EQ(integrity, "ok");
    // Nothing arrived that the journal does not hold as it was sent; seq runs 1, 2, 3, ...
    std::istringstream lines(before + second.Output());
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"seq\"") == std::string::npos) continue;
        const int64_t seq = std::stoll(Field(line, "seq"));
        ASSERT_TRUE(kinds.count(seq)) << line;
        EXPECT_EQ(Field(line, "event_type"), kinds[seq]) << line;
    }
    EXPECT_EQ(kinds.begin()->first, 1);
    EXPECT_EQ(kinds.rbegin()->first, static_cast<int64_t>(kinds.size()));
    // The host sends again only what was not marked published at the kill: sent before it, not
    // yet acknowledged or not yet marked, and sent again after it. The broker may also hand the
    // collector's session once more what the first collector printed but had not acknowledged
    // when it was stopped, whatever its mark: one copy more at most, of any event.
    const std::map<int64_t, int> counts = SeqCounts(before + second.Output());
    const std::set<int64_t> twice = Duplicates(counts);
    for (const int64_t seq : twice) {
        EXPECT_LE(counts.at(seq), sent.count(seq) != 0 ? 2 : 3) << "seq " << seq;
    }
    EXPECT_FALSE(sent.empty());
    std::cout << "events: " << EventSeqs(before).size() << " before the kill, "
              << EventSeqs(second.Output()).size() << " after it, " << twice.size()
              << " of them twice; journal " << atTheKill << " at the kill (" << sent.size()
              << " marked published), " << kinds.size() << " at the end" << std::endl;
}

void MqttBridgeTest::ResendAfter(bool restart) {
    StartBroker(false, false, true);
    StartSimulator();
    const std::string journal = folder_ + "/journal.db";
    const std::vector<std::string> collector = Collector();
    auto first = Collecting(collector);
    StartHost({"--journal", journal});
    Cycles(journal, 2);
    ASSERT_TRUE(
        WaitUntil([&] { return EventSeqs(first->Output()).size() == 4 && Unsent(journal) == 0; },
                  kChangeLimit))
        << first->Describe();
    // The collector goes; its session stays on the broker, which saves it within a second.
    first->Signal(SIGTERM);
    ASSERT_TRUE(first->WaitExit(kStartLimit));
    std::this_thread::sleep_for(2500ms);
    // A broker that stalls takes nothing: six events go out and are never acknowledged.
    broker_->Signal(SIGSTOP);
    Cycles(journal, 3);
    EXPECT_EQ(QuerySqlite(journal, "SELECT seq FROM transitions WHERE published = 0"),
              "5\n6\n7\n8\n9\n10");
    if (restart) {
        host_->Signal(SIGKILL);
        ASSERT_TRUE(host_->WaitExit(kStartLimit));
        host_.reset();
    }
    // It dies with them unread, and comes back with the sessions it saved.
    broker_->Signal(SIGKILL);
    ASSERT_TRUE(broker_->WaitExit(kStartLimit));
    // A host that goes on has one more occurrence meanwhile, which its bridge refuses.
    const int64_t last = restart ? 10 : 12;
    if (!restart) {
        ASSERT_TRUE(host_->WaitForOutput("mqtt: connection to the broker", kChangeLimit, true))
            << host_->Describe();
        Cycles(journal, 1);
    }
    StartBroker(false, false, true);
    if (restart) StartHost({"--journal", journal});
    TestProcess second(collector, false);
    std::vector<int64_t> again;
    for (int64_t seq = 5; seq <= last; ++seq) again.push_back(seq);
    ASSERT_TRUE(WaitUntil(
        [&] { return Unsent(journal) == 0 && EventSeqs(second.Output()).size() >= again.size(); },
        kChangeLimit))
        << host_->Describe() << second.Describe();
    // Room for a late resend to show.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(EventSeqs(second.Output()), again) << second.Describe();
    const std::map<int64_t, int> counts = SeqCounts(first->Output() + second.Output());
    EXPECT_EQ(counts.size(), static_cast<size_t>(last));
    EXPECT_EQ(Duplicates(counts).size(), 0u);
    if (restart) {
        EXPECT_NE(
            host_->Errors().find("journal: 6 events have not gone out to the broker yet; they go "
                                 "first"),
            std::string::npos)
            << host_->Describe();
    }
    std::cout << "events: " << EventSeqs(first->Output()).size() << " before, "
              << EventSeqs(second.Output()).size() << " sent again after the "
              << (restart ? "restart" : "new connection") << ", " << Duplicates(counts).size()
              << " duplicates" << std::endl;
}

TEST_F(MqttBridgeTest, ARestartSendsAgainExactlyWhatTheBrokerNeverTook) {
    ResendAfter(true);
}

TEST_F(MqttBridgeTest, ANewConnectionSendsAgainExactlyWhatTheBrokerNeverTook) {
    ResendAfter(false);
}

#ifdef VOREL_SQLITE3
// Of docs/fleet.md, the indented lines from the one that starts with first to the one that
// starts with last, without their indent.
std::string FromTheFleetDocs(const std::string& first, const std::string& last) {
    std::ifstream docs(std::string(VOREL_SOURCE_DIR) + "/docs/fleet.md");
    std::string block;
    bool inside = false;
    for (std::string line; std::getline(docs, line);) {
        const std::string text = line.rfind("    ", 0) == 0 ? line.substr(4) : line;
        if (!inside && text.rfind(first, 0) == 0) inside = true;
        if (!inside) continue;
        block += text + "\n";
        if (text.rfind(last, 0) == 0) break;
    }
    return block;
}

// What the sqlite3 shell prints, run on the database db with the statements of the file script
// on its input; it must succeed without a word on its standard error.
std::string RunSqlite(const std::string& db, const std::string& script) {
    TestProcess run({"/bin/sh", "-c", "'" VOREL_SQLITE3 "' \"$1\" < \"$2\"", "sh", db, script},
                    false);
    EXPECT_TRUE(run.WaitExit(kStartLimit)) << run.Describe();
    EXPECT_EQ(run.ExitCode(), 0) << run.Describe();
    EXPECT_EQ(run.Errors(), "") << run.Describe();
    return run.Output();
}

// The collection recipe of docs/fleet.md, run as written (twice: what is there already stays
// as it is) over collected, the lines a collector got, kept in folder; the table it fills.
std::string CollectByTheRecipe(const std::string& folder, const std::string& collected) {
    const std::string file = folder + "/printer-events.jsonl";
    std::ofstream(file) << collected;
    std::string recipe = FromTheFleetDocs("sqlite3 /var/lib/plant/events.db <<'EOF'", "EOF");
    EXPECT_NE(recipe.find("PRIMARY KEY (printer, journal, seq)"), std::string::npos) << recipe;
    recipe = recipe.substr(recipe.find('\n') + 1);
    recipe = recipe.substr(0, recipe.rfind("EOF"));
    recipe.replace(recipe.find("/var/lib/plant/printer-events.jsonl"),
                   std::string("/var/lib/plant/printer-events.jsonl").size(), file);
    std::ofstream(folder + "/recipe.sql") << recipe;
    const std::string events = folder + "/events.db";
    for (int time = 0; time < 2; ++time) RunSqlite(events, folder + "/recipe.sql");
    return events;
}

// The recipe's query of the events that never went out before their journal was replaced, run
// on the table events.
std::string TheEventsThatNeverWentOut(const std::string& folder, const std::string& events) {
    std::ofstream(folder + "/lost.sql") << FromTheFleetDocs(
        "SELECT printer, json_extract(event, '$.previous_journal'),", "        < json_extract");
    return RunSqlite(events, folder + "/lost.sql");
}

// The distinct event lines of what a collector got.
std::set<std::string> DistinctEvents(const std::string& collected) {
    std::set<std::string> distinct;
    std::istringstream lines(collected);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"seq\"") != std::string::npos) distinct.insert(line);
    }
    return distinct;
}

// The events' table by journal, in the order they came: "ID COUNT FIRST-LAST" each.
std::vector<std::string> EventsByJournal(const std::string& events) {
    std::istringstream lines(
        QuerySqlite(events,
                    "SELECT journal || ' ' || COUNT(*) || ' ' || MIN(seq) || '-' || MAX(seq) "
                    "FROM events GROUP BY journal ORDER BY MIN(rowid)"));
    std::vector<std::string> journals;
    for (std::string line; std::getline(lines, line);) journals.push_back(line);
    return journals;
}

// The collection recipe of docs/fleet.md, run as written over what a collector got across a
// restart, a deleted journal and one kept aside as damaged after events that never went out:
// the table it keys keeps every distinct event, and the journal_replaced events name exactly
// the events that never came.
TEST_F(MqttBridgeTest, TheRecipeKeepsEveryEventAcrossReplacedJournals) {
    StartBroker();
    StartSimulator();
    const std::string journal = folder_ + "/journal.db";
    const std::vector<std::string> subscriber =
        Client(VOREL_MOSQUITTO_SUB, {"-t", "printers/+/events"});
    auto collector = Collecting(subscriber);
    std::string collected;  // what collectors that went got
    const auto remove = [&] {
        for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((journal + suffix).c_str());
    };
    const auto damage = [&] {
        std::ofstream(journal, std::ios::trunc)
            << std::string("SQLite format 3\0", 16) << std::string(4000, 'x');
    };
    const struct {
        const char* what;
        std::function<void()> before;
        int sent;       // raise-and-clear cycles the broker takes
        int away;       // then cycles while the broker is away
        size_t events;  // the events collected by the end of the run
    } runs[] = {
        {"a first start", [] {}, 2, 0, 4},
        {"a restart", [] {}, 1, 0, 6},
        // journal_replaced and one cycle; four events never go out.
        {"a deleted journal", remove, 1, 2, 9},
        {"one kept aside as damaged", damage, 1, 0, 12},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        run.before();
        if (!broker_) {
            StartBroker();
            collector = Collecting(subscriber);
        }
        StartHost({"--journal", journal});
        Cycles(journal, run.sent);
        ASSERT_TRUE(WaitUntil(
            [&] {
                return Unsent(journal) == 0 &&
                       EventSeqs(collected + collector->Output()).size() == run.events;
            },
            kChangeLimit))
            << collector->Describe();
        if (run.away > 0) {
            broker_->Signal(SIGTERM);
            ASSERT_TRUE(broker_->WaitExit(kStartLimit));
            broker_.reset();
            collector->Signal(SIGTERM);
            ASSERT_TRUE(collector->WaitExit(kStartLimit));
            collected += collector->Output();
            Cycles(journal, run.away);
        }
        DropHost();
    }
    collected += collector->Output();
    const std::string events = CollectByTheRecipe(folder_, collected);

    // Each distinct event once: six of the first journal, three of each after it.
    const std::set<std::string> distinct = DistinctEvents(collected);
    EXPECT_EQ(distinct.size(), 12u);
    EXPECT_EQ(QuerySqlite(events, "SELECT COUNT(*) FROM events"), std::to_string(distinct.size()));
    const std::vector<std::string> journals = EventsByJournal(events);
    std::vector<std::string> ids;
    std::vector<std::string> seqs;
    for (const std::string& journal : journals) {
        ids.push_back(journal.substr(0, journal.find(' ')));
        seqs.push_back(journal.substr(journal.find(' ')));
    }
    ASSERT_EQ(ids.size(), 3u) << ::testing::PrintToString(journals);
    EXPECT_EQ(seqs, (std::vector<std::string>{" 6 1-6", " 3 1-3", " 3 1-3"}))
        << ::testing::PrintToString(journals);
    // Keyed by printer and seq alone, half of them would be dropped.
    EXPECT_EQ(QuerySqlite(events, "SELECT COUNT(DISTINCT seq) FROM events"), "6");
    // What never went out: of the deleted journal, nothing; of the damaged one, 4 to 7.
    EXPECT_EQ(TheEventsThatNeverWentOut(folder_, events), "line-1|" + ids[1] + "|4|7\n");
    EXPECT_EQ(QuerySqlite(events,
                          "SELECT json_extract(event, '$.reason') || ' ' || "
                          "json_extract(event, '$.previous_journal') FROM events WHERE "
                          "json_extract(event, '$.event_type') = 'journal_replaced' "
                          "ORDER BY rowid"),
              "missing " + ids[0] + "\ndamaged " + ids[1]);
}

// A journal put back from an older copy of itself: three cutter cycles, the host stopped and the
// file copied aside, three ribbon cycles the broker takes, then the copy put back (its
// write-ahead log gone, the lock file left as it was) and three media-out cycles. The copy goes
// on under an id of its own, with a journal_replaced that says it was restored and how far, so
// the recipe of docs/fleet.md keeps the 18 events of the cycles, none taken for a resend of
// another that had the same seq.
TEST_F(MqttBridgeTest, TheRecipeKeepsEveryEventOfAJournalPutBackFromACopy) {
    StartBroker();
    StartSimulator();
    const std::string journal = folder_ + "/journal.db";
    const std::string copy = folder_ + "/journal-copy.db";
    const auto copyFile = [](const std::string& from, const std::string& to) {
        std::ofstream(to, std::ios::binary | std::ios::trunc)
            << std::ifstream(from, std::ios::binary).rdbuf();
    };
    auto collector = Collecting(Client(VOREL_MOSQUITTO_SUB, {"-t", "printers/+/events"}));
    const struct {
        const char* what;
        std::function<void()> before;
        const char* property;  // raised and cleared three times
        size_t events;         // the events collected by the end of the run
    } runs[] = {
        {"cutter", [] {}, "Cutter Error", 6},
        {"ribbon, after a copy", [&] { copyFile(journal, copy); }, "Ribbon Stall Error", 12},
        // journal_replaced and the six of the cycles.
        {"media out, on the copy put back",
         [&] {
             for (const char* suffix : {"-wal", "-shm"}) ::unlink((journal + suffix).c_str());
             copyFile(copy, journal);
         },
         "Substrate Out Error", 19},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        run.before();
        StartHost({"--journal", journal});
        Cycles(journal, 3, run.property);
        ASSERT_TRUE(WaitUntil(
            [&] {
                return Unsent(journal) == 0 && EventSeqs(collector->Output()).size() == run.events;
            },
            kChangeLimit))
            << collector->Describe();
        DropHost();
    }
    const std::string collected = collector->Output();
    const std::string events = CollectByTheRecipe(folder_, collected);

    EXPECT_EQ(DistinctEvents(collected).size(), 19u);
    EXPECT_EQ(QuerySqlite(events, "SELECT COUNT(*) FROM events"), "19");
    EXPECT_EQ(QuerySqlite(events,
                          "SELECT json_extract(event, '$.error') || ' ' || COUNT(*) FROM events "
                          "WHERE json_extract(event, '$.event_type') <> 'journal_replaced' "
                          "GROUP BY json_extract(event, '$.error') ORDER BY MIN(rowid)"),
              "Sensor cutter cannot find home 6\nSensor ribbon out 6\nSensor media out 6");
    // The journal before gave 1 to 12; the copy came back at 6 and goes on from 7 as another.
    const std::vector<std::string> journals = EventsByJournal(events);
    ASSERT_EQ(journals.size(), 2u) << ::testing::PrintToString(journals);
    const std::string before = journals[0].substr(0, journals[0].find(' '));
    const std::string after = journals[1].substr(0, journals[1].find(' '));
    EXPECT_EQ(journals[0], before + " 12 1-12");
    EXPECT_EQ(journals[1], after + " 7 7-13");
    EXPECT_EQ(QuerySqlite(journal, "SELECT id FROM journal"), after);
    EXPECT_EQ(QuerySqlite(events,
                          "SELECT seq || ' ' || json_extract(event, '$.reason') || ' ' || "
                          "json_extract(event, '$.previous_journal') || ' ' || "
                          "json_extract(event, '$.restored_last_seq') || ' ' || "
                          "json_extract(event, '$.previous_last_seq') || ' ' || "
                          "json_extract(event, '$.previous_sent_through') FROM events WHERE "
                          "json_extract(event, '$.event_type') = 'journal_replaced'"),
              "7 restored " + before + " 6 12 12");
    // Every event of the journal before went out: none is missing.
    EXPECT_EQ(TheEventsThatNeverWentOut(folder_, events), "");
    EXPECT_NE(lastHostErrors_.find("journal: " + journal + " is the new journal " + after +
                                   " (restored), an older copy of the journal " + before +
                                   " back at seq 6 of 12: transitions 7 to 12 are lost from it; "
                                   "their events went out"),
              std::string::npos)
        << lastHostErrors_;
}
#endif

// A dashboard that loops: 10,000 answers on one error's topic, half of them refused. The host
// logs a bounded number of lines and counts the rest, asks the printer no more than the
// detector's rule calls for (one clear of the script flag), keeps its memory, and still follows
// its printer at once.
TEST_F(MqttBridgeTest, AFloodOfAnswersIsCountedNotLoggedAndChangesNothingMore) {
    StartBroker();
    StartSimulator();
    StartHost();
    SetPrinter("ScriptError", "True");
    SetPrinter("Cutter Error", "True");
    ASSERT_TRUE(BrokerShows(kScriptGuid, "Active")) << host_->Describe();
    ASSERT_TRUE(BrokerShows(kCutterGuid, "Active")) << host_->Describe();
    const size_t before = ResidentBytes(host_->Pid());

    constexpr int kAnswers = 10000;
    Flood(kScriptGuid, {"OK", "Maybe"}, kAnswers);
    // An answer to another error behind the flood: once its record shows, the host has taken or
    // refused every answer of the flood (the broker delivers them in order). While the answers
    // of the flood fill the host's queue, it is refused as the host is busy: it is sent again.
    int behind = 0;
    bool shown = false;
    while (!shown && behind < 50) {
        Publish(kCutterGuid, "OK");
        ++behind;
        shown = WaitUntil([&] { return Field(Record(kCutterGuid), "state") == "OK"; }, 2s);
    }
    ASSERT_TRUE(shown) << host_->Describe();
    // The first OK cleared the flag at the printer; the answers after that had nothing to
    // answer.
    EXPECT_TRUE(BrokerShows(kScriptGuid, "Inactive")) << host_->Describe();

    // Still the printer's: a change after the flood reaches the broker.
    SetPrinter("Printhead Open Error", "True");
    SetPrinter("Print Job Error", "True");
    EXPECT_TRUE(BrokerShows(kDoorGuid, "Active")) << host_->Describe();
    const size_t after = ResidentBytes(host_->Pid());
#if VOREL_MEMORY_FIGURES_HOLD
    EXPECT_LE(after, before + 2 * 1024 * 1024);
#endif
    std::printf("host memory %zu kB before the flood, %zu kB after it\n", before / 1024,
                after / 1024);
    // The detector asks the printer to clear its flag for an answer taken while the flag still
    // stands: the first OK, and any that came before the printer's False did. Not one per answer.
    const int clears =
        Occurrences(simulator_->Output(), "set-request Controller/Error/ScriptError");
    EXPECT_GE(clears, 1);
    EXPECT_LE(clears, kAnswers / 200) << simulator_->Output();

    // Every answer is accounted for: logged one by one, or in a count once the host stops; the
    // wrong word every time among the refused ones.
    DropHost();
    const std::string& log = lastHostErrors_;
    const int refusedLines = Occurrences(log, "mqtt: refused the answer");
    const int takenLines = Occurrences(log, "mqtt: answer OK to");
    EXPECT_LT(refusedLines + takenLines, 500) << log.substr(0, 4000);
    const int refused = Answers(log, "refused");
    const int taken = Answers(log, "taken");
    EXPECT_GE(refused, kAnswers / 2) << log.substr(0, 4000);
    EXPECT_GE(taken, 2) << log.substr(0, 4000);
    EXPECT_EQ(refused + taken, kAnswers + behind) << log.substr(0, 4000);
}

// A broker killed and started again: the host republishes everything, and says each outage's
// refused attempts, the second one too although it comes within the minute.
TEST_F(MqttBridgeTest, AfterTheBrokerRestartsItHoldsThePrintersState) {
    StartBroker();
    StartSimulator();
    StartHost({"--homeassistant"});
    std::map<std::string, std::string> before = Retained();
    ASSERT_EQ(before.size(), static_cast<size_t>(kErrors + kHostTopics));

    broker_->Signal(SIGKILL);
    ASSERT_TRUE(broker_->WaitExit(10s));
    // Changes while the broker is away.
    SetPrinter("Printhead Open Error", "True");
    SetPrinter("Print Job Error", "True");
    ASSERT_TRUE(host_->WaitForOutput(
        std::string("\"guid\": \"") + kDoorGuid + "\", \"state\": \"Active\"", kChangeLimit))
        << host_->Describe();
    EXPECT_TRUE(host_->WaitForOutput("mqtt: connection to the broker at", kChangeLimit, true))
        << host_->Describe();
    // Its attempts meanwhile are refused, which it says once.
    const std::string refused =
        "mqtt: cannot connect to the broker at 127.0.0.1:" + std::to_string(port_) +
        " with MQTT 5: connection refused";
    EXPECT_TRUE(WaitUntil([&] { return Occurrences(host_->Errors(), refused) == 1; }, kChangeLimit))
        << host_->Describe();

    StartBroker();
    ASSERT_TRUE(WaitUntil(
        [&] { return Occurrences(host_->Errors(), "mqtt: connected to the broker") == 2; },
        kStartLimit))
        << host_->Describe();
    const std::map<std::string, std::string> shown = HostStates(host_->Output());
    std::map<std::string, std::string> after;
    const bool same = WaitUntil(
        [&] {
            after = Retained();
            if (after.size() != before.size() || after["printers/line-1/status"] != "online") {
                return false;
            }
            for (const auto& [topic, payload] : after) {
                if (!IsErrorTopic(topic)) continue;
                const auto seen = shown.find(Field(payload, "guid"));
                if (Field(payload, "state") != (seen == shown.end() ? "Inactive" : seen->second)) {
                    return false;
                }
            }
            return true;
        },
        kChangeLimit);
    EXPECT_TRUE(same) << host_->Describe();
    EXPECT_EQ(Field(after["printers/line-1/errors/" + std::string(kDoorGuid)], "state"), "Active");
    // An error that did not change keeps the time it last changed.
    const std::string script = "printers/line-1/errors/" + std::string(kScriptGuid);
    EXPECT_EQ(Field(after[script], "since"), Field(before[script], "since"));
    // The hub's device is back too, and the summary holds the open door.
    EXPECT_EQ(Retained("homeassistant/#", kDiscoveryConfigs).size(),
              static_cast<size_t>(kDiscoveryConfigs));
    EXPECT_NE(after["printers/line-1/summary"].find(
                  "\"newest\": {\"name\": \"Switch door open while printing\""),
              std::string::npos)
        << after["printers/line-1/summary"];

    // Lost again within the minute: the connection between forgot what was held back, so this
    // outage is said at once too.
    broker_->Signal(SIGKILL);
    ASSERT_TRUE(broker_->WaitExit(10s));
    EXPECT_TRUE(WaitUntil([&] { return Occurrences(host_->Errors(), refused) == 2; }, kChangeLimit))
        << host_->Describe();
}

// A broker that stops reading (SIGSTOP) while the printer floods the host with changes: the host
// keeps only the newest record of each topic waiting, so its memory stays flat, and the broker
// has exactly the final state once it goes on.
TEST_F(MqttBridgeTest, AStalledBrokerCostsBoundedMemoryAndEndsWithTheFinalState) {
    StartBroker();
    StartSimulator();
    StartHost();
    ASSERT_EQ(Retained().size(), static_cast<size_t>(kErrors + kHostTopics));
    // The same lines before the stall, so that the allocator's working set is there already.
    const auto flood = [&](size_t changes) {
        std::string lines;
        for (size_t i = 0; i < changes; ++i) {
            lines += i % 2 == 0 ? "set \"Cutter Error\" True\n" : "set \"Cutter Error\" False\n";
        }
        ASSERT_TRUE(simulator_->WriteInput(lines));
    };
    const auto settled = [&](const char* temperatureState) {
        SetPrinter("Printhead Overtemp Error",
                   std::string(temperatureState) == "Active" ? "True" : "False");
        // The host takes the printer's changes in order: this one comes after the flood.
        return WaitUntil(
            [&] { return HostStates(host_->Output())[kOvertempGuid] == temperatureState; },
            kStartLimit);
    };
    flood(kStallChanges / 10);
    ASSERT_TRUE(settled("Active")) << host_->Describe();
    const size_t before = ResidentBytes(host_->Pid());

    broker_->Signal(SIGSTOP);
    flood(kStallChanges + 1);  // ends on True
    ASSERT_TRUE(settled("Inactive")) << host_->Describe();
    const size_t during = ResidentBytes(host_->Pid());
    broker_->Signal(SIGCONT);

    RecordProperty("host_growth_bytes", std::to_string(during - before));
    std::printf("host memory %zu kB before the stall, %zu kB after %zu changes during it\n",
                before / 1024, during / 1024, kStallChanges);
#if VOREL_MEMORY_FIGURES_HOLD
    EXPECT_LE(during, before + 2 * 1024 * 1024);
#endif
    EXPECT_TRUE(BrokerShows(kCutterGuid, "Active")) << Record(kCutterGuid) << host_->Describe();
    EXPECT_TRUE(BrokerShows(kOvertempGuid, "Inactive")) << Record(kOvertempGuid);
    EXPECT_EQ(Status(), "online");
}

// A plant's screen must tell a host waiting for its printer from one that is gone: the host is
// online before its printer is up, and the printer topic follows the link both ways. Answers
// that come before the plugin is up are refused.
TEST_F(MqttBridgeTest, AHostWithoutItsPrinterIsOnlineAndSaysWhy) {
    StartBroker();
    host_ = std::make_unique<TestProcess>(HostArguments({}), false);
    ASSERT_TRUE(host_->WaitForOutput("mqtt: connected to the broker", kStartLimit, true))
        << host_->Describe();
    EXPECT_TRUE(WaitUntil(
        [&] {
            return Retained("printers/line-1/printer", 1)["printers/line-1/printer"] ==
                   "unreachable";
        },
        kChangeLimit))
        << host_->Describe();
    EXPECT_EQ(Status(), "online");
    Publish(kDoorGuid, "OK");
    EXPECT_TRUE(host_->WaitForOutput("the host is still waiting for its printer; nothing changed",
                                     kChangeLimit, true))
        << host_->Describe();

    // Every word the link takes, as a subscriber that stays sees them.
    TestProcess watcher(Client(VOREL_MOSQUITTO_SUB, {"-t", "printers/line-1/printer"}), false);
    ASSERT_TRUE(watcher.WaitForOutput("unreachable", kChangeLimit)) << watcher.Describe();
    StartSimulator();
    ASSERT_TRUE(host_->WaitForOutput("watching the printer's errors", kStartLimit, true))
        << host_->Describe();
    EXPECT_TRUE(watcher.WaitForOutput("connected", kChangeLimit)) << watcher.Describe();
    EXPECT_EQ(Retained().size(), static_cast<size_t>(kErrors + kHostTopics)) << host_->Describe();
    simulator_.reset();
    EXPECT_TRUE(watcher.WaitForOutput("reconnecting", kChangeLimit)) << watcher.Describe();
    StartSimulator();
    EXPECT_TRUE(
        WaitUntil([&] { return Occurrences(watcher.Output(), "connected") >= 2; }, kChangeLimit))
        << watcher.Describe();
}

// The link word as each output of one host tells it: the broker's printer topic and summary (as
// a subscriber that stays heard them last), the metrics page, systemd's status and the
// timeline's last connection record.
struct LinkWords {
    std::string topic, summary, metrics, status, record;

    bool All(const std::string& word) const {
        return topic == word && summary == word && metrics == word && status == word &&
               record == word;
    }
    std::string Describe() const {
        return "topic " + topic + ", summary " + summary + ", metrics " + metrics + ", status " +
               status + ", record " + record;
    }
};

// A printer stopped with SIGSTOP keeps its connection and says nothing. Within the probe's
// bound every output says "unresponsive", a flood of answers meanwhile is refused one by one
// (nothing queued for the printer, the host's memory flat), and after SIGCONT every output says
// "connected" again and answers are taken.
TEST_F(MqttBridgeTest, AHungPrinterIsUnresponsiveOnEveryOutputAndItsAnswersAreRefused) {
    StartBroker();
    StartSimulator();
    NotifySocket notify(folder_ + "/notify");
    ASSERT_TRUE(notify.Bound());
    const int metricsPort = FreePort();
    ASSERT_NE(metricsPort, 0);
    constexpr int kReplyTimeoutMs = 1000;
    std::vector<std::string> arguments = {"/bin/sh", "-c", "NOTIFY_SOCKET=\"$0\" exec \"$@\"",
                                          folder_ + "/notify"};
    for (const std::string& argument :
         HostArguments({"--reply-timeout", std::to_string(kReplyTimeoutMs), "--metrics",
                        "127.0.0.1:" + std::to_string(metricsPort)})) {
        arguments.push_back(argument);
    }
    host_ = std::make_unique<TestProcess>(arguments, false);
    ASSERT_TRUE(host_->WaitForOutput("watching the printer's errors", kStartLimit, true))
        << host_->Describe();
    SetPrinter("ScriptError", "True");
    ASSERT_TRUE(BrokerShows(kScriptGuid, "Active")) << host_->Describe();
    TestProcess links(Client(VOREL_MOSQUITTO_SUB, {"-v", "-t", "printers/line-1/printer", "-t",
                                                   "printers/line-1/summary"}),
                      false);
    ASSERT_TRUE(links.WaitForOutput("printers/line-1/printer connected", kChangeLimit))
        << links.Describe();
    HearResults();

    const auto words = [&] {
        LinkWords now;
        const std::string heard = links.Output();
        const size_t topic = heard.rfind("printers/line-1/printer ");
        if (topic != std::string::npos) {
            now.topic = heard.substr(topic + 24, heard.find('\n', topic) - topic - 24);
        }
        const size_t summary = heard.rfind("printers/line-1/summary ");
        if (summary != std::string::npos) {
            now.summary =
                Field(heard.substr(summary, heard.find('\n', summary) - summary), "printer_link");
        }
        const std::string page = HttpGet(metricsPort, "/metrics").body;
        for (const char* word : {"connected", "unresponsive", "reconnecting", "unreachable"}) {
            if (page.find("vorel_printer_link_state{state=\"" + std::string(word) + "\"} 1") !=
                std::string::npos) {
                now.metrics = word;
            }
        }
        for (int i = static_cast<int>(notify.Count()) - 1; i >= 0 && now.status.empty(); --i) {
            const std::string message = notify.Message(i);
            const size_t at = message.find("STATUS=printer ");
            if (at != std::string::npos) {
                now.status = message.substr(at + 15, message.find(',', at) - at - 15);
            }
        }
        const std::string output = host_->Output();
        const size_t record = output.rfind("\"type\": \"connection\"");
        if (record != std::string::npos) {
            now.record = Field(output.substr(record, output.find('\n', record) - record), "link");
        }
        return now;
    };
    LinkWords now;
    ASSERT_TRUE(WaitUntil([&] { return (now = words()).All("connected"); }, kChangeLimit))
        << now.Describe();
    const size_t before = ResidentBytes(host_->Pid());

    const auto stopped = std::chrono::steady_clock::now();
    simulator_->Signal(SIGSTOP);
    ASSERT_TRUE(WaitUntil([&] { return (now = words()).All("unresponsive"); }, kChangeLimit))
        << now.Describe() << host_->Describe();
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    RecordProperty("unresponsive_after_ms", std::to_string(static_cast<int>(took * 1000)));
    std::printf("every output unresponsive %.2f s after SIGSTOP (bound: 2 s quiet + %d ms)\n", took,
                kReplyTimeoutMs);

    // A flood of answers to the raised error while the printer hangs: each refused at once.
    constexpr int kAnswers = 20000;
    Flood(kScriptGuid, {"OK"}, kAnswers);
    // A marker behind the flood: once its result comes, the host has refused the whole flood
    // (the broker delivers in order). Results beyond those in flight are dropped, so it is sent
    // again until one comes back.
    int markers = 0;
    bool marked = false;
    while (!marked && markers < 50) {
        Publish(kScriptGuid, "{\"answer\": \"OK\", \"id\": \"marker\"}");
        ++markers;
        marked = WaitUntil(
            [&] { return results_->Output().find("\"id\": \"marker\"") != std::string::npos; }, 2s);
    }
    ASSERT_TRUE(marked) << host_->Describe();
    EXPECT_NE(
        results_->Output().find("\"id\": \"marker\", \"taken\": false, \"reason\": "
                                "\"the printer is unresponsive: the answer was not applied\""),
        std::string::npos)
        << results_->Output().substr(0, 2000);
    const size_t during = ResidentBytes(host_->Pid());
    std::printf("host memory %zu kB before the hang, %zu kB after %d answers during it\n",
                before / 1024, during / 1024, kAnswers);
    RecordProperty("host_growth_bytes", std::to_string(during - before));
#if VOREL_MEMORY_FIGURES_HOLD
    EXPECT_LE(during, before + 2 * 1024 * 1024);
#endif

    simulator_->Signal(SIGCONT);
    ASSERT_TRUE(WaitUntil([&] { return (now = words()).All("connected"); }, kChangeLimit))
        << now.Describe() << host_->Describe();
    // Nothing of the flood reached the printer, and the error still waits for its answer.
    EXPECT_EQ(Occurrences(simulator_->Output(), "set-request Controller/Error/ScriptError"), 0)
        << simulator_->Output();
    EXPECT_EQ(Field(Record(kScriptGuid), "state"), "Active");
    EXPECT_EQ(Occurrences(host_->Errors(), "did not answer within 1000 ms: unresponsive"), 1)
        << host_->Describe();
    EXPECT_EQ(Occurrences(host_->Errors(), "answers again after"), 1) << host_->Describe();
    Publish(kScriptGuid, "OK");
    EXPECT_TRUE(BrokerShows(kScriptGuid, "Inactive")) << host_->Describe();

    // Every answer of the hang was refused as the printer not responding; only the last one was
    // taken.
    DropHost();
    const std::string& log = lastHostErrors_;
    EXPECT_EQ(Answers(log, "refused"), kAnswers + markers) << log.substr(0, 4000);
    EXPECT_EQ(Answers(log, "taken"), 1) << log.substr(0, 4000);
    EXPECT_EQ(
        Occurrences(log, "mqtt: refused the answer"),
        Occurrences(log,
                    ": the printer is unresponsive: the answer was not applied; nothing changed"))
        << log.substr(0, 4000);
}

// A hung printer that is killed is being reconnected to, not unresponsive for ever, and the
// printer that takes its place is connected, with no verdict left over from the hung one.
TEST_F(MqttBridgeTest, AHungPrinterKilledGivesWayToAConnectedOne) {
    StartBroker();
    StartSimulator();
    StartHost({"--reply-timeout", "500"});
    TestProcess watcher(Client(VOREL_MOSQUITTO_SUB, {"-t", "printers/line-1/printer"}), false);
    ASSERT_TRUE(watcher.WaitForOutput("connected", kChangeLimit)) << watcher.Describe();
    simulator_->Signal(SIGSTOP);
    ASSERT_TRUE(watcher.WaitForOutput("unresponsive", kChangeLimit)) << watcher.Describe();
    simulator_.reset();
    EXPECT_TRUE(watcher.WaitForOutput("reconnecting", kChangeLimit)) << watcher.Describe();
    StartSimulator();
    ASSERT_TRUE(
        WaitUntil([&] { return Occurrences(watcher.Output(), "connected") >= 2; }, kChangeLimit))
        << watcher.Describe();
    // Past another round of the probe (2 s quiet + 0.5 s), the new printer still answers it.
    std::this_thread::sleep_for(4s);
    EXPECT_EQ(Occurrences(watcher.Output(), "unresponsive"), 1) << watcher.Describe();
    EXPECT_EQ(Occurrences(host_->Errors(), "did not answer within"), 1) << host_->Describe();
}

TEST_F(MqttBridgeTest, AStoppedHostSaysOfflineAndAKilledOneLeavesItsWill) {
    StartBroker();
    StartSimulator();
    const struct {
        int signal;
        const char* log;  // what the host says as it goes; empty: nothing, it is killed
    } cases[] = {
        {SIGTERM, "mqtt: published printers/line-1/status offline and disconnected"},
        {SIGKILL, ""},
    };
    for (const auto& c : cases) {
        StartHost();
        ASSERT_TRUE(WaitUntil([&] { return Status() == "online"; }, kChangeLimit));
        host_->Signal(c.signal);
        ASSERT_TRUE(host_->WaitExit(kChangeLimit)) << host_->Describe();
        if (c.signal == SIGTERM) {
            EXPECT_EQ(host_->ExitCode(), 0) << host_->Describe();
            EXPECT_NE(host_->Errors().find(c.log), std::string::npos) << host_->Describe();
        }
        EXPECT_TRUE(WaitUntil([&] { return Status() == "offline"; }, kChangeLimit)) << c.signal;
        DropHost();
    }
}

TEST_F(MqttBridgeTest, ABrokerWithPasswordsTakesOnlyTheRightOnes) {
    TestProcess passwords(
        {VOREL_MOSQUITTO_PASSWD, "-b", "-c", folder_ + "/passwords", "line-1", "right horse"},
        false);
    ASSERT_TRUE(passwords.WaitExit(30s));
    ASSERT_EQ(passwords.ExitCode(), 0) << passwords.Describe();
    StartBroker(true);
    login_ = {"-u", "line-1", "-P", "right horse"};
    StartSimulator();
    const std::string credentials = folder_ + "/credentials";
    auto write = [&](const std::string& password, mode_t mode) {
        ::unlink(credentials.c_str());
        std::ofstream(credentials) << "user=line-1\npassword=" << password << "\n";
        ::chmod(credentials.c_str(), mode);
    };

    // Refused: one line with a clear reason, and the host keeps trying without repeating it.
    const struct {
        std::vector<std::string> extra;
        const char* why;
    } refused[] = {
        {{}, "with MQTT 5: not authorised; it may need --mqtt-credentials; retrying"},
        {{"--mqtt-credentials", credentials},
         "with MQTT 5: not authorised; check the user and password of --mqtt-credentials; "
         "retrying"},
    };
    write("wrong horse", 0600);
    for (const auto& c : refused) {
        const auto refusals = [&] {
            return Occurrences(broker_->Errors() + broker_->Output(), "not authorised");
        };
        const int before = refusals();
        host_ = std::make_unique<TestProcess>(HostArguments(c.extra), false);
        EXPECT_TRUE(WaitUntil([&] { return refusals() >= before + 3; }, kStartLimit))
            << broker_->Describe();
        EXPECT_EQ(Occurrences(host_->Errors(), "mqtt: cannot connect to the broker at 127.0.0.1:" +
                                                   std::to_string(port_) + " " + c.why),
                  1)
            << host_->Describe();
        EXPECT_EQ(host_->Errors().find("wrong horse"), std::string::npos);
        // The library's own protocol error after each refusal adds nothing.
        EXPECT_EQ(host_->Errors().find("protocol error"), std::string::npos) << host_->Errors();
        DropHost();
    }

    write("right horse", 0600);
    StartHost({"--mqtt-credentials", credentials});
    EXPECT_EQ(Retained()["printers/line-1/status"], "online");
    EXPECT_EQ(host_->Errors().find("right horse"), std::string::npos);
    DropHost();

    // A file others may read is refused before anything starts.
    write("right horse", 0644);
    TestProcess exposed(HostArguments({"--mqtt-credentials", credentials}), false);
    ASSERT_TRUE(exposed.WaitExit(kStartLimit));
    EXPECT_EQ(exposed.ExitCode(), 2) << exposed.Describe();
    EXPECT_NE(exposed.Errors().find("group or others may access it (mode 0644)"), std::string::npos)
        << exposed.Describe();
    EXPECT_NE(exposed.Errors().find("nothing was started"), std::string::npos);
}

// A hub finds the printer by its retained configs, with the state topics they name retained
// beside them, and gets the configs again whenever it announces itself (a hub restart).
TEST_F(MqttBridgeTest, TheHubFindsTheDeviceAndGetsItAgainWhenItAnnouncesItself) {
    StartBroker();
    StartSimulator();
    StartHost({"--homeassistant"});
    const std::map<std::string, std::string> configs =
        Retained("homeassistant/#", kDiscoveryConfigs);
    ASSERT_EQ(configs.size(), static_cast<size_t>(kDiscoveryConfigs)) << host_->Describe();
    const std::map<std::string, std::string> retained = Retained();
    for (const auto& [topic, payload] : configs) {
        EXPECT_EQ(topic.rfind("homeassistant/", 0), 0u);
        EXPECT_NE(payload.find("\"availability\": [{\"topic\": \"printers/line-1/status\""),
                  std::string::npos)
            << payload;
        // What the entity reads is there for it; only the events come and go.
        const std::string state = Field(payload, "state_topic");
        if (state.find("(no ") == 0 || state == "printers/line-1/events") continue;
        EXPECT_EQ(retained.count(state), 1u) << topic << " reads " << state;
    }
    SetPrinter("Cutter Error", "True");
    EXPECT_TRUE(WaitUntil(
        [&] {
            return Field(Retained("printers/line-1/summary", 1)["printers/line-1/summary"],
                         "faults_raised") == "1";
        },
        kChangeLimit))
        << host_->Describe();

    // A hub that is subscribed already sees every config once more on its "online" only.
    TestProcess hub(Client(VOREL_MOSQUITTO_SUB, {"-v", "-t", "homeassistant/+/+/+/config"}), false);
    ASSERT_TRUE(WaitUntil(
        [&] { return Occurrences(hub.Output(), "/config ") == kDiscoveryConfigs; }, kChangeLimit))
        << hub.Describe();
    PublishOn("homeassistant/status", "offline");
    PublishOn("homeassistant/status", "online");
    EXPECT_TRUE(
        WaitUntil([&] { return Occurrences(hub.Output(), "/config ") == 2 * kDiscoveryConfigs; },
                  kChangeLimit))
        << hub.Describe();
    EXPECT_TRUE(host_->WaitForOutput("mqtt: the hub said online on homeassistant/status",
                                     kChangeLimit, true));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(Occurrences(hub.Output(), "/config "), 2 * kDiscoveryConfigs) << hub.Describe();
}

// The hub's buttons answer the printer, not an error: the word goes to the newest raised error
// that takes it, under the same rules as an answer to one error.
TEST_F(MqttBridgeTest, ThePrinterLevelAnswerGoesToTheNewestRaisedError) {
    StartBroker();
    StartSimulator();
    const std::string answer = "printers/line-1/answer";
    // Left on the broker from some earlier time: given to the host when it subscribes.
    PublishOn(answer, "OK", true);
    StartHost();
    ASSERT_TRUE(host_->WaitForOutput("the answer is retained", kChangeLimit, true));
    PublishOn(answer, "OK");
    ASSERT_TRUE(host_->WaitForOutput("\"printers/line-1/answer\": no error is raised; nothing",
                                     kChangeLimit, true))
        << host_->Describe();
    SetPrinter("Cutter Error", "True");
    ASSERT_TRUE(BrokerShows(kCutterGuid, "Active")) << host_->Describe();
    SetPrinter("Printhead Overtemp Error", "True");
    ASSERT_TRUE(BrokerShows(kOvertempGuid, "Active")) << host_->Describe();
    const auto summary = [&] {
        return Retained("printers/line-1/summary", 1)["printers/line-1/summary"];
    };
    ASSERT_TRUE(WaitUntil([&] { return Field(summary(), "faults_raised") == "2"; }, kChangeLimit));
    EXPECT_NE(summary().find("\"newest\": {\"name\": \"Sensor Thermistor over temperature\""),
              std::string::npos)
        << summary();

    const struct {
        std::string payload;
        const char* why;
    } refused[] = {
        {"Maybe", "no raised error takes \"Maybe\""},
        {std::string(65, 'O'), "the payload of 65 bytes is longer than 64"},
        {"{\"answer\": \"OK\", \"who\": \"me\"}", "unknown member \"who\""},
    };
    for (const auto& c : refused) PublishOn(answer, c.payload);
    ASSERT_TRUE(WaitUntil(
        [&] {
            return Occurrences(host_->Errors(), "mqtt: refused the answer") ==
                   2 + static_cast<int>(std::size(refused));
        },
        kChangeLimit))
        << host_->Describe();
    for (const auto& c : refused) {
        EXPECT_NE(host_->Errors().find(c.why), std::string::npos) << c.why;
    }
    EXPECT_EQ(Field(Record(kOvertempGuid), "state"), "Active");
    EXPECT_EQ(Field(Record(kCutterGuid), "state"), "Active");

    // The hub's OK: the hot print head, the newest, takes it; the cutter stays raised.
    PublishOn(answer, "{\"answer\": \"OK\", \"by\": \"Home Assistant\"}");
    ASSERT_TRUE(BrokerShows(kOvertempGuid, "OK")) << host_->Describe();
    EXPECT_EQ(Field(Record(kCutterGuid), "state"), "Active");
    EXPECT_NE(host_->Errors().find("mqtt: answer OK to \"Sensor Thermistor over temperature\", the "
                                   "newest raised error that takes it, from the broker by "
                                   "\"Home Assistant\""),
              std::string::npos)
        << host_->Describe();
    // That one is put away: "Check again" now reaches the cutter.
    PublishOn(answer, "Reactivate");
    EXPECT_TRUE(BrokerShows(kCutterGuid, "Reactivate")) << host_->Describe();
    EXPECT_EQ(Field(Record(kOvertempGuid), "state"), "OK");
}

// A retired printer leaves nothing behind: no record, no status, no config for the hub, and no
// answer someone retained by mistake; another printer's topics stay. No printer is needed.
TEST_F(MqttBridgeTest, ForgettingARetiredPrinterLeavesNoRetainedTopicOfIt) {
    StartBroker();
    StartSimulator();
    StartHost({"--homeassistant"});
    ASSERT_EQ(Retained("homeassistant/#", kDiscoveryConfigs).size(),
              static_cast<size_t>(kDiscoveryConfigs));
    PublishOn("printers/line-1/errors/" + std::string(kDoorGuid) + "/answer", "OK", true);
    PublishOn("printers/line-2/status", "online", true);
    DropHost();
    simulator_.reset();
    ASSERT_EQ(Status(), "offline");

    const std::string broker = "127.0.0.1:" + std::to_string(port_);
    // A mistyped id: no printer is known there; nothing is removed, the ids near it are named.
    TestProcess mistyped(
        {VOREL_HOST_BINARY, "--mqtt", broker, "--printer-id", "line-11", "--forget"}, false);
    ASSERT_TRUE(mistyped.WaitExit(kStartLimit)) << mistyped.Describe();
    EXPECT_EQ(mistyped.ExitCode(), 2) << mistyped.Describe();
    EXPECT_EQ(mistyped.Output(), "");
    EXPECT_NE(mistyped.Errors().find("no printer is known as \"line-11\" under printers/"),
              std::string::npos)
        << mistyped.Describe();
    EXPECT_NE(mistyped.Errors().find("did you mean \"line-1\""), std::string::npos)
        << mistyped.Describe();
    EXPECT_EQ(Status(), "offline");
    // With --force whatever is left under an id goes, known or not.
    PublishOn("printers/line-9/errors/" + std::string(kDoorGuid), "{}", true);
    TestProcess forced(
        {VOREL_HOST_BINARY, "--mqtt", broker, "--printer-id", "line-9", "--forget", "--force"},
        false);
    ASSERT_TRUE(forced.WaitExit(kStartLimit)) << forced.Describe();
    EXPECT_EQ(forced.ExitCode(), 0) << forced.Describe();
    EXPECT_EQ(Retained("printers/line-9/#", 1, 3), (std::map<std::string, std::string>{}));

    TestProcess forget({VOREL_HOST_BINARY, "--mqtt", broker, "--printer-id", "line-1", "--forget",
                        "--homeassistant"},
                       false);
    ASSERT_TRUE(forget.WaitExit(kStartLimit)) << forget.Describe();
    EXPECT_EQ(forget.ExitCode(), 0) << forget.Describe();
    EXPECT_EQ(forget.Output(), "removed printers/line-1 from the broker at " + broker +
                                   ": its status, printer link, summary and 24 error records, 25 "
                                   "answer topics, and 7 discovery configs under homeassistant/\n");
    EXPECT_EQ(Retained("printers/line-1/#", 1, 3), (std::map<std::string, std::string>{}));
    EXPECT_EQ(Retained("homeassistant/#", 1, 3), (std::map<std::string, std::string>{}));
    EXPECT_EQ(Retained("printers/line-2/#", 1)["printers/line-2/status"], "online");

    // Without a broker: said so, and a failure.
    broker_.reset();
    TestProcess unreached({VOREL_HOST_BINARY, "--mqtt", broker, "--printer-id", "line-1",
                           "--forget", "--connect-timeout", "1000"},
                          false);
    ASSERT_TRUE(unreached.WaitExit(kStartLimit)) << unreached.Describe();
    EXPECT_EQ(unreached.ExitCode(), 3) << unreached.Describe();
    EXPECT_NE(unreached.Errors().find("was not reached"), std::string::npos)
        << unreached.Describe();
    EXPECT_NE(unreached.Errors().find("nothing was removed"), std::string::npos);
}

#ifdef VOREL_OPENSSL
TEST_F(MqttBridgeTest, OverTlsTheBrokersCertificateIsCheckedAndAFailureRetried) {
    // A certificate authority of the test's own, the broker's certificate for 127.0.0.1 signed
    // by it, and a second authority that signed nothing of the broker's.
    const std::string script =
        "set -e; cd \"$1\"; o=\"$2\"; "
        "\"$o\" req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=test-ca -keyout ca.key "
        "-out ca.pem; "
        "\"$o\" req -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -keyout server.key -out "
        "server.csr; "
        "echo subjectAltName=IP:127.0.0.1 > names.cnf; "
        "\"$o\" x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 "
        "-extfile names.cnf -out server.pem; "
        "\"$o\" req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=other-ca -keyout other.key "
        "-out other.pem";
    TestProcess certificates({"/bin/sh", "-c", script, "sh", folder_, VOREL_OPENSSL}, false);
    ASSERT_TRUE(certificates.WaitExit(60s));
    ASSERT_EQ(certificates.ExitCode(), 0) << certificates.Describe();
    StartBroker(false, true);
    login_ = {"--cafile", folder_ + "/ca.pem"};
    StartSimulator();

    // An authority that did not sign the broker's certificate: refused, said why once with the
    // certificate's problem, tried again. The attempts are counted on their way to the broker,
    // which logs a handshake it fails at once in other words, or in none.
    TcpRelay relay(port_);
    ASSERT_NE(relay.Port(), 0);
    brokers_ = "127.0.0.1:" + std::to_string(relay.Port());
    host_ = std::make_unique<TestProcess>(HostArguments({"--mqtt-cafile", folder_ + "/other.pem"}),
                                          false);
    brokers_.clear();
    EXPECT_TRUE(WaitUntil([&] { return relay.Connections() >= 3; }, kStartLimit))
        << relay.Connections() << " attempts\n"
        << broker_->Describe();
    EXPECT_EQ(
        Occurrences(
            host_->Errors(),
            "with MQTT 5: TLS failure (the broker's certificate: self-signed "
            "certificate in certificate chain); check --mqtt-cafile and the broker's certificate; "
            "retrying"),
        1)
        << host_->Describe();
    EXPECT_EQ(host_->Errors().find("mqtt: connected"), std::string::npos);
    DropHost();

    StartHost({"--mqtt-cafile", folder_ + "/ca.pem"});
    EXPECT_NE(host_->Errors().find("over TLS"), std::string::npos);
    EXPECT_EQ(Status(), "online");
}
#endif

// Two hosts given one printer id (a misconfiguration) no longer share an MQTT session: each
// client id names the machine and the process, so the broker never closes one host's
// connection for the other's, which made both reconnect in turn for as long as they ran.
TEST_F(MqttBridgeTest, TwoHostsNeverTakeEachOthersSession) {
    StartBroker();
    StartSimulator();
    StartHost();
    TestProcess second(HostArguments({}), false);
    ASSERT_TRUE(second.WaitForOutput("mqtt: connected to the broker", kStartLimit, true))
        << second.Describe();
    // Long enough for a broker that closed the first connection to say so, and for its host to
    // come back and close the second.
    std::this_thread::sleep_for(3s);
    for (TestProcess* host : {host_.get(), &second}) {
        EXPECT_EQ(host->Errors().find("lost"), std::string::npos) << host->Describe();
        EXPECT_EQ(Occurrences(host->Errors(), "mqtt: connected to the broker"), 1)
            << host->Describe();
    }
    const std::string log = broker_->Errors() + broker_->Output();
    EXPECT_EQ(log.find("already connected"), std::string::npos) << log;
    char name[256] = {};
    ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
    for (const pid_t pid : {host_->Pid(), second.Pid()}) {
        EXPECT_NE(log.find(" as vorel-host-line-1-" + std::string(name) + "-" +
                           std::to_string(pid) + " "),
                  std::string::npos)
            << log;
    }
    second.Signal(SIGTERM);
    EXPECT_TRUE(second.WaitExit(kStartLimit));
}

// Two brokers bridged to each other, as docs/fleet.md sets up a plant's pair, and a host given
// both: killing the one it is on moves it to the other within the back-off's first step, where
// a collector sees the events go on with no gap in seq, the records, the link word, and at last
// the host's will.
TEST_F(MqttBridgeTest, KillingItsBrokerMovesTheHostToTheNextWithNoGapInTheEvents) {
    StartBroker();
    const int second = FreePort();
    ASSERT_NE(second, 0);
    {
        std::ofstream config(folder_ + "/second.conf");
        config << "listener " << second << " 127.0.0.1\nallow_anonymous true\npersistence false\n"
               << "connection pair\naddress 127.0.0.1:" << port_
               << "\ntopic printers/# both 1\nrestart_timeout 1\n";
        if (const passwd* self = ::getpwuid(::getuid())) config << "user " << self->pw_name << "\n";
    }
    TestProcess secondBroker({VOREL_MOSQUITTO, "-c", folder_ + "/second.conf"}, false);
    ASSERT_TRUE(secondBroker.WaitForOutput(" running", kStartLimit, true))
        << secondBroker.Describe();
    StartSimulator();
    const std::string journal = folder_ + "/journal.db";
    brokers_ = "127.0.0.1:" + std::to_string(port_) + ",127.0.0.1:" + std::to_string(second);
    clientPort_ = second;
    // The plant's collector on the second broker; the pair's bridge is up once it hears the
    // first broker's messages.
    auto collector = std::make_unique<TestProcess>(Collector(), false);
    clientPort_ = port_;
    ASSERT_TRUE(Hears(*collector, "printers/line-1/events")) << secondBroker.Describe();
    clientPort_ = second;
    StartHost({"--journal", journal});
    EXPECT_NE(host_->Errors().find("connected to the broker at 127.0.0.1:" + std::to_string(port_)),
              std::string::npos);
    Cycles(journal, 3);
    ASSERT_TRUE(WaitUntil([&] { return EventSeqs(collector->Output()).size() >= 6; }, kChangeLimit))
        << collector->Describe();

    broker_->Signal(SIGKILL);
    const auto killed = std::chrono::steady_clock::now();
    const std::string moved = "connected to the broker at 127.0.0.1:" + std::to_string(second);
    ASSERT_TRUE(host_->WaitForOutput(moved, kChangeLimit, true)) << host_->Describe();
    const auto took = std::chrono::steady_clock::now() - killed;
    std::cout << "moved to the second broker "
              << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
              << " ms after the first was killed" << std::endl;
    EXPECT_NE(host_->Errors().find("lost: "), std::string::npos) << host_->Describe();
    EXPECT_NE(host_->Errors().find("; moving to 127.0.0.1:" + std::to_string(second)),
              std::string::npos)
        << host_->Describe();
    Cycles(journal, 3);
    const int64_t last = JournalNumber(journal, "SELECT MAX(seq) FROM transitions");
    std::map<int64_t, int> counts;
    EXPECT_TRUE(WaitUntil(
        [&] {
            counts = SeqCounts(collector->Output());
            return !counts.empty() && counts.rbegin()->first == last;
        },
        kChangeLimit))
        << collector->Describe();
    // seq 1, 2, 3, ... with none missing, whatever came twice.
    EXPECT_EQ(counts.size(), static_cast<size_t>(last)) << collector->Output();
    EXPECT_EQ(counts.begin()->first, 1);

    // What a late subscriber of the second broker sees: the host and the printer as they stand.
    EXPECT_EQ(Field(Record(kCutterGuid), "state"), "Inactive");
    const auto retained = Retained("printers/line-1/#");
    EXPECT_EQ(retained.at("printers/line-1/printer"), "connected");
    EXPECT_EQ(retained.at("printers/line-1/status"), "online");
    // The will went with the connection to the second broker.
    host_->Signal(SIGKILL);
    ASSERT_TRUE(host_->WaitExit(kStartLimit));
    host_.reset();
    EXPECT_TRUE(WaitUntil([&] { return Status() == "offline"; }, kChangeLimit));
}

#if VOREL_RABBITMQ
// RabbitMQ's MQTT plugin (3.10 in Debian) speaks MQTT 3.1.1 only: the host under auto goes on
// with 3.1.1 at once, and the promises it keeps a plant hold there too, with the test's own
// clients speaking 3.1.1: records and summary for a late subscriber, an answer taken with its
// result on the results topic, the events for a persistent session that was away meanwhile,
// the will, and --forget. Under --mqtt-protocol 5 the host says once why it cannot connect.
// Retained messages are read by their exact topics: RabbitMQ hands none to wildcards.
TEST_F(MqttBridgeTest, OnAnMqtt311BrokerTheHostKeepsItsPromises) {
    RabbitMqBroker rabbit;
    ASSERT_TRUE(rabbit.Start()) << rabbit.Describe();
    port_ = rabbit.MqttPort();
    version_ = {"-V", "mqttv311"};
    StartSimulator();

    host_ = std::make_unique<TestProcess>(HostArguments({"--mqtt-protocol", "5"}), false);
    const std::string refused =
        "mqtt: cannot connect to the broker at 127.0.0.1:" + std::to_string(port_) +
        " with MQTT 5: the broker closed the connection before it answered; a broker that "
        "speaks only MQTT 3.1.1 does this: --mqtt-protocol auto or 3.1.1 speaks to it; retrying";
    EXPECT_TRUE(host_->WaitForOutput(refused, kStartLimit, true)) << host_->Describe();
    // Attempts go on (the pause's first steps are 1, 2 and 4 s), the line is not repeated.
    std::this_thread::sleep_for(4s);
    EXPECT_EQ(Occurrences(host_->Errors(), "cannot connect"), 1) << host_->Describe();
    EXPECT_EQ(host_->Errors().find("mqtt: connected"), std::string::npos);
    DropHost();

    const std::string journal = folder_ + "/journal.db";
    const std::vector<std::string> collector = Collector();
    auto first = Collecting(collector);
    StartHost({"--journal", journal});
    // RabbitMQ hangs up on an MQTT 5 CONNECT rather than refuse the version in a CONNACK.
    EXPECT_NE(host_->Errors().find("closed the connection on MQTT 5 without an answer; trying "
                                   "MQTT 3.1.1"),
              std::string::npos)
        << host_->Describe();
    // The records follow once the plugin is up, maybe after the connection.
    EXPECT_NE(host_->Errors().find("with MQTT 3.1.1; published printers/line-1/status online"),
              std::string::npos)
        << host_->Describe();
    const auto retained = RetainedExactly();
    EXPECT_EQ(retained.size(), static_cast<size_t>(kErrors + kHostTopics));
    EXPECT_EQ(retained.count("printers/line-1/summary"), 1u);
    EXPECT_EQ(Status(), "online");

    // An answer, and its result where a 3.1.1 sender hears it.
    SetPrinter("ScriptError", "True");
    ASSERT_TRUE(BrokerShows(kScriptGuid, "Active")) << host_->Describe();
    HearResults();
    Publish(kScriptGuid, "{\"answer\": \"OK\", \"by\": \"night shift\", \"id\": \"r-1\"}");
    EXPECT_TRUE(simulator_->WaitForOutput("ScriptError = False", kChangeLimit))
        << simulator_->Describe();
    EXPECT_TRUE(WaitUntil(
        [&] {
            return results_->Output().find("\"id\": \"r-1\", \"taken\": true") != std::string::npos;
        },
        kChangeLimit))
        << results_->Describe();
    ASSERT_TRUE(BrokerShows(kScriptGuid, "Inactive")) << host_->Describe();

    // The collector away while the cutter raises and clears: its session keeps what came.
    ASSERT_TRUE(WaitUntil([&] { return Unsent(journal) == 0; }, kChangeLimit));
    first->Signal(SIGTERM);
    ASSERT_TRUE(first->WaitExit(kStartLimit));
    const std::string before = first->Output();
    Cycles(journal, 2);
    TestProcess second(collector, false);
    const int64_t last = JournalNumber(journal, "SELECT MAX(seq) FROM transitions");
    std::map<int64_t, int> counts;
    EXPECT_TRUE(WaitUntil(
        [&] {
            counts = SeqCounts(before + second.Output());
            return !counts.empty() && counts.rbegin()->first == last;
        },
        kChangeLimit))
        << second.Describe();
    EXPECT_EQ(counts.size(), static_cast<size_t>(last)) << before << second.Output();
    EXPECT_NE((before + second.Output()).find("\"by\": \"night shift\""), std::string::npos);

    // The will, when the host dies.
    host_->Signal(SIGKILL);
    ASSERT_TRUE(host_->WaitExit(kStartLimit));
    host_.reset();
    EXPECT_TRUE(WaitUntil([&] { return Status() == "offline"; }, kChangeLimit));

    // A retired printer forgotten: nothing of it stays retained.
    TestProcess forget({VOREL_HOST_BINARY, "--mqtt", "127.0.0.1:" + std::to_string(port_),
                        "--printer-id", "line-1", "--forget"},
                       false);
    ASSERT_TRUE(forget.WaitExit(kStartLimit)) << forget.Describe();
    EXPECT_EQ(forget.ExitCode(), 0) << forget.Describe();
    EXPECT_EQ(
        RetainedOf({"printers/line-1/status", std::string("printers/line-1/errors/") + kCutterGuid},
                   1, 3),
        (std::map<std::string, std::string>{}));
}

#endif

}  // namespace

// A printer killed with a fault standing: an answer from the broker is refused with the link's
// word, nothing reaches the journal or the state, and the printer that comes back with the fault
// still standing has the same occurrence, unanswered. An answer the printer can take is
// acknowledged while the fault stands, and the fault leaves the summary only when it clears.
TEST_F(MqttBridgeTest, AnAnswerWhileThePrinterIsAwayIsRefusedAndTheOccurrenceGoesOn) {
    StartBroker();
    StartSimulator();
    StartHost({"--journal", folder_ + "/journal.db"});
    SetPrinter("ScriptError", "True");
    ASSERT_TRUE(BrokerShows(kScriptGuid, "Active")) << host_->Describe();
    const std::string before = Record(kScriptGuid);
    EXPECT_EQ(Field(before, "alarm"), "unacknowledged");
    const std::string occurrence = Field(before, "occurrence");
    const std::string raisedAt = Field(before, "raised_at");
    HearResults();
    TestProcess link(Client(VOREL_MOSQUITTO_SUB, {"-t", "printers/line-1/printer"}), false);
    ASSERT_TRUE(link.WaitForOutput("connected", kChangeLimit)) << link.Describe();

    simulator_.reset();
    ASSERT_TRUE(WaitUntil(
        [&] {
            return link.Output().find("reconnecting") != std::string::npos ||
                   link.Output().find("unreachable") != std::string::npos;
        },
        kChangeLimit))
        << link.Describe();
    Publish(kScriptGuid, "{\"answer\": \"OK\", \"by\": \"night\", \"id\": \"away-1\"}");
    ASSERT_TRUE(WaitUntil(
        [&] { return results_->Output().find("\"id\": \"away-1\"") != std::string::npos; },
        kChangeLimit))
        << results_->Describe();
    const std::string result = results_->Output();
    EXPECT_NE(result.find("\"taken\": false, \"reason\": \"the printer is "), std::string::npos)
        << result;
    EXPECT_NE(result.find(": the answer was not applied\"}"), std::string::npos) << result;

    // The printer comes back with the script error still set.
    const std::string script = folder_ + "/still-set.txt";
    std::ofstream(script) << "set \"ScriptError\" True\n";
    simulator_ = std::make_unique<TestProcess>(
        std::vector<std::string>{VOREL_SIMULATOR_BINARY, "--socket", socket_, "--script", script},
        true);
    ASSERT_TRUE(simulator_->WaitForOutput("listening on", kStartLimit)) << simulator_->Describe();
    ASSERT_TRUE(
        WaitUntil([&] { return Occurrences(link.Output(), "connected") >= 2; }, kChangeLimit))
        << link.Describe();
    const std::string after = Record(kScriptGuid);
    EXPECT_EQ(Field(after, "state"), "Active") << after;
    EXPECT_EQ(Field(after, "alarm"), "unacknowledged") << after;
    EXPECT_EQ(Field(after, "occurrence"), occurrence) << after;
    EXPECT_EQ(Field(after, "raised_at"), raisedAt) << after;
    EXPECT_EQ(Field(after, "answered"), "null") << after;
    EXPECT_EQ(Occurrences(simulator_->Output(), "ScriptError = False"), 0) << simulator_->Output();

    // A jam that stays, acknowledged: still standing, in the summary and the record, until it
    // clears.
    SetPrinter("Cutter Error", "True");
    const std::string jam = "9FB14D87-6D7E-482C-A5C6-2C82EB087F28";
    ASSERT_TRUE(BrokerShows(jam, "Active")) << host_->Describe();
    Publish(jam, "{\"answer\": \"OK\", \"by\": \"day shift\"}");
    ASSERT_TRUE(BrokerShows(jam, "OK")) << host_->Describe();
    const std::string acknowledged = Record(jam);
    EXPECT_EQ(Field(acknowledged, "alarm"), "acknowledged") << acknowledged;
    EXPECT_EQ(Field(acknowledged, "standing"), "true") << acknowledged;
    EXPECT_NE(acknowledged.find("\"acknowledged\": {\"answer\": \"OK\", \"label\": \"OK\", "
                                "\"source\": \"mqtt\", \"by\": \"day shift\""),
              std::string::npos)
        << acknowledged;
    const auto summary = [&] {
        return Retained("printers/line-1/summary", 1)["printers/line-1/summary"];
    };
    ASSERT_TRUE(WaitUntil([&] { return Field(summary(), "faults_standing") == "2"; }, kChangeLimit))
        << summary();
    EXPECT_EQ(Field(summary(), "faults_unacknowledged"), "1") << summary();
    SetPrinter("Cutter Error", "False");
    ASSERT_TRUE(BrokerShows(jam, "Inactive")) << host_->Describe();
    EXPECT_EQ(Field(Record(jam), "alarm"), "cleared");
    ASSERT_TRUE(WaitUntil([&] { return Field(summary(), "faults_standing") == "1"; }, kChangeLimit))
        << summary();
}
