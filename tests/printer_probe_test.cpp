// The host's liveness probe against printers that do not answer it as they should: the probe's
// request is never answered, answered late (after the printer pushed a change meanwhile), or
// answered with another property. Whatever becomes of the request, every change the printer pushes
// of the very property asked for is applied, and a printer that keeps pushing is never
// unresponsive: first for the client and the probe alone, then in a whole session, where the change
// raises its error.
#include "session/printer_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "picl/json_picl.h"
#include "picl/picl_messages.h"
#include "picl/picl_protocol.h"
#include "picl/picl_server_agent.h"
#include "picl/picl_vocabulary.h"
#include "picl/rendezvous.h"
#include "properties/bool_property.h"
#include "tests/picl_relay.h"
#include "tests/picl_test_server.h"
#include "tests/session_harness.h"
#include "tests/wait_until.h"

namespace {

using namespace std::chrono_literals;

// What a printer does with the probe's request: Late answers it once the change the printer
// pushed meanwhile has been seen, long after the probe stopped waiting for it.
enum class ProbeAnswer { Never, Late, WithAnotherProperty };

const char* Name(ProbeAnswer answer) {
    switch (answer) {
        case ProbeAnswer::Never:
            return "Never";
        case ProbeAnswer::Late:
            return "Late";
        case ProbeAnswer::WithAnotherProperty:
            return "WithAnotherProperty";
    }
    return "Unknown";
}

void PrintTo(ProbeAnswer answer, std::ostream* out) {
    *out << Name(answer);
}

std::string AnswerName(const ::testing::TestParamInfo<ProbeAnswer>& info) {
    return Name(info.param);
}

const std::string kPrinter = "B80EB2EA-4F49-423A-875C-8ACB1ACB9734";
const std::string kGroup = "6883533A-B81A-40AD-8F1A-722A99A3AB41";
const std::string kDoorOpen = "33A0B25B-1660-4F29-9AF3-40B70CE291B2";
const std::string kLabelCount = "0408005B-049A-4D23-B206-FDF6B6CD598E";

// Short, so that the probe asks many times in a test; the answer time leaves a slow (sanitized)
// build room to push before an answer is overdue.
constexpr uint32_t kQuietMs = 100;
constexpr uint32_t kAnswerMs = 1000;

// A printer with a door and a label count. It answers the client's first subscription to the
// door as it should and pushes the door's changes; every later request (the probe's) it treats
// as its ProbeAnswer says, keeping those it answers late until the test says when.
class StubbornPrinter {
  public:
    explicit StubbornPrinter(ProbeAnswer answer) : answer_(answer) {}

    PICLTestServer::Handler Handler() {
        return [this](const JSONObject& message, PICLTestServer& server) {
            std::vector<ComponentPropertyResponse> answers;
            {
                std::lock_guard<std::mutex> hold(lock_);
                const size_t requests = ReadPropertySubscribeRequests(message).size();
                for (size_t i = 0; i < requests; ++i) {
                    if (!subscribed_) {
                        subscribed_ = true;
                        answers.push_back(Door());
                        continue;
                    }
                    ++probeRequests_;
                    if (answer_ == ProbeAnswer::Late) ++held_;
                    if (answer_ == ProbeAnswer::WithAnotherProperty) {
                        answers.push_back({kPrinter,
                                           {kGroup, "Print Operations", kLabelCount, "Label count",
                                            "12", PICLStatusSuccessful, "UInt32"}});
                    }
                }
            }
            changed_.notify_all();
            if (!answers.empty()) server.Send(MakePropertyGetResponses(answers));
        };
    }

    // Changes the door and pushes the change.
    void ChangeDoor(PICLTestServer& server, bool open) {
        ComponentPropertyResponse door;
        {
            std::lock_guard<std::mutex> hold(lock_);
            door_ = open;
            door = Door();
        }
        server.Send(MakePropertyGetResponses({door}));
    }

    // Answers the requests held back, with the door as it is now.
    void AnswerLate(PICLTestServer& server) {
        int held;
        ComponentPropertyResponse door;
        {
            std::lock_guard<std::mutex> hold(lock_);
            door = Door();
            held = held_;
            held_ = 0;
        }
        for (int i = 0; i < held; ++i) server.Send(MakePropertyGetResponses({door}));
    }

    bool WaitForProbeRequests(int count, std::chrono::milliseconds limit) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, limit, [&] { return probeRequests_ >= count; });
    }

  private:
    ComponentPropertyResponse Door() const {
        return {kPrinter,
                {kGroup, "Print Operations", kDoorOpen, "Door open", door_ ? "True" : "False",
                 PICLStatusSuccessful, "Bool"}};
    }

    const ProbeAnswer answer_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool subscribed_ = false;  // guarded by lock_
    bool door_ = false;        // guarded by lock_
    int probeRequests_ = 0;    // guarded by lock_
    int held_ = 0;             // guarded by lock_: requests to answer after the next change
};

class ProbeTest : public ::testing::TestWithParam<ProbeAnswer> {};

// Every round the printer pushes a change of the door right after the probe asked for the door,
// while the probe's request waits: each change is applied, and no verdict says unresponsive.
// Once the printer falls quiet, the probe tells a printer that answers it (any frame counts)
// from one that does not.
TEST_P(ProbeTest, EveryChangeOfTheProbedPropertyIsAppliedAndPushesKeepThePrinterAnswered) {
    const ProbeAnswer answer = GetParam();
    StubbornPrinter printer(answer);
    std::unique_ptr<SocketByteStream> clientEnd;
    std::unique_ptr<SocketByteStream> serverEnd;
    ASSERT_TRUE(SocketByteStream::CreatePair(&clientEnd, &serverEnd));
    PICLTestServer server(std::move(serverEnd), printer.Handler());
    PICLServerAgent agent;
    ASSERT_TRUE(agent.Attach(std::move(clientEnd)));
    auto door = std::dynamic_pointer_cast<BoolProperty>(
        Subscribe<BoolProperty>(agent, kPrinter, kGroup, kDoorOpen, 3000));
    ASSERT_NE(door, nullptr);

    std::mutex lock;
    std::vector<bool> verdicts;  // guarded by lock
    const auto said = [&](bool verdict) {
        std::lock_guard<std::mutex> hold(lock);
        return std::count(verdicts.begin(), verdicts.end(), verdict);
    };
    PrinterProbe probe(agent, {kPrinter}, kQuietMs, kAnswerMs, [&](bool answered) {
        std::lock_guard<std::mutex> hold(lock);
        verdicts.push_back(answered);
    });
    probe.Start();

    constexpr int kRounds = 4;
    bool open = false;
    for (int round = 1; round <= kRounds; ++round) {
        ASSERT_TRUE(printer.WaitForProbeRequests(round, 5s)) << "round " << round;
        open = !open;
        printer.ChangeDoor(server, open);
        ASSERT_TRUE(WaitUntil([&] { return door->GetValue() == open; }, 5s, 2ms))
            << "round " << round << ": the change was not applied";
        printer.AnswerLate(server);
    }
    EXPECT_EQ(said(false), 0) << "unresponsive while the printer pushed its changes";

    if (answer == ProbeAnswer::WithAnotherProperty) {
        ASSERT_TRUE(printer.WaitForProbeRequests(kRounds + 2, 10s));
        EXPECT_EQ(said(false), 0) << "a printer that answers was taken for hung";
    } else {
        EXPECT_TRUE(WaitUntil([&] { return said(false) > 0; }, 10s, 10ms))
            << "the probe took a printer that does not answer it for an answering one";
    }
    probe.Stop();
    agent.Disconnect();
    EXPECT_EQ(door->GetValue(), open);
    // The probe asks by subscribing again, the one request every printer must answer.
    for (const std::string& message : server.Received()) {
        EXPECT_EQ(message.rfind("{\"" + PICLPropertySubscribeRequests + "\"", 0), 0u) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(PrinterAnswers, ProbeTest,
                         ::testing::Values(ProbeAnswer::Never, ProbeAnswer::Late,
                                           ProbeAnswer::WithAnotherProperty),
                         AnswerName);

class SessionProbeTest : public ::testing::TestWithParam<ProbeAnswer> {};

// The shipped printer behind a relay that does with the probe's requests what the parameter
// says. The probe asks for "Substrate Out Error", the first property the host knows of the
// printer; the printer's change of it raises "Sensor media out", and the link stays connected.
TEST_P(SessionProbeTest, AChangeOfTheProbedPropertyRaisesItsError) {
    const ProbeAnswer answer = GetParam();
    // Declared before the harness: its relays and the host use them until it is gone.
    std::atomic<bool> armed{false};
    std::mutex lock;
    std::vector<PropertySubscribeRequest> asked;       // guarded by lock: the probe's requests
    std::chrono::steady_clock::time_point firstAsked;  // guarded by lock
    std::vector<JSONObject> held;                      // guarded by lock
    RecordingObserver observer;
    SessionHarness harness;
    const Result<size_t> probed = harness.Printer().Resolve("Substrate Out Error");
    const Result<size_t> other = harness.Printer().Resolve("Cutter Error");
    ASSERT_TRUE(probed && other);
    const SimulatedProperty& probedIdentity = harness.Printer().Identity(probed.Value());
    const SimulatedProperty& otherIdentity = harness.Printer().Identity(other.Value());

    harness.SetRequestFilter([&](const JSONObject& message) -> std::vector<JSONObject> {
        const std::vector<PropertySubscribeRequest> requests =
            ReadPropertySubscribeRequests(message);
        if (!armed.load() || requests.empty()) return {message};
        std::lock_guard<std::mutex> hold(lock);
        if (asked.empty()) firstAsked = std::chrono::steady_clock::now();
        asked.insert(asked.end(), requests.begin(), requests.end());
        switch (answer) {
            case ProbeAnswer::Never:
                return {};
            case ProbeAnswer::Late:
                held.push_back(message);
                return {};
            case ProbeAnswer::WithAnotherProperty: {
                JSONPICL instead;
                instead.AddPropertySubscribeRequest(PropertySubscribeRequest{
                    otherIdentity.componentGuid, otherIdentity.groupGuid, otherIdentity.guid});
                return {instead.root};
            }
        }
        return {message};
    });
    ASSERT_TRUE(harness.StartHost({"", "", {&observer}}));
    ASSERT_TRUE(harness.Settle());
    armed = true;

    ASSERT_TRUE(WaitUntil(
        [&] {
            std::lock_guard<std::mutex> hold(lock);
            return !asked.empty();
        },
        10s, 10ms))
        << harness.Timeline();
    {
        std::lock_guard<std::mutex> hold(lock);
        EXPECT_EQ(asked.front().Component, probedIdentity.componentGuid);
        EXPECT_EQ(asked.front().GroupGuid, probedIdentity.groupGuid);
        ASSERT_EQ(asked.front().PropertyGuid, probedIdentity.guid)
            << "the probe asks for another property: this test pushes the wrong one";
    }
    const auto mediaOut = [](const RaisedErrors& now) {
        for (const ErrorStanding& standing : now.errors) {
            if (standing.error->name == "Sensor media out") return standing.value == "Active";
        }
        return false;
    };
    ASSERT_TRUE(harness.SetAndSettle({{"Substrate Out Error", "True"}})) << harness.Timeline();
    EXPECT_TRUE(harness.Settle(mediaOut)) << harness.Timeline();
    if (answer == ProbeAnswer::Late) {
        {
            std::lock_guard<std::mutex> hold(lock);
            ASSERT_NE(harness.Relay(), nullptr);
            for (const JSONObject& message : held) harness.Relay()->SendToServer(message);
        }
        // The late answer, a value like the others, changes nothing.
        ASSERT_TRUE(harness.Settle()) << harness.Timeline();
        EXPECT_TRUE(harness.Settle(mediaOut)) << harness.Timeline();
    }
    // Past the time the first request's answer was due: the change ended its wait.
    std::chrono::steady_clock::time_point due;
    {
        std::lock_guard<std::mutex> hold(lock);
        due = firstAsked + std::chrono::milliseconds(HostOptions().replyTimeout) + 500ms;
    }
    std::this_thread::sleep_until(due);
    harness.Host()->SettleNews();
    for (const std::string& told : observer.What()) {
        EXPECT_NE(told, "link unresponsive") << harness.Timeline();
    }
}

INSTANTIATE_TEST_SUITE_P(PrinterAnswers, SessionProbeTest,
                         ::testing::Values(ProbeAnswer::Never, ProbeAnswer::Late,
                                           ProbeAnswer::WithAnotherProperty),
                         AnswerName);

}  // namespace
