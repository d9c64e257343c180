// The fleet side as a plant runs it: N printers, each a printer-simulator process with its own
// vorel-host --watch --mqtt, against one real Mosquitto on loopback, watched by one subscriber
// of our own. For each N it measures the time until the whole fleet is online with every record,
// printer change -> record and answer -> record latencies (p50, p95) beside the broker's own
// round trip as the anchor, the time until every record is current again after a broker
// restart, host and broker memory, and the broker's message rate during the resync. Every
// process it starts ends with it.
//
//   build/bench/fleet_bench                                   N = 1, 10, 100, 500
//   build/bench/fleet_bench --benchmark_filter=Fleet/100      one N
//   FLEET_BENCH_AWAY_S=60 build/bench/fleet_bench ...         a longer broker outage (default 1)
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fleet/mosquitto_client.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const char kCutterGuid[] = "9FB14D87-6D7E-482C-A5C6-2C82EB087F28";    // "Cutter Error"
const char kFullDiskGuid[] = "AE2BEFA1-08A8-4E38-8073-DDCCB6F0A6A7";  // takes OK, Reactivate
constexpr int kErrors = 24;
constexpr int kSamples = 200;
constexpr auto kPhaseLimit = 300s;

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const size_t at = static_cast<size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(at, values.size() - 1)];
}

int FreePort() {
    const int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        port = ntohs(address.sin_port);
    }
    ::close(probe);
    return port;
}

// VmRSS of a process in bytes; 0 when it is gone.
double ResidentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::stod(line.substr(6)) * 1024;
    }
    return 0;
}

// A child with its output thrown away, killed with the benchmark if that dies first.
class Child {
  public:
    Child(const std::vector<std::string>& arguments, bool withInput) {
        int pipeFds[2] = {-1, -1};
        if (withInput && ::pipe2(pipeFds, O_CLOEXEC) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(withInput ? pipeFds[0] : null, STDIN_FILENO);
            ::dup2(null, STDOUT_FILENO);
            ::dup2(null, STDERR_FILENO);
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            std::vector<char*> argv;
            for (const std::string& argument : arguments) {
                argv.push_back(const_cast<char*>(argument.c_str()));
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        if (withInput) {
            ::close(pipeFds[0]);
            input_ = pipeFds[1];
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { Stop(); }

    pid_t Pid() const { return pid_; }
    void Write(const std::string& text) {
        if (input_ >= 0 && ::write(input_, text.data(), text.size()) < 0) std::perror("write");
    }
    void Signal(int signal) {
        if (pid_ > 0) ::kill(pid_, signal);
    }
    // SIGTERM, then SIGKILL after a grace time.
    void Stop() {
        if (pid_ <= 0) return;
        if (input_ >= 0) ::close(input_);
        input_ = -1;
        ::kill(pid_, SIGTERM);
        for (int i = 0; i < 100; ++i) {
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(20ms);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int input_ = -1;
};

// The benchmark's own subscriber to the whole fleet: the newest state word of every topic, when
// it came, and which topics came since a mark.
class Watcher {
  public:
    explicit Watcher(int port) {
        MosquittoClient::Handlers handlers;
        handlers.connected = [this](int code) {
            std::string problem;
            if (code == 0) client_->Subscribe("printers/#", &problem);
            if (code == 0) client_->Subscribe("bench/echo", &problem);
        };
        handlers.message = [this](const std::string& topic, const std::string& payload, bool) {
            Take(topic, payload);
        };
        client_ = std::make_unique<MosquittoClient>("fleet-bench-watcher", handlers);
        std::string problem;
        client_->Connect("127.0.0.1", static_cast<uint16_t>(port), &problem);
    }
    ~Watcher() { client_->Disconnect(); }

    void Publish(const std::string& topic, const std::string& payload) {
        std::string problem;
        client_->Publish(topic, payload, false, &problem);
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

std::unique_ptr<Child> StartBroker(const std::string& config) {
    auto broker =
        std::make_unique<Child>(std::vector<std::string>{VOREL_MOSQUITTO, "-c", config}, false);
    std::this_thread::sleep_for(300ms);
    return broker;
}

void Fleet(benchmark::State& state) {
    const int printers = static_cast<int>(state.range(0));
    const char* awayText = ::getenv("FLEET_BENCH_AWAY_S");
    const int awaySeconds = awayText != nullptr ? std::max(0, std::atoi(awayText)) : 1;
    // Two descriptors per host at the broker, and the benchmark's own pipes.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    const int port = FreePort();
    const std::string config = "/tmp/fleet-bench-" + std::to_string(::getpid()) + ".conf";
    {
        std::ofstream out(config);
        out << "listener " << port << " 127.0.0.1\npersistence false\nallow_anonymous true\n"
            << "max_queued_messages 100000\nset_tcp_nodelay true\n";
        if (const passwd* self = ::getpwuid(::getuid())) out << "user " << self->pw_name << "\n";
    }

    for (auto _ : state) {
        std::unique_ptr<Child> broker = StartBroker(config);
        auto watcher = std::make_unique<Watcher>(port);
        std::vector<std::unique_ptr<Child>> simulators;
        std::vector<std::unique_ptr<Child>> hosts;
        const std::string mqtt = "127.0.0.1:" + std::to_string(port);

        // Online: from the first host started until every status and record came.
        const auto start = Clock::now();
        for (int i = 0; i < printers; ++i) {
            const std::string socket =
                "@fleet-bench-" + std::to_string(::getpid()) + "-" + std::to_string(i);
            simulators.push_back(std::make_unique<Child>(
                std::vector<std::string>{VOREL_SIMULATOR, "--socket", socket}, true));
            hosts.push_back(std::make_unique<Child>(
                std::vector<std::string>{VOREL_HOST, "--watch", "--socket", socket, "--plugin",
                                         VOREL_PLUGIN, "--mqtt", mqtt, "--printer-id",
                                         "p" + std::to_string(i)},
                false));
        }
        const size_t expected = static_cast<size_t>(printers) * kErrors;
        const bool online = watcher->Wait(
            [&] {
                return watcher->Online() == static_cast<size_t>(printers) &&
                       watcher->Records() == expected;
            },
            kPhaseLimit);
        const double onlineSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!online) {
            state.SkipWithError("the fleet did not come online");
            break;
        }

        std::mt19937 random(42);
        std::uniform_int_distribution<int> pick(0, printers - 1);
        std::vector<double> changes;
        std::vector<double> answers;
        std::vector<double> echoes;
        std::vector<bool> cutter(static_cast<size_t>(printers), false);
        std::vector<bool> answered(static_cast<size_t>(printers), false);
        for (int sample = 0; sample < kSamples; ++sample) {
            const int i = pick(random);
            const std::string base = "printers/p" + std::to_string(i) + "/errors/";

            // The broker's own round trip: the floor under both paths.
            const std::string echo = std::to_string(sample);
            auto sent = Clock::now();
            watcher->Publish("bench/echo", echo);
            if (watcher->Wait([&] { return watcher->Holds("bench/echo", sent, echo); }, 10s)) {
                echoes.push_back(Milliseconds(watcher->Latest("bench/echo").second - sent));
            }

            // Printer change -> record.
            cutter[static_cast<size_t>(i)] = !cutter[static_cast<size_t>(i)];
            const bool raised = cutter[static_cast<size_t>(i)];
            const std::string cutterTopic = base + kCutterGuid;
            sent = Clock::now();
            simulators[static_cast<size_t>(i)]->Write(std::string("set \"Cutter Error\" ") +
                                                      (raised ? "True" : "False") + "\n");
            const char* word = raised ? "Active" : "Inactive";
            if (watcher->Wait([&] { return watcher->Holds(cutterTopic, sent, word); }, 10s)) {
                changes.push_back(Milliseconds(watcher->Latest(cutterTopic).second - sent));
            }

            // Answer -> record: OK puts the error into its answered state, Reactivate takes it
            // back to Inactive; either is one record.
            answered[static_cast<size_t>(i)] = !answered[static_cast<size_t>(i)];
            const bool ok = answered[static_cast<size_t>(i)];
            const std::string diskTopic = base + kFullDiskGuid;
            sent = Clock::now();
            watcher->Publish(diskTopic + "/answer", ok ? "OK" : "Reactivate");
            const char* answerWord = ok ? "OK" : "Inactive";
            if (watcher->Wait([&] { return watcher->Holds(diskTopic, sent, answerWord); }, 10s)) {
                answers.push_back(Milliseconds(watcher->Latest(diskTopic).second - sent));
            }
        }

        double hostBytes = 0;
        for (const auto& host : hosts) hostBytes += ResidentBytes(host->Pid());
        const double brokerBytes = ResidentBytes(broker->Pid());

        // Broker restart: away for a while, back without any retained message; every record
        // must come again from the hosts. A fresh subscriber sees it, so that its own backoff
        // does not count.
        watcher.reset();
        broker->Signal(SIGKILL);
        broker.reset();
        std::this_thread::sleep_for(std::chrono::seconds(awaySeconds));
        broker = StartBroker(config);
        const auto restarted = Clock::now();
        Watcher resync(port);
        const bool current = resync.Wait(
            [&] {
                return resync.Online() == static_cast<size_t>(printers) &&
                       resync.Records() == expected;
            },
            kPhaseLimit);
        double resyncSeconds = 0;
        double messagesPerSecond = 0;
        resync.Wait(
            [&] {
                resyncSeconds = std::chrono::duration<double>(resync.Last() - restarted).count();
                messagesPerSecond =
                    static_cast<double>(resync.Messages()) / std::max(resyncSeconds, 1e-3);
                return true;
            },
            0s);
        if (!current) state.SkipWithError("the records did not all come back after the restart");

        state.SetIterationTime(onlineSeconds);
        state.counters["online_s"] = onlineSeconds;
        state.counters["change_p50_ms"] = Percentile(changes, 0.5);
        state.counters["change_p95_ms"] = Percentile(changes, 0.95);
        state.counters["answer_p50_ms"] = Percentile(answers, 0.5);
        state.counters["answer_p95_ms"] = Percentile(answers, 0.95);
        state.counters["broker_rtt_p50_ms"] = Percentile(echoes, 0.5);
        state.counters["broker_rtt_p95_ms"] = Percentile(echoes, 0.95);
        state.counters["resync_s"] = resyncSeconds;
        state.counters["away_s"] = awaySeconds;
        state.counters["resync_msgs_per_s"] = messagesPerSecond;
        state.counters["host_rss_mb"] = hostBytes / printers / (1024 * 1024);
        state.counters["broker_rss_mb"] = brokerBytes / (1024 * 1024);
        state.counters["samples"] = static_cast<double>(std::min(changes.size(), answers.size()));

        hosts.clear();
        simulators.clear();
        broker.reset();
    }
    ::unlink(config.c_str());
}

BENCHMARK(Fleet)->Arg(1)->Arg(10)->Arg(100)->Arg(500)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kSecond);

}  // namespace
