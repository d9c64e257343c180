#pragma once

// What the fleet benchmarks share: children whose output is thrown away, the benchmark's own
// subscriber to the whole fleet, a broker of their own, and the figures read off processes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/child_process.h"
#include "fleet/mosquitto_client.h"
#include "tests/free_port.h"

namespace fleet_bench {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline constexpr char kCutterGuid[] = "9FB14D87-6D7E-482C-A5C6-2C82EB087F28";    // "Cutter Error"
inline constexpr char kFullDiskGuid[] = "AE2BEFA1-08A8-4E38-8073-DDCCB6F0A6A7";  // OK, Reactivate
inline constexpr int kErrors = 24;

inline double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

inline double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t at = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

// VmRSS of a process in bytes; 0 when it is gone.
inline double ResidentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) * 1024;
    }
    return 0;
}

// A child with its output thrown away (base/child_process.h), killed with the benchmark if
// that dies first.
class Child {
  public:
    Child(const std::vector<std::string>& arguments, bool withInput) {
        ChildProcess::Settings settings;
        settings.input = withInput ? ChildProcess::Stream::Pipe : ChildProcess::Stream::Null;
        settings.output = ChildProcess::Stream::Null;
        settings.errors = ChildProcess::Stream::Null;
        Result<std::unique_ptr<ChildProcess>> started = ChildProcess::Start(arguments, settings);
        if (started) {
            child_ = std::move(started).Value();
        } else {
            std::fprintf(stderr, "%s\n", started.Problem().c_str());
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Stop(); }

    pid_t Pid() const { return child_ ? child_->Pid() : -1; }
    void Write(const std::string& text) {
        if (child_ && !child_->WriteInput(text)) std::perror("write");
    }
    void Signal(int signal) {
        if (child_) child_->Signal(signal);
    }
    // SIGTERM, then SIGKILL after a grace time.
    void Stop() {
        if (child_) child_->Stop(SIGTERM, 2s);
        child_.reset();
    }

  private:
    std::unique_ptr<ChildProcess> child_;
};

// The benchmark's own subscriber to the whole fleet: the newest state word of every topic, when
// it came, and which topics came since a mark.
class Watcher {
  public:
    explicit Watcher(int port) {
        MosquittoClient::Handlers handlers;
        handlers.connected = [this](const MosquittoClient::Attempt&) {
            static_cast<void>(client_->Subscribe("printers/#"));
            static_cast<void>(client_->Subscribe("bench/echo"));
        };
        handlers.message = [this](const MosquittoClient::Message& message) {
            Take(message.topic, message.payload);
        };
        client_ = std::make_unique<MosquittoClient>("fleet-bench-watcher", handlers);
        static_cast<void>(client_->Connect({HostPort{"127.0.0.1", static_cast<uint16_t>(port)}},
                                           MqttProtocol::V5));
    }
    ~Watcher() { client_->Disconnect(); }

    void Publish(const std::string& topic, const std::string& payload) {
        static_cast<void>(client_->Publish(topic, payload, false));
    }
    // Waits until holds() is true under the lock; false after limit.
    bool Wait(const std::function<bool()>& holds, Clock::duration limit) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, limit, holds);
    }
    // Read outside Wait.
    std::pair<std::string, Clock::time_point> Latest(const std::string& topic) {
        std::lock_guard<std::mutex> hold(lock_);
        return latest_[topic];
    }
    // Inside Wait: whether the topic's newest word, come after since, is word.
    bool Holds(const std::string& topic, Clock::time_point since, const std::string& word) const {
        const auto found = latest_.find(topic);
        return found != latest_.end() && found->second.second >= since &&
               found->second.first == word;
    }
    // Read inside Wait, which holds the lock: how many messages came, the last one when.
    size_t Messages() const { return messages_; }
    Clock::time_point Last() const { return last_; }
    size_t Online() const { return online_.size(); }
    size_t Records() const { return records_.size(); }

  private:
    void Take(const std::string& topic, const std::string& payload) {
        const auto now = Clock::now();
        std::string word = payload;
        const size_t state = payload.find("\"state\": \"");
        if (state != std::string::npos) {
            const size_t start = state + 10;
            word = payload.substr(start, payload.find('"', start) - start);
        }
        std::lock_guard<std::mutex> hold(lock_);
        latest_[topic] = {word, now};
        if (topic.size() > 7 && topic.compare(topic.size() - 7, 7, "/status") == 0) {
            if (payload == "online") {
                online_.insert(topic);
            } else {
                online_.erase(topic);
            }
        } else if (topic.find("/errors/") != std::string::npos) {
            records_.insert(topic);
        }
        ++messages_;
        last_ = now;
        changed_.notify_all();
    }

    std::unique_ptr<MosquittoClient> client_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::map<std::string, std::pair<std::string, Clock::time_point>> latest_;
    std::set<std::string> online_;
    std::set<std::string> records_;
    size_t messages_ = 0;
    Clock::time_point last_ = Clock::now();
};

// A broker configuration of the benchmark's own, with the settings docs/fleet.md advises; its
// path, under /tmp, named after name and this process.
inline std::string WriteBrokerConfig(const std::string& name, int port) {
    const std::string config = "/tmp/" + name + "-" + std::to_string(::getpid()) + ".conf";
    std::ofstream out(config);
    out << "listener " << port << " 127.0.0.1\npersistence false\nallow_anonymous true\n"
        << "max_queued_messages 100000\nset_tcp_nodelay true\n";
    // Started as root it would become the user "mosquitto".
    if (const passwd* self = ::getpwuid(::getuid())) out << "user " << self->pw_name << "\n";
    return config;
}

inline std::unique_ptr<Child> StartBroker(const std::string& config) {
    auto broker =
        std::make_unique<Child>(std::vector<std::string>{VOREL_MOSQUITTO, "-c", config}, false);
    std::this_thread::sleep_for(300ms);
    return broker;
}

}  // namespace fleet_bench
