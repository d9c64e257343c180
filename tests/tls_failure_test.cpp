// What the host's MQTT bridge says when TLS to its broker fails, against real mosquitto TLS
// listeners with certificates the openssl program makes for the test: each failure is named by
// what happened, on one line, once however often the host tries again, and none of the client
// library's own lines gets through.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fleet/mqtt_bridge.h"
#include "tests/child_process.h"
#include "tests/free_port.h"
#include "tests/mosquitto_broker.h"
#include "tests/text_occurrences.h"
#include "tests/wait_until.h"

namespace {

using namespace std::chrono_literals;

// Generous: under emulation the bridge runs in qemu.
constexpr auto kLimit = 60s;
// Attempts each failure must have come through before the lines are read: the first says it,
// the next two must not.
constexpr int kAttempts = 3;

// Two authorities, and servers signed by them: NAME.pem and NAME.key.
const char kCertificates[] = R"(set -e; cd "$1"; o="$2"
key="-newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes"
authority() { "$o" req -x509 $key -days 2 -subj "/CN=$1" -keyout "$1.key" -out "$1.pem"; }
# server NAME COMMON-NAME AUTHORITY DAYS [SUBJECT-ALT-NAMES]
server() {
    "$o" req $key -subj "/CN=$2" -keyout "$1.key" -out "$1.csr"
    names=""
    if [ -n "${5:-}" ]; then echo "subjectAltName=$5" > "$1.cnf"; names="-extfile $1.cnf"; fi
    "$o" x509 -req -in "$1.csr" -CA "$3.pem" -CAkey "$3.key" -CAcreateserial -days "$4" \
        $names -out "$1.pem"
}
authority plant-ca
authority other-ca
server named broker.plant.example plant-ca 2 DNS:broker.plant.example
server common-name broker.plant.example plant-ca 2
server expired 127.0.0.1 plant-ca -1 IP:127.0.0.1
server stranger 127.0.0.1 other-ca 2 IP:127.0.0.1
server good 127.0.0.1 plant-ca 2 IP:127.0.0.1
)";

// What a bridge logged, from its threads.
class LogLines {
  public:
    Log Sink() {
        return [this](Severity, const std::string& line) {
            std::lock_guard<std::mutex> hold(lock_);
            lines_.push_back(line);
        };
    }
    std::vector<std::string> Lines() const {
        std::lock_guard<std::mutex> hold(lock_);
        return lines_;
    }
    bool Has(const std::string& part) const {
        for (const std::string& line : Lines()) {
            if (line.find(part) != std::string::npos) return true;
        }
        return false;
    }

  private:
    mutable std::mutex lock_;
    std::vector<std::string> lines_;
};

class TlsFailureTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/tls_failure_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        TestProcess openssl({"/bin/sh", "-c", kCertificates, "sh", folder_, VOREL_OPENSSL}, false);
        ASSERT_TRUE(openssl.WaitExit(kLimit));
        ASSERT_EQ(openssl.ExitCode(), 0) << openssl.Describe();
    }

    void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + folder_ + "'").c_str()), 0); }

    std::string folder_;
};

TEST_F(TlsFailureTest, EachFailureIsNamedOnceInWordsWithoutTheLibrarysLines) {
    struct Case {
        const char* what;
        const char* server;     // its certificate
        const char* authority;  // that signed it, which the broker hands out in its chain
        std::string host;       // where the host connects
        std::string caFile;     // --mqtt-cafile, or none: a plain connection
        // The one line's words, in order of appearance; empty for a case that connects.
        std::vector<std::string> words;
        // Connections the broker sees per attempt: a plain attempt is followed by a TLS hello.
        int connectionsPerAttempt;
    };
    const std::string plantCa = folder_ + "/plant-ca.pem";
    const std::vector<Case> cases = {
        {"a certificate for a name, reached by address",
         "named",
         "plant-ca",
         "127.0.0.1",
         plantCa,
         {"with MQTT 5: TLS failure (the broker's certificate: IP address mismatch: it names "
          "DNS:broker.plant.example, not 127.0.0.1); give --mqtt a name the certificate holds; "
          "retrying"},
         1},
        {"a certificate for a name, reached by another name",
         "named",
         "plant-ca",
         "localhost",
         plantCa,
         {"with MQTT 5: TLS failure (the broker's certificate: hostname mismatch: it names "
          "DNS:broker.plant.example, not localhost); give --mqtt a name the certificate holds; "
          "retrying"},
         1},
        {"a certificate with a common name only, reached by address",
         "common-name",
         "plant-ca",
         "127.0.0.1",
         plantCa,
         {"TLS failure (the broker's certificate: IP address mismatch: it names "
          "CN=broker.plant.example, not 127.0.0.1); give --mqtt a name"},
         1},
        {"an expired certificate",
         "expired",
         "plant-ca",
         "127.0.0.1",
         plantCa,
         {"with MQTT 5: TLS failure (the broker's certificate: certificate has expired: valid "
          "until 20",
          " UTC); check the certificate's dates and this machine's clock; retrying"},
         1},
        {"a certificate from an authority --mqtt-cafile does not hold",
         "stranger",
         "other-ca",
         "127.0.0.1",
         plantCa,
         {"with MQTT 5: TLS failure (the broker's certificate: self-signed certificate in "
          "certificate chain); check --mqtt-cafile and the broker's certificate; retrying"},
         1},
        {"a plain connection to a TLS port",
         "good",
         "plant-ca",
         "127.0.0.1",
         "",
         {"with MQTT 5: the broker expects TLS; give --mqtt-cafile; retrying"},
         2},
        {"a certificate for the address, from the authority given",
         "good",
         "plant-ca",
         "127.0.0.1",
         plantCa,
         {},
         0},
    };

    // Every case at once, each with a broker of its own, whose log counts its connections.
    struct Running {
        std::unique_ptr<MosquittoBroker> broker;
        LogLines log;
        std::unique_ptr<MqttBridge> bridge;
    };
    std::vector<std::unique_ptr<Running>> running;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const int port = FreePort();
        ASSERT_NE(port, 0);
        auto run = std::make_unique<Running>();
        const std::string files = folder_ + "/";
        run->broker = std::make_unique<MosquittoBroker>(
            folder_, "broker-" + std::to_string(i),
            "listener " + std::to_string(port) + " 127.0.0.1\ncafile " + files + c.authority +
                ".pem\ncertfile " + files + c.server + ".pem\nkeyfile " + files + c.server + ".key",
            kLimit);
        ASSERT_TRUE(run->broker->Started()) << c.what << ": " << run->broker->Describe();
        MqttBridge::Settings settings;
        settings.brokers = {HostPort{c.host, static_cast<uint16_t>(port)}};
        settings.printerId = "line-" + std::to_string(i);
        settings.caFile = c.caFile;
        run->bridge = std::make_unique<MqttBridge>(
            settings, [] { return RaisedErrors{}; },
            [](std::shared_ptr<const ErrorDescription>, const std::string&, const AnswerOrigin&,
               std::function<void(const Status&)> done) { done(Fail("no printer")); },
            run->log.Sink());
        ASSERT_TRUE(run->bridge->Start()) << c.what;
        running.push_back(std::move(run));
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        Running& run = *running[i];
        if (c.words.empty()) {
            EXPECT_TRUE(
                WaitUntil([&] { return run.log.Has("mqtt: connected to the broker"); }, kLimit))
                << c.what;
            continue;
        }
        const auto connections = [&] {
            const std::string log = run.broker->Log();
            return Occurrences(log, "New connection from") +
                   Occurrences(log, "Client connection from");
        };
        EXPECT_TRUE(
            WaitUntil([&] { return connections() >= kAttempts * c.connectionsPerAttempt; }, kLimit))
            << c.what << ": " << run.broker->Describe();
    }
    for (auto& run : running) run->bridge->Stop();

    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const std::vector<std::string> lines = running[i]->log.Lines();
        std::string all;
        for (const std::string& line : lines) all += line + "\n";
        if (c.words.empty()) {
            EXPECT_EQ(all.find("cannot connect"), std::string::npos) << all;
        } else {
            // Said once: every attempt after the first within the minute is held back.
            int said = 0;
            for (const std::string& line : lines) {
                if (line.find(c.words.front()) == std::string::npos) continue;
                ++said;
                std::printf("%s:\n  %s\n", c.what, line.c_str());
                size_t at = 0;
                for (const std::string& part : c.words) {
                    at = line.find(part, at);
                    EXPECT_NE(at, std::string::npos) << part << " in " << line;
                    if (at == std::string::npos) break;
                }
            }
            EXPECT_EQ(said, 1) << all;
        }
        // Neither the library's own lines nor the words they stood for.
        for (const char* raw :
             {"Error:", "OpenSSL", "host name verification failed",
              "unspecified certificate verification error", "trying MQTT 3.1.1"}) {
            EXPECT_EQ(all.find(raw), std::string::npos) << raw << " in\n" << all;
        }
    }
}

}  // namespace
