// Real RabbitMQ nodes with their MQTT plugin (tests/rabbitmq_broker.h), one alone and two in a
// cluster: that the harness starts, stops and kills them, and what the host meets there that a
// mosquitto broker does otherwise. MQTT clients are libmosquitto itself, where its callbacks'
// codes matter, and the mosquitto_pub and mosquitto_sub programs.
#include "tests/rabbitmq_broker.h"

#include <gtest/gtest.h>
#include <mosquitto.h>
#include <mqtt_protocol.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/child_process.h"
#include "tests/text_occurrences.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kClientLimit = 30s;

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A mosquitto_pub or mosquitto_sub command line speaking MQTT 3.1.1 to the node's port.
std::vector<std::string> Client(const char* program, const RabbitMqBroker& broker,
                                const std::vector<std::string>& arguments) {
    std::vector<std::string> command = {
        program, "-h", "127.0.0.1", "-p", std::to_string(broker.MqttPort()), "-V", "mqttv311"};
    command.insert(command.end(), arguments.begin(), arguments.end());
    return command;
}

// Runs a client to its end; its description when it failed or ran past the limit.
std::string RunClient(const std::vector<std::string>& command, int expectedExit = 0) {
    TestProcess client(command, false);
    if (!client.WaitExit(kClientLimit) || client.ExitCode() != expectedExit) {
        return client.Describe();
    }
    return std::string();
}

// Waits until subscriber hears its probe topic (clients show no SUBACK while they run: their
// debug lines stay in a buffer), publishing probes on it.
bool Hears(TestProcess& subscriber, const RabbitMqBroker& broker, const std::string& probeTopic) {
    const auto deadline = std::chrono::steady_clock::now() + kClientLimit;
    while (std::chrono::steady_clock::now() < deadline) {
        RunClient(Client(VOREL_MOSQUITTO_PUB, broker, {"-t", probeTopic, "-m", "probe"}));
        if (subscriber.WaitForOutput(probeTopic + " probe", 300ms)) return true;
    }
    return false;
}

// A subscriber (-v) to topic that is known to be subscribed.
std::unique_ptr<TestProcess> Subscriber(const RabbitMqBroker& broker, const std::string& topic,
                                        const std::vector<std::string>& more = {}) {
    static int made = 0;
    const std::string probeTopic = "probe/" + std::to_string(++made);
    std::vector<std::string> arguments = {"-v", "-t", topic, "-t", probeTopic};
    arguments.insert(arguments.end(), more.begin(), more.end());
    auto subscriber =
        std::make_unique<TestProcess>(Client(VOREL_MOSQUITTO_SUB, broker, arguments), false);
    EXPECT_TRUE(Hears(*subscriber, broker, probeTopic)) << subscriber->Describe();
    return subscriber;
}

// What libmosquitto's callbacks tell of one attempt to connect: the connect callback's code, or
// none when the broker closed the connection without answering, and the disconnect callback's.
struct ConnectOutcome {
    std::optional<int> connack;
    std::optional<int> disconnect;
};

ConnectOutcome TryConnect(int port, int protocol, const std::string& user,
                          const std::string& password) {
    ConnectOutcome outcome;
    mosquitto_lib_init();
    mosquitto* client = mosquitto_new(nullptr, true, &outcome);
    mosquitto_int_option(client, MOSQ_OPT_PROTOCOL_VERSION, protocol);
    if (!user.empty()) mosquitto_username_pw_set(client, user.c_str(), password.c_str());
    mosquitto_connect_callback_set(client, [](mosquitto*, void* seen, int code) {
        static_cast<ConnectOutcome*>(seen)->connack = code;
    });
    mosquitto_disconnect_callback_set(client, [](mosquitto*, void* seen, int code) {
        static_cast<ConnectOutcome*>(seen)->disconnect = code;
    });
    if (mosquitto_connect(client, "127.0.0.1", port, 10) == MOSQ_ERR_SUCCESS) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!outcome.disconnect && (!outcome.connack || *outcome.connack != 0) &&
               std::chrono::steady_clock::now() < deadline) {
            mosquitto_loop(client, 100, 1);
        }
    }
    mosquitto_destroy(client);
    mosquitto_lib_cleanup();
    return outcome;
}

// One node for the cases that leave it as it was, with a user that has a password.
class RabbitMqNode : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        broker_ = new RabbitMqBroker();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(broker_->Start()) << broker_->Describe();
        std::cout << "one node ready after " << SecondsSince(start) << " s\n";
        ASSERT_TRUE(broker_->AddUser("alice", "secret")) << broker_->Describe();
    }

    static void TearDownTestSuite() {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(broker_->Stop()) << broker_->Describe();
        std::cout << "one node stopped after " << SecondsSince(start) << " s\n";
        delete broker_;
        broker_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(broker_ && broker_->Running()) << (broker_ ? broker_->Describe() : "");
    }

    static RabbitMqBroker* broker_;
};

RabbitMqBroker* RabbitMqNode::broker_ = nullptr;

// The connect callback is where a client learns why it was refused. An MQTT 5 CONNECT gets no
// CONNACK at all: the plugin fails to read it and closes the connection, so libmosquitto calls
// the disconnect callback alone, with "connection lost".
TEST_F(RabbitMqNode, LoginsAsLibmosquittoSeesThem) {
    struct Case {
        const char* what;
        int protocol;
        std::string user;
        std::string password;
        std::optional<int> connack;
        std::optional<int> disconnect;
    };
    const Case cases[] = {
        {"MQTT 5", MQTT_PROTOCOL_V5, "", "", std::nullopt, MOSQ_ERR_CONN_LOST},
        {"MQTT 5 with a user", MQTT_PROTOCOL_V5, "alice", "secret", std::nullopt,
         MOSQ_ERR_CONN_LOST},
        {"3.1.1 anonymous", MQTT_PROTOCOL_V311, "", "", CONNACK_ACCEPTED, std::nullopt},
        {"3.1.1 right password", MQTT_PROTOCOL_V311, "alice", "secret", CONNACK_ACCEPTED,
         std::nullopt},
        {"3.1.1 wrong password", MQTT_PROTOCOL_V311, "alice", "wrong",
         CONNACK_REFUSED_BAD_USERNAME_PASSWORD, MOSQ_ERR_CONN_REFUSED},
        {"3.1.1 unknown user", MQTT_PROTOCOL_V311, "mallory", "secret",
         CONNACK_REFUSED_BAD_USERNAME_PASSWORD, MOSQ_ERR_CONN_REFUSED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ConnectOutcome outcome =
            TryConnect(broker_->MqttPort(), c.protocol, c.user, c.password);
        EXPECT_EQ(outcome.connack, c.connack);
        EXPECT_EQ(outcome.disconnect, c.disconnect);
    }
}

// What a user of the clients reads for the same refusals.
TEST_F(RabbitMqNode, ClientsSayWhyTheyWereRefused) {
    struct Case {
        const char* what;
        std::vector<std::string> command;
        int exitCode;
        std::string errors;  // the whole of standard error
    };
    const std::string port = std::to_string(broker_->MqttPort());
    const Case cases[] = {
        {"publisher under MQTT 5",
         {VOREL_MOSQUITTO_PUB, "-p", port, "-V", "mqttv5", "-t", "t", "-m", "m"},
         MOSQ_ERR_CONN_LOST,
         "Error: The connection was lost.\n"},
        // It tries again and again, silently, until its time-out.
        {"subscriber under MQTT 5",
         {VOREL_MOSQUITTO_SUB, "-p", port, "-V", "mqttv5", "-t", "t", "-W", "2"},
         255,
         ""},
        {"subscriber with a wrong password",
         {VOREL_MOSQUITTO_SUB, "-p", port, "-V", "mqttv311", "-u", "alice", "-P", "wrong", "-t",
          "t"},
         CONNACK_REFUSED_BAD_USERNAME_PASSWORD,
         "Connection error: Connection Refused: bad user name or password.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestProcess client(c.command, false);
        ASSERT_TRUE(client.WaitExit(kClientLimit)) << client.Describe();
        EXPECT_EQ(client.ExitCode(), c.exitCode) << client.Describe();
        EXPECT_EQ(client.Errors(), c.errors);
    }
}

// A retained message reaches a later subscriber of its very topic; one that subscribes with a
// wildcard gets no retained message at all (mosquitto would send it).
TEST_F(RabbitMqNode, RetainedMessageReachesLaterSubscribersOfItsExactTopicOnly) {
    ASSERT_EQ(RunClient(Client(VOREL_MOSQUITTO_PUB, *broker_,
                               {"-r", "-q", "1", "-t", "retained/one", "-m", "kept"})),
              "");
    TestProcess exact(
        Client(VOREL_MOSQUITTO_SUB, *broker_,
               {"--retained-only", "-v", "-t", "retained/one", "-C", "1", "-W", "10"}),
        false);
    ASSERT_TRUE(exact.WaitExit(kClientLimit)) << exact.Describe();
    EXPECT_EQ(exact.Output(), "retained/one kept\n") << exact.Describe();

    for (const char* filter : {"retained/#", "retained/+", "#"}) {
        SCOPED_TRACE(filter);
        TestProcess wildcard(Client(VOREL_MOSQUITTO_SUB, *broker_,
                                    {"--retained-only", "-v", "-t", filter, "-W", "2"}),
                             false);
        ASSERT_TRUE(wildcard.WaitExit(kClientLimit)) << wildcard.Describe();
        EXPECT_EQ(wildcard.Output(), "") << wildcard.Describe();
    }
}

// The will of a 3.1.1 client that dies without a DISCONNECT.
TEST_F(RabbitMqNode, WillOfAKilledClientIsPublished) {
    auto watcher = Subscriber(*broker_, "wills/line-1");
    auto dying = Subscriber(*broker_, "anything",
                            {"-i", "dying", "--will-topic", "wills/line-1", "--will-payload",
                             "offline", "--will-qos", "1"});
    dying->Signal(SIGKILL);
    EXPECT_TRUE(watcher->WaitForOutput("wills/line-1 offline", kClientLimit))
        << watcher->Describe();
}

// A 3.1.1 session with clean session false keeps its subscription and the QoS 1 messages that
// came while its client was away.
TEST_F(RabbitMqNode, PersistentSessionGetsWhatCameWhileAway) {
    const std::vector<std::string> session = {"-i", "collector", "-c", "-q", "1", "-v"};
    auto collector = Subscriber(*broker_, "journal/+", session);
    collector->Signal(SIGTERM);
    ASSERT_TRUE(collector->WaitExit(kClientLimit)) << collector->Describe();
    ASSERT_EQ(RunClient(Client(VOREL_MOSQUITTO_PUB, *broker_,
                               {"-q", "1", "-t", "journal/line-1", "-m", "while-away"})),
              "");
    std::vector<std::string> again = session;
    again.insert(again.end(), {"-t", "journal/+", "-C", "1", "-W", "10"});
    TestProcess back(Client(VOREL_MOSQUITTO_SUB, *broker_, again), false);
    ASSERT_TRUE(back.WaitExit(kClientLimit)) << back.Describe();
    EXPECT_EQ(back.Output(), "journal/line-1 while-away\n") << back.Describe();
}

// The node keeps its retained messages and users on disk: a restart does not forget them.
TEST_F(RabbitMqNode, RetainedMessagesAndUsersOutliveARestart) {
    ASSERT_EQ(RunClient(Client(VOREL_MOSQUITTO_PUB, *broker_,
                               {"-r", "-q", "1", "-t", "status/line-1", "-m", "offline"})),
              "");
    const auto stopping = std::chrono::steady_clock::now();
    ASSERT_TRUE(broker_->Stop()) << broker_->Describe();
    std::cout << "one node stopped after " << SecondsSince(stopping) << " s\n";
    const auto starting = std::chrono::steady_clock::now();
    ASSERT_TRUE(broker_->Start()) << broker_->Describe();
    std::cout << "one node started again after " << SecondsSince(starting) << " s\n";

    TestProcess late(Client(VOREL_MOSQUITTO_SUB, *broker_,
                            {"-u", "alice", "-P", "secret", "--retained-only", "-v", "-t",
                             "status/line-1", "-C", "1", "-W", "10"}),
                     false);
    ASSERT_TRUE(late.WaitExit(kClientLimit)) << late.Describe();
    EXPECT_EQ(late.Output(), "status/line-1 offline\n") << late.Describe();
}

// Two nodes joined in a cluster, for the cases that leave both running.
class RabbitMqCluster : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        first_ = new RabbitMqBroker();
        second_ = new RabbitMqBroker(first_);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(first_->Launch() && second_->Launch());
        ASSERT_TRUE(first_->AwaitReady()) << first_->Describe();
        ASSERT_TRUE(second_->AwaitReady()) << second_->Describe();
        std::cout << "two nodes ready after " << SecondsSince(start) << " s\n";
        const auto joining = std::chrono::steady_clock::now();
        ASSERT_TRUE(second_->Join(*first_)) << second_->Describe();
        std::cout << "cluster formed after " << SecondsSince(joining) << " s\n";
    }

    static void TearDownTestSuite() {
        delete second_;
        delete first_;
        second_ = first_ = nullptr;
    }

    void SetUp() override {
        ASSERT_TRUE(first_ && first_->Running() && second_ && second_->Running());
    }

    static RabbitMqBroker* first_;
    static RabbitMqBroker* second_;
};

RabbitMqBroker* RabbitMqCluster::first_ = nullptr;
RabbitMqBroker* RabbitMqCluster::second_ = nullptr;

TEST_F(RabbitMqCluster, BothNodesRunInOneCluster) {
    for (RabbitMqBroker* asked : {first_, second_}) {
        SCOPED_TRACE(asked->NodeName());
        std::string status;
        ASSERT_TRUE(asked->Control({"cluster_status", "--formatter", "json"}, &status))
            << asked->Describe();
        const size_t start = status.find("\"running_nodes\":[");
        ASSERT_NE(start, std::string::npos) << status;
        const std::string running = status.substr(start, status.find(']', start) - start);
        for (RabbitMqBroker* node : {first_, second_}) {
            EXPECT_EQ(Occurrences(running, "\"" + node->NodeName() + "\""), 1) << running;
        }
    }
}

TEST_F(RabbitMqCluster, PublishedOnOneNodeReachesASubscriberOnTheOther) {
    for (RabbitMqBroker* from : {first_, second_}) {
        RabbitMqBroker* to = from == first_ ? second_ : first_;
        SCOPED_TRACE("from " + from->NodeName());
        auto subscriber = Subscriber(*to, "across/+");
        ASSERT_EQ(RunClient(Client(VOREL_MOSQUITTO_PUB, *from,
                                   {"-q", "1", "-t", "across/" + to->NodeName(), "-m", "over"})),
                  "");
        EXPECT_TRUE(subscriber->WaitForOutput("across/" + to->NodeName() + " over", kClientLimit))
            << subscriber->Describe();
    }
}

// Each node keeps the retained messages published to it, and only those.
TEST_F(RabbitMqCluster, RetainedMessagesStayOnTheNodeTheyWerePublishedTo) {
    ASSERT_EQ(RunClient(Client(VOREL_MOSQUITTO_PUB, *first_,
                               {"-r", "-q", "1", "-t", "kept/on-first", "-m", "first"})),
              "");
    for (RabbitMqBroker* node : {first_, second_}) {
        SCOPED_TRACE(node->NodeName());
        TestProcess late(Client(VOREL_MOSQUITTO_SUB, *node,
                                {"--retained-only", "-v", "-t", "kept/on-first", "-W", "3"}),
                         false);
        ASSERT_TRUE(late.WaitExit(kClientLimit)) << late.Describe();
        EXPECT_EQ(late.Output(), node == first_ ? "kept/on-first first\n" : "") << late.Describe();
    }
}

// The node a client's persistent session was made on dies: the other node goes on serving
// MQTT, but that session cannot subscribe there (its queue lives on the dead node), and the
// retained messages of the dead node are gone with it.
TEST(RabbitMqClusterFailover, SurvivingNodeServesButNotTheDeadNodesSessionsOrRetainedMessages) {
    RabbitMqBroker first;
    RabbitMqBroker second(&first);
    ASSERT_TRUE(first.Launch() && second.Launch());
    ASSERT_TRUE(first.AwaitReady()) << first.Describe();
    ASSERT_TRUE(second.AwaitReady()) << second.Describe();
    ASSERT_TRUE(second.Join(first)) << second.Describe();

    // A persistent 3.1.1 session on the first node, away while an event is published.
    ASSERT_EQ(RunClient(Client(VOREL_MOSQUITTO_SUB, first,
                               {"-i", "keeper", "-c", "-q", "1", "-t", "events/#", "-E"})),
              "");
    ASSERT_EQ(RunClient(Client(VOREL_MOSQUITTO_PUB, first,
                               {"-q", "1", "-t", "events/1", "-m", "while-away"})),
              "");
    ASSERT_EQ(RunClient(Client(VOREL_MOSQUITTO_PUB, first,
                               {"-r", "-q", "1", "-t", "status/line-1", "-m", "online"})),
              "");

    const auto killing = std::chrono::steady_clock::now();
    EXPECT_TRUE(first.Kill()) << first.Describe();
    std::cout << "node killed after " << SecondsSince(killing) << " s\n";

    // New clients are served at once.
    auto subscriber = Subscriber(second, "after/kill");
    ASSERT_EQ(RunClient(Client(VOREL_MOSQUITTO_PUB, second,
                               {"-q", "1", "-t", "after/kill", "-m", "served"})),
              "");
    EXPECT_TRUE(subscriber->WaitForOutput("after/kill served", kClientLimit))
        << subscriber->Describe();

    TestProcess retained(
        Client(VOREL_MOSQUITTO_SUB, second, {"--retained-only", "-t", "status/line-1", "-W", "3"}),
        false);
    ASSERT_TRUE(retained.WaitExit(kClientLimit)) << retained.Describe();
    EXPECT_EQ(retained.Output(), "");

    // The session is accepted, but its SUBSCRIBE closes the connection, again and again.
    TestProcess keeper(Client(VOREL_MOSQUITTO_SUB, second,
                              {"-d", "-i", "keeper", "-c", "-q", "1", "-t", "events/#", "-W", "5"}),
                       false);
    ASSERT_TRUE(keeper.WaitExit(kClientLimit)) << keeper.Describe();
    EXPECT_GE(Occurrences(keeper.Output(), "received CONNACK (0)"), 2) << keeper.Describe();
    EXPECT_EQ(Occurrences(keeper.Output(), "received SUBACK"), 0) << keeper.Describe();
    EXPECT_EQ(Occurrences(keeper.Output(), "while-away"), 0) << keeper.Describe();

    const auto stopping = std::chrono::steady_clock::now();
    EXPECT_TRUE(second.Stop()) << second.Describe();
    std::cout << "cluster node stopped after " << SecondsSince(stopping) << " s\n";
}

}  // namespace
