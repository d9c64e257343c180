#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "tests/child_process.h"

// One RabbitMQ node with its MQTT plugin, as a test's child process on free loopback ports, kept
// apart from any RabbitMQ or Erlang of the machine: a folder of its own as home (with the
// cookie), data, logs, configuration and plugin list; a node name of its own; a port mapper
// (epmd) of its own on a free port. MQTT clients that give no user name log in as guest. A node
// made beside another shares its port mapper and cookie, so the two can form a cluster (Join).
//
//     RabbitMqBroker broker;
//     ASSERT_TRUE(broker.Start()) << broker.Describe();
//     ASSERT_TRUE(broker.AddUser("alice", "secret")) << broker.Describe();
//     ... mosquitto_sub -V mqttv311 -p broker.MqttPort() ...
//     broker.Kill();  // or Stop(); the destructor stops it too
//
// Not thread-safe.
class RabbitMqBroker {
  public:
    // Generous: a node takes some seconds to start, more under load.
    static constexpr std::chrono::seconds kStartLimit{120};

    // beside: a node whose port mapper and cookie this one shares, or none.
    explicit RabbitMqBroker(const RabbitMqBroker* beside = nullptr);
    RabbitMqBroker(const RabbitMqBroker&) = delete;
    RabbitMqBroker& operator=(const RabbitMqBroker&) = delete;
    ~RabbitMqBroker();

    // Starts the node, or starts it again with the data it had, and waits until it serves MQTT;
    // false when it did not (Describe says why).
    bool Start(std::chrono::milliseconds limit = kStartLimit);
    // Start in two halves, so that nodes start side by side (not from threads of their own: a
    // node is killed when the thread that started it ends): Launch starts the node and returns,
    // AwaitReady waits until it serves MQTT.
    bool Launch();
    bool AwaitReady(std::chrono::milliseconds limit = kStartLimit);
    // Asks the node to stop and waits until it and what it started have ended; false when the
    // node failed to stop or left a process behind (which is then killed).
    bool Stop();
    // Ends the node at once with SIGKILL, as a crashed machine would; false when a process of it
    // was left (and is then killed).
    bool Kill();
    bool Running();

    int MqttPort() const { return mqttPort_; }
    const std::string& NodeName() const { return nodeName_; }

    // Runs rabbitmqctl with arguments against this node; true when it exits 0. Its output goes
    // to output (when given) and to what Describe shows.
    bool Control(const std::vector<std::string>& arguments, std::string* output = nullptr);
    // A user with a password and every right on the default virtual host.
    bool AddUser(const std::string& user, const std::string& password);
    // Makes this running node a member of other's cluster; both were made beside each other.
    bool Join(const RabbitMqBroker& other);

    // The node's state, its output, the last rabbitmqctl run and the end of its log, for failure
    // messages.
    std::string Describe() const;

  private:
    class PortMapper;

    // The environment that points the server and its tools at this node alone.
    std::vector<std::string> Environment() const;
    bool AwaitEnd();

    std::shared_ptr<PortMapper> portMapper_;
    std::string folder_;
    std::string nodeName_;
    int mqttPort_ = 0;
    int amqpPort_ = 0;
    int distributionPort_ = 0;
    std::unique_ptr<TestProcess> node_;
    std::string lastControl_;  // the last rabbitmqctl run, described
};
