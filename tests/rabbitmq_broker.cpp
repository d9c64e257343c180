#include "tests/rabbitmq_broker.h"

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

#include "tests/free_port.h"

namespace {

using namespace std::chrono_literals;

// Printed once every plugin, and so the MQTT listener, has started.
const char kReadyLine[] = "Starting broker... completed with";

std::string RandomCookie() {
    std::random_device source;
    std::uniform_int_distribution<int> letter('A', 'Z');
    std::string cookie;
    for (int i = 0; i < 20; ++i) cookie += static_cast<char>(letter(source));
    return cookie;
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

// Ended: no such process, or one that ended and waits to be reaped by whoever adopted it.
bool Gone(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'Z';
}

// The live processes that carry node's name in their environment: the VM and every helper it
// started (erl_child_setup and the port programs it runs), which the VM's end should end too.
std::vector<pid_t> ProcessesOf(const std::string& node) {
    const std::string mark = std::string("RABBITMQ_NODENAME=") + node + '\0';
    std::vector<pid_t> found;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return found;
    while (const dirent* entry = ::readdir(proc)) {
        const pid_t pid = ::atoi(entry->d_name);
        if (pid <= 0) continue;
        std::ifstream environment("/proc/" + std::to_string(pid) + "/environ");
        const std::string text = '\0' + std::string((std::istreambuf_iterator<char>(environment)),
                                                    std::istreambuf_iterator<char>());
        if (text.find('\0' + mark) != std::string::npos && !Gone(pid)) found.push_back(pid);
    }
    ::closedir(proc);
    return found;
}

}  // namespace

// Erlang's port mapper on a free port, shared by the nodes of one cluster: nodes find each
// other through it, and a port of their own keeps them from the machine's nodes. Started here
// rather than by the first node, which would leave it running as a daemon.
class RabbitMqBroker::PortMapper {
  public:
    PortMapper() : port_(FreePort()), cookie_(RandomCookie()) {}

    int Port() const { return port_; }
    const std::string& Cookie() const { return cookie_; }

    bool Run() {
        if (process_ && process_->Running()) return true;
        // -d: it says when it listens.
        process_ = std::make_unique<TestProcess>(
            std::vector<std::string>{VOREL_EPMD, "-d", "-port", std::to_string(port_), "-address",
                                     "127.0.0.1"},
            false);
        return process_->WaitForOutput("epmd running", 10s, true);
    }

    void End() {
        if (!process_) return;
        process_->Signal(SIGTERM);
        process_->WaitExit(10s);
        process_.reset();
    }

    std::string Describe() const { return process_ ? process_->Describe() : "epmd not running"; }

  private:
    int port_;
    std::string cookie_;
    std::unique_ptr<TestProcess> process_;
};

RabbitMqBroker::RabbitMqBroker(const RabbitMqBroker* beside)
    : portMapper_(beside ? beside->portMapper_ : std::make_shared<PortMapper>()),
      mqttPort_(FreePort()),
      amqpPort_(FreePort()),
      distributionPort_(FreePort()) {
    static int made = 0;
    nodeName_ =
        "vorel-test-" + std::to_string(::getpid()) + "-" + std::to_string(++made) + "@localhost";
    char pattern[] = "/tmp/rabbitmq_broker_XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;  // Start fails and says so
    folder_ = pattern;
    const std::string cookie = folder_ + "/.erlang.cookie";
    WriteFile(cookie, portMapper_->Cookie());
    ::chmod(cookie.c_str(), 0400);  // Erlang refuses a cookie others may read
    WriteFile(folder_ + "/enabled_plugins", "[rabbitmq_mqtt].\n");
    // guest may log in from the loopback address only, which is all a test uses.
    WriteFile(folder_ + "/rabbitmq.conf",
              "listeners.tcp.default = 127.0.0.1:" + std::to_string(amqpPort_) +
                  "\nmqtt.listeners.tcp.default = 127.0.0.1:" + std::to_string(mqttPort_) +
                  "\nmqtt.allow_anonymous = true\nmqtt.default_user = guest\n"
                  "mqtt.default_pass = guest\n");
}

RabbitMqBroker::~RabbitMqBroker() {
    Stop();
    if (!folder_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
}

std::vector<std::string> RabbitMqBroker::Environment() const {
    const char* path = ::getenv("PATH");
    // A clean environment: nothing of the caller's RabbitMQ or Erlang settings leaks in. The
    // command-line tools want a UTF-8 locale. Files named here that do not exist (the env and
    // advanced config files) keep the machine's /etc/rabbitmq out.
    return {"/usr/bin/env",
            "-i",
            std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
            "LC_ALL=C.UTF-8",
            "HOME=" + folder_,
            "RABBITMQ_NODENAME=" + nodeName_,
            "RABBITMQ_MNESIA_BASE=" + folder_ + "/data",
            "RABBITMQ_LOG_BASE=" + folder_ + "/log",
            "RABBITMQ_CONFIG_FILE=" + folder_ + "/rabbitmq.conf",
            "RABBITMQ_ADVANCED_CONFIG_FILE=" + folder_ + "/advanced.config",
            "RABBITMQ_CONF_ENV_FILE=" + folder_ + "/rabbitmq-env.conf",
            "RABBITMQ_ENABLED_PLUGINS_FILE=" + folder_ + "/enabled_plugins",
            "RABBITMQ_NODE_PORT=" + std::to_string(amqpPort_),
            "RABBITMQ_DIST_PORT=" + std::to_string(distributionPort_),
            "ERL_EPMD_PORT=" + std::to_string(portMapper_->Port()),
            "ERL_EPMD_ADDRESS=127.0.0.1"};
}

bool RabbitMqBroker::Start(std::chrono::milliseconds limit) {
    return Launch() && AwaitReady(limit);
}

bool RabbitMqBroker::Launch() {
    if (Running()) return true;
    lastControl_.clear();
    if (folder_.empty() || mqttPort_ == 0 || amqpPort_ == 0 || distributionPort_ == 0 ||
        portMapper_->Port() == 0 || !portMapper_->Run()) {
        lastControl_ = "no folder, free port or port mapper: " + portMapper_->Describe();
        node_.reset();
        return false;
    }
    std::vector<std::string> arguments = Environment();
    // The script then runs the Erlang VM in its place, so that the process the test holds is
    // the node itself: its signals reach the node and its end is the node's end. -noinput keeps
    // the Erlang shell off standard input.
    arguments.insert(arguments.end(),
                     {"RABBITMQ_ALLOW_INPUT=true", "RABBITMQ_SERVER_START_ARGS=-noinput",
                      "RABBITMQ_SERVER_ADDITIONAL_ERL_ARGS=-kernel inet_dist_use_interface "
                      "{127,0,0,1}",
                      VOREL_RABBITMQ_SERVER});
    node_ = std::make_unique<TestProcess>(arguments, false);
    return node_->Started();
}

bool RabbitMqBroker::AwaitReady(std::chrono::milliseconds limit) {
    if (!node_) return false;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!node_->WaitForOutput(kReadyLine, 200ms)) {
        if (!node_->Running() || std::chrono::steady_clock::now() >= deadline) return false;
    }
    return true;
}

bool RabbitMqBroker::Running() {
    return node_ && node_->Running();
}

bool RabbitMqBroker::Stop() {
    if (!Running()) return true;
    node_->Signal(SIGTERM);
    if (!node_->WaitExit(60s)) {
        Kill();
        return false;
    }
    return AwaitEnd() && node_->ExitCode() == 0;
}

bool RabbitMqBroker::Kill() {
    if (!node_) return true;
    node_->Signal(SIGKILL);
    node_->WaitExit(10s);
    return AwaitEnd();
}

bool RabbitMqBroker::AwaitEnd() {
    // The VM's helpers see it go and end by themselves; those that do not are ended here.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::vector<pid_t> left = ProcessesOf(nodeName_);
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
        left = ProcessesOf(nodeName_);
    }
    for (const pid_t pid : left) ::kill(pid, SIGKILL);
    // The last node of its cluster takes the port mapper with it.
    if (portMapper_.use_count() == 1) portMapper_->End();
    return left.empty();
}

bool RabbitMqBroker::Control(const std::vector<std::string>& arguments, std::string* output) {
    std::vector<std::string> command = Environment();
    // The tool is a distributed Erlang node too: a free port of its own, on loopback.
    const std::string port = std::to_string(FreePort());
    command.insert(command.end(),
                   {"RABBITMQ_CTL_DIST_PORT_MIN=" + port, "RABBITMQ_CTL_DIST_PORT_MAX=" + port,
                    "RABBITMQ_CTL_ERL_ARGS=-kernel inet_dist_use_interface "
                    "{127,0,0,1}",
                    VOREL_RABBITMQCTL});
    command.insert(command.end(), arguments.begin(), arguments.end());
    TestProcess control(command, false);
    const bool ended = control.WaitExit(60s);
    lastControl_ = control.Describe();
    if (output) *output = control.Output();
    return ended && control.ExitCode() == 0;
}

bool RabbitMqBroker::AddUser(const std::string& user, const std::string& password) {
    return Control({"add_user", user, password}) &&
           Control({"set_permissions", "-p", "/", user, ".*", ".*", ".*"});
}

bool RabbitMqBroker::Join(const RabbitMqBroker& other) {
    return Control({"stop_app"}) && Control({"join_cluster", other.NodeName()}) &&
           Control({"start_app"});
}

std::string RabbitMqBroker::Describe() const {
    std::ifstream log(folder_ + "/log/" + nodeName_ + ".log");
    std::string logText((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    const size_t kept = 6000;
    if (logText.size() > kept) logText = "[...]" + logText.substr(logText.size() - kept);
    return "RabbitMQ node " + nodeName_ + " (MQTT port " + std::to_string(mqttPort_) + ", folder " +
           folder_ + ")\n" + (node_ ? node_->Describe() : "not started") +
           "\n--- last rabbitmqctl ---\n" + lastControl_ + "\n--- end of its log ---\n" + logText;
}
