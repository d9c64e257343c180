#include "picl/picl_server_agent.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "memory_byte_stream.h"
#include "picl/picl_messages.h"
#include "picl/rendezvous.h"
#include "picl/socket_byte_stream.h"
#include "picl_test_server.h"
#include "properties/bool_property.h"
#include "properties/string_property.h"
#include "properties/uint32_property.h"
#include "properties/uint64_property.h"
#include "tests/allocation_limit.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

const std::string kPrinter = "B80EB2EA-4F49-423A-875C-8ACB1ACB9734";
const std::string kGroup = "6883533A-B81A-40AD-8F1A-722A99A3AB41";
const std::string kDoorOpen = "33A0B25B-1660-4F29-9AF3-40B70CE291B2";
const std::string kLabelCount = "0408005B-049A-4D23-B206-FDF6B6CD598E";
const std::string kTotalLength = "FB9F3848-4871-49F8-8216-CA2D8CEE5E61";
const std::string kJobName = "9A1C7E55-2E1B-4B0F-9C8F-1D2E3F405162";
const std::string kMissing = "00000000-0000-0000-0000-000000000000";
// Every property asked of this component exists: answers to it serve as a barrier.
const std::string kSyncComponent = "Sync";

// A printer that knows a few properties, answers subscriptions, applies set requests and
// pushes every change to the clients that subscribed.
class FakePrinter {
  public:
    struct Known {
        std::string kind;
        std::string name;
        std::string value;
    };

    FakePrinter() {
        Add(kPrinter, kDoorOpen, "Bool", "Door open", "False");
        Add(kPrinter, kLabelCount, "UInt32", "Label count", "12");
        Add(kPrinter, kTotalLength, "UInt64", "Total length", "5000000000");
        Add(kPrinter, kJobName, "String", "Job name", "first \"job\"");
    }

    void Add(const std::string& component, const std::string& property, const std::string& kind,
             const std::string& name, const std::string& value) {
        std::lock_guard<std::mutex> hold(lock_);
        known_[component][property] = Known{kind, name, value};
    }

    PICLTestServer::Handler Handler() {
        return [this](const JSONObject& message, PICLTestServer& server) {
            if (!answering.load()) return;
            std::vector<ComponentPropertyResponse> answers;
            for (const PropertySubscribeRequest& request : ReadPropertySubscribeRequests(message)) {
                std::lock_guard<std::mutex> hold(lock_);
                answers.push_back({request.Component, Describe(request.Component, request.GroupGuid,
                                                               request.PropertyGuid)});
                if (answers.back().Response.Status == PICLStatusSuccessful) {
                    subscribed_.insert(request.Component + "/" + request.PropertyGuid);
                }
            }
            if (!answers.empty()) server.Send(MakePropertyGetResponses(answers));

            std::vector<ComponentPropertiesResponse> all;
            for (const std::string& component : ReadSubscribeAllRequests(message)) {
                std::lock_guard<std::mutex> hold(lock_);
                ComponentPropertiesResponse answer{component, PICLStatusPropertyNotFound, {}};
                auto found = known_.find(component);
                if (found != known_.end()) {
                    answer.Status = PICLStatusSuccessful;
                    for (const auto& [property, known] : found->second) {
                        answer.Properties.push_back(Describe(component, kGroup, property));
                        subscribed_.insert(component + "/" + property);
                    }
                }
                all.push_back(answer);
            }
            if (!all.empty()) server.Send(MakeGetAllPropertiesResponse(all));

            for (const PropertySetRequest& request : ReadPropertySetRequests(message)) {
                Push(server, request.Component, request.PropertyGuid, request.Value);
            }
        };
    }

    // Changes a value and sends it to the client if it subscribed.
    void Push(PICLTestServer& server, const std::string& component, const std::string& property,
              const std::string& value) {
        PropertyGetResponse response;
        {
            std::lock_guard<std::mutex> hold(lock_);
            auto found = known_[component].find(property);
            if (found == known_[component].end()) return;
            found->second.value = value;
            if (subscribed_.count(component + "/" + property) == 0) return;
            response = Describe(component, kGroup, property);
        }
        server.Send(MakePropertyGetResponses({{component, response}}));
    }

    std::atomic<bool> answering{true};

  private:
    PropertyGetResponse Describe(const std::string& component, const std::string& group,
                                 const std::string& property) {
        if (component == kSyncComponent) {
            return {group, "Sync", property, "Sync " + property, "True", "Successful", "Bool"};
        }
        auto found = known_[component].find(property);
        if (group != kGroup || found == known_[component].end()) {
            return {group, "", property, "", "", PICLStatusPropertyNotFound, ""};
        }
        return {group,
                "Print Operations",
                property,
                found->second.name,
                found->second.value,
                PICLStatusSuccessful,
                found->second.kind};
    }

    std::mutex lock_;
    std::map<std::string, std::map<std::string, Known>> known_;
    std::set<std::string> subscribed_;
};

class AgentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::unique_ptr<SocketByteStream> clientEnd;
        std::unique_ptr<SocketByteStream> serverEnd;
        ASSERT_TRUE(SocketByteStream::CreatePair(&clientEnd, &serverEnd));
        server = std::make_unique<PICLTestServer>(std::move(serverEnd), printer.Handler());
        agent = std::make_unique<PICLServerAgent>();
        agent->SetDisconnectHandler([this] { ++disconnects; });
        ASSERT_TRUE(agent->Attach(std::move(clientEnd)));
    }
    void TearDown() override {
        agent.reset();
        server.reset();
    }

    // Returns once every frame the server sent before has been handled by the agent.
    void Sync() {
        const std::string property = "S" + std::to_string(syncs++);
        ASSERT_NE(Subscribe<BoolProperty>(*agent, kSyncComponent, kGroup, property, 3000), nullptr);
    }

    template <class T>
    std::shared_ptr<T> SubscribeTo(const std::string& property, uint32_t timeout = 3000) {
        return std::dynamic_pointer_cast<T>(
            Subscribe<T>(*agent, kPrinter, kGroup, property, timeout));
    }

    FakePrinter printer;
    std::unique_ptr<PICLTestServer> server;
    std::unique_ptr<PICLServerAgent> agent;
    std::atomic<int> disconnects{0};
    int syncs = 0;
};

}  // namespace

TEST_F(AgentTest, SuccessfulSubscribeCachesTheTypedPropertyAndAsksOnlyOnce) {
    auto count = SubscribeTo<UInt32Property>(kLabelCount);
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->GetValue(), 12u);
    EXPECT_EQ(count->GetName(), "Label count");
    EXPECT_EQ(count->GetGroupName(), "Print Operations");

    EXPECT_EQ(SubscribeTo<UInt32Property>(kLabelCount), count);
    EXPECT_EQ(agent->GetRequestCount(), 1u);
    EXPECT_EQ(server->Received().size(), 1u);
    EXPECT_EQ(agent->GetComponentTable(kPrinter)->Find(kLabelCount, kGroup), count);
}

TEST_F(AgentTest, PropertyNotFoundGivesNothing) {
    EXPECT_EQ(SubscribeTo<BoolProperty>(kMissing), nullptr);
    EXPECT_EQ(agent->GetComponentTable(kPrinter), nullptr);
    EXPECT_EQ(agent->GetRequestCount(), 1u);
}

TEST_F(AgentTest, UpdatesReachSubscribersOnTheReceivingThread) {
    auto door = SubscribeTo<BoolProperty>(kDoorOpen);
    ASSERT_NE(door, nullptr);
    std::mutex lock;
    std::vector<std::pair<std::thread::id, bool>> seen;
    door->Subscribe([&](std::shared_ptr<Property> changed) {
        std::lock_guard<std::mutex> hold(lock);
        seen.emplace_back(std::this_thread::get_id(),
                          std::static_pointer_cast<BoolProperty>(changed)->GetValue());
    });

    printer.Push(*server, kPrinter, kDoorOpen, "True");
    printer.Push(*server, kPrinter, kDoorOpen, "True");  // no change: nobody is told
    printer.Push(*server, kPrinter, kDoorOpen, "False");
    Sync();

    std::lock_guard<std::mutex> hold(lock);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0].first, std::this_thread::get_id());
    EXPECT_EQ(seen[0].first, seen[1].first);
    EXPECT_TRUE(seen[0].second);
    EXPECT_FALSE(seen[1].second);
}

TEST_F(AgentTest, ValuePushedRightAfterTheAnswerIsNotLost) {
    // The push may be read before or after the requester caches its property; either way the
    // property ends with the pushed value.
    server = nullptr;
    agent = nullptr;
    std::unique_ptr<SocketByteStream> clientEnd;
    std::unique_ptr<SocketByteStream> serverEnd;
    ASSERT_TRUE(SocketByteStream::CreatePair(&clientEnd, &serverEnd));
    auto handler = printer.Handler();
    server = std::make_unique<PICLTestServer>(
        std::move(serverEnd), [&](const JSONObject& message, PICLTestServer& self) {
            handler(message, self);
            if (!ReadPropertySubscribeRequests(message).empty()) {
                printer.Push(self, kPrinter, kLabelCount, "13");
            }
        });
    agent = std::make_unique<PICLServerAgent>();
    ASSERT_TRUE(agent->Attach(std::move(clientEnd)));

    auto count = SubscribeTo<UInt32Property>(kLabelCount);
    ASSERT_NE(count, nullptr);
    Sync();
    EXPECT_EQ(count->GetValue(), 13u);
    EXPECT_TRUE(agent->unclaimedAnswers.empty());
}

// A request for a property the client knows (the liveness probe's) waits while the printer
// pushes a change of that property: the entry ends the wait and is applied too, as the answer
// is when it comes. Neither request nor answer is counted among the plugin's requests.
TEST_F(AgentTest, AnEntryThatEndsAWaitForAKnownPropertyIsAppliedToo) {
    auto door = SubscribeTo<BoolProperty>(kDoorOpen);
    ASSERT_NE(door, nullptr);
    std::atomic<int> changes{0};
    door->Subscribe([&](std::shared_ptr<Property>) { ++changes; });
    const PropertySubscribeRequest again{kPrinter, kGroup, kDoorOpen};

    printer.answering = false;
    std::shared_ptr<AnswerSlot> slot = RegisterPendingRequest(*agent, again);
    ASSERT_TRUE(agent->SendSubscribeRequest(again));
    ASSERT_TRUE(server->WaitForMessages(2, 5s));
    printer.Push(*server, kPrinter, kDoorOpen, "True");
    ASSERT_TRUE(slot->event->Wait(5000));
    ASSERT_EQ(slot->answers.size(), 1u);
    EXPECT_EQ(slot->answers.front().Value, "True");
    EXPECT_TRUE(door->GetValue());
    EXPECT_EQ(changes.load(), 1);

    // Changed on the printer without a push: only the answer brings the value.
    printer.answering = true;
    printer.Add(kPrinter, kDoorOpen, "Bool", "Door open", "False");
    slot = RegisterPendingRequest(*agent, again);
    ASSERT_TRUE(agent->SendSubscribeRequest(again));
    ASSERT_TRUE(slot->event->Wait(5000));
    EXPECT_FALSE(door->GetValue());
    EXPECT_EQ(changes.load(), 2);

    EXPECT_EQ(agent->GetRequestCount(), 1u);
    EXPECT_EQ(server->Received().at(1), server->Received().at(0));
    EXPECT_TRUE(agent->unclaimedAnswers.empty());
    std::lock_guard<VorelMutex> hold(agent->pendingLock);
    EXPECT_TRUE(agent->pending.empty());
}

TEST_F(AgentTest, SubscribeAllFillsTheTableWithEachKind) {
    printer.Add(kPrinter, "F0000000-0000-0000-0000-000000000000", "Float", "Unknown kind", "1.5");
    auto door = SubscribeTo<BoolProperty>(kDoorOpen);
    ASSERT_NE(door, nullptr);
    printer.Add(kPrinter, kDoorOpen, "Bool", "Door open", "True");  // changed, not pushed
    int doorChanges = 0;
    door->Subscribe([&](std::shared_ptr<Property>) { ++doorChanges; });
    // Told once for each message that makes properties join, on the receiving thread.
    std::atomic<int> joined{0};
    std::atomic<bool> onCaller{false};
    const std::thread::id caller = std::this_thread::get_id();
    agent->SetNewPropertyListener([&] {
        ++joined;
        if (std::this_thread::get_id() == caller) onCaller = true;
    });

    ASSERT_TRUE(agent->SubscribeAllCurrentAndNewProperties(kPrinter, 3000));
    Sync();
    EXPECT_EQ(joined.load(), 1);
    PropertyTable* table = agent->GetComponentTable(kPrinter);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Find(kDoorOpen, kGroup), door);
    EXPECT_TRUE(door->GetValue());
    EXPECT_EQ(doorChanges, 1);
    auto count = std::dynamic_pointer_cast<UInt32Property>(table->Find(kLabelCount, kGroup));
    auto length = std::dynamic_pointer_cast<UInt64Property>(table->Find(kTotalLength, kGroup));
    auto job = std::dynamic_pointer_cast<StringProperty>(table->Find(kJobName, kGroup));
    ASSERT_NE(count, nullptr);
    ASSERT_NE(length, nullptr);
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(count->GetValue(), 12u);
    EXPECT_EQ(length->GetValue(), 5000000000u);
    EXPECT_EQ(job->GetValue(), "first \"job\"");
    EXPECT_EQ(table->Find("F0000000-0000-0000-0000-000000000000", kGroup), nullptr);
    EXPECT_EQ(table->GetProperties().size(), 4u);

    // A property the printer adds later joins the table when it is pushed.
    const std::string added = "A0000000-0000-0000-0000-000000000000";
    printer.Add(kPrinter, added, "UInt32", "Added later", "7");
    server->Send(MakePropertyGetResponses(
        {{kPrinter,
          {kGroup, "Print Operations", added, "Added later", "7", "Successful", "UInt32"}}}));
    Sync();
    auto later = std::dynamic_pointer_cast<UInt32Property>(table->Find(added, kGroup));
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->GetValue(), 7u);
    EXPECT_EQ(joined.load(), 2);
    // A new value of a known property joins nothing.
    printer.Push(*server, kPrinter, kLabelCount, "13");
    Sync();
    EXPECT_EQ(joined.load(), 2);
    EXPECT_FALSE(onCaller.load());
    agent->SetNewPropertyListener(nullptr);
    // Subscribing to a known property of it sends nothing.
    const uint64_t sentBefore = agent->GetRequestCount();
    EXPECT_EQ(SubscribeTo<UInt32Property>(added), later);
    EXPECT_EQ(agent->GetRequestCount(), sentBefore);

    EXPECT_FALSE(agent->SubscribeAllCurrentAndNewProperties("No such component", 3000));
    EXPECT_EQ(agent->GetComponentTable("No such component"), nullptr);
}

TEST_F(AgentTest, SetRequestArrivesAsWrittenAndIsNotCounted) {
    const std::string escaped = R"(a\"b\\c\n)";
    // On the wire the escaped text stands between the quotes as it is.
    {
        PICLServerAgent offline;
        MemoryByteStream wire;
        offline.stream.store(&wire);
        ASSERT_TRUE(offline.SetProperty(kPrinter, kGroup, kJobName, escaped));
        offline.stream.store(nullptr);
        ASSERT_EQ(wire.Writes().size(), 1u);
        EXPECT_EQ(wire.Writes()[0], FrameBytes(R"({"PropertySetRequests": [{"Component": ")" +
                                               kPrinter + R"(","GUID": ")" + kGroup + ":" +
                                               kJobName + R"(","Value": ")" + escaped + R"("}]})"));
        EXPECT_EQ(offline.GetRequestCount(), 0u);
    }

    ASSERT_TRUE(agent->SetProperty(kPrinter, kGroup, kJobName, escaped));
    ASSERT_TRUE(server->WaitForMessages(1, 3s));
    // The server's parser unescaped it (the test server writes the parsed text back unescaped).
    EXPECT_EQ(server->Received()[0], R"({"PropertySetRequests": [{"Component": ")" + kPrinter +
                                         R"(","GUID": ")" + kGroup + ":" + kJobName +
                                         R"(","Value": "a"b\c)" + "\n" + R"("}]})");
    EXPECT_EQ(agent->GetRequestCount(), 0u);

    // The server took the unescaped text: asking for it now gives it back.
    ASSERT_TRUE(agent->SubscribeAllCurrentAndNewProperties(kPrinter, 3000));
    auto job = std::dynamic_pointer_cast<StringProperty>(
        agent->GetComponentTable(kPrinter)->Find(kJobName, kGroup));
    ASSERT_NE(job, nullptr);
    EXPECT_EQ(job->GetValue(), "a\"b\\c\n");
}

TEST_F(AgentTest, MalformedInputIsDroppedAndReadingGoesOn) {
    auto count = SubscribeTo<UInt32Property>(kLabelCount);
    ASSERT_NE(count, nullptr);
    auto entry = [](const std::string& fields) {
        return FrameBytes(R"({"PropertyGetResponses": [)" + fields + "]}");
    };
    const std::string good = R"("GUID": ")" + kGroup + ":" + kLabelCount + R"(")";
    const std::string component = R"("Component": ")" + kPrinter + R"(")";
    const std::vector<std::string> junk = {
        FrameBytes("this is not JSON"),
        FrameBytes("[1,2,3]"),
        FrameBytes(R"({"Unknown": 1})"),
        FrameBytes(""),
        FrameBytes(std::string(4194305, ' '), 4194305),              // over-long: skipped whole
        entry("{" + component + "," + good + R"(,"Value": "99"})"),  // no status
        entry("{" + component + R"(,"GUID": "no colon","Value": "99","Status": "Successful"})"),
        entry("{" + good + R"(,"Value": "99","Status": "Successful"})"),  // no component
        entry(R"({"Component": 5,)" + good + R"(,"Value": "99","Status": "Successful"})"),
        entry("{" + component + "," + good + R"(,"Value": 99,"Status": "Successful"})"),
        entry("{" + component + "," + good + R"(,"Value": "ninety","Status": "Successful"})"),
        entry("{" + component + "," + good + R"(,"Value": "99","Status": "Invalid Value"})"),
        entry(R"({"Component": "Unknown",)" + good + R"(,"Value": "99","Status": "Successful"})"),
        entry("{" + component + R"(,"GUID": "G:P","Value": "99","Status": "Successful"})"),
        entry("5"),
        FrameBytes(R"({"PropertyGetResponses": {"not": "a list"}})"),
        FrameBytes(R"({"GetAllPropertiesResponse": [{"Component": ")" + kPrinter +
                   R"(","Status": "Successful","Properties": []}]})"),  // not asked for
    };
    for (const std::string& frame : junk) ASSERT_TRUE(server->SendRaw(frame));
    // Valid entries next to a bad one in the same message still count.
    ASSERT_TRUE(server->SendRaw(
        entry("7,{" + component + "," + good + R"(,"Value": "42","Status": "Successful"})")));
    Sync();

    EXPECT_EQ(count->GetValue(), 42u);
    EXPECT_TRUE(agent->IsConnected());
    EXPECT_EQ(agent->GetComponentTable("Unknown"), nullptr);
    EXPECT_EQ(agent->GetComponentTable(kPrinter)->GetProperties().size(), 1u);
    EXPECT_EQ(disconnects.load(), 0);
}

// A frame the client has no memory for is dropped and counted, wherever its allocation fails:
// the frame's text, the parser's copy of it (one byte more), or the tree. The frame behind it is
// taken in, and the connection stays up. Only blocks above a size fail, so the threads around
// the receiving one go on, and this runs the same under an emulator, where no address-space
// limit would.
TEST_F(AgentTest, FrameTooBigToAllocateIsDroppedAndTheNextOneIsTakenIn) {
    if (!AllocationLimitWorks()) GTEST_SKIP() << "operator new is not this program's";
    auto count = SubscribeTo<UInt32Property>(kLabelCount);
    ASSERT_NE(count, nullptr);
    // A megabyte of ones: some 500,000 values, a tree several times the text's size.
    std::string text = R"({"PropertyGetResponses": [1)";
    while (text.size() < (1u << 20)) text += ",1";
    text += "]}";
    const std::string frame = FrameBytes(text);
    const struct {
        const char* failing;
        size_t largest;
    } cases[] = {
        {"the frame's text", text.size() / 2},
        {"the parser's copy of the text", text.size() + 1},  // the text and its NUL fit
        {"the tree", text.size() + 2},                       // the copy and its two NULs fit
    };
    uint64_t dropped = 0;
    uint32_t value = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failing);
        ++value;
        SetLargestAllocation(c.largest);
        const bool sent = server->SendRaw(frame);
        printer.Push(*server, kPrinter, kLabelCount, std::to_string(value));
        Sync();
        SetLargestAllocation(SIZE_MAX);
        ASSERT_TRUE(sent);
        EXPECT_EQ(agent->GetDroppedFrameCount(), ++dropped);
        EXPECT_EQ(count->GetValue(), value);
        EXPECT_TRUE(agent->IsConnected());
    }
    // With memory enough, the same frame is taken in.
    ASSERT_TRUE(server->SendRaw(frame));
    Sync();
    EXPECT_EQ(agent->GetDroppedFrameCount(), dropped);
    EXPECT_EQ(disconnects.load(), 0);
}

TEST_F(AgentTest, LateAnswerIsDropped) {
    printer.answering = false;
    EXPECT_EQ(SubscribeTo<BoolProperty>(kDoorOpen, 200), nullptr);
    printer.answering = true;
    // The answer to the timed-out request arrives now, ahead of the barrier's.
    server->Send(MakePropertyGetResponses(
        {{kPrinter,
          {kGroup, "Print Operations", kDoorOpen, "Door open", "True", "Successful", "Bool"}}}));
    Sync();
    EXPECT_EQ(FindKnownProperty(*agent, kPrinter, kGroup, kDoorOpen), nullptr);
    std::lock_guard<VorelMutex> hold(agent->pendingLock);
    EXPECT_TRUE(agent->pending.empty());
}

TEST_F(AgentTest, ServerClosingMidRequestEndsTheConnectionWithoutHanging) {
    printer.answering = false;
    std::thread closer([&] {
        server->WaitForMessages(1, 3s);
        server->Close();
    });
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(SubscribeTo<BoolProperty>(kDoorOpen, 500), nullptr);
    EXPECT_LT(Clock::now() - start, 3s);
    closer.join();

    for (int i = 0; i < 300 && agent->IsConnected(); ++i) std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(agent->IsConnected());
    for (int i = 0; i < 300 && disconnects.load() == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(disconnects.load(), 1);

    // Later requests fail at once.
    const Clock::time_point later = Clock::now();
    EXPECT_EQ(SubscribeTo<BoolProperty>(kLabelCount, 3000), nullptr);
    EXPECT_FALSE(agent->SubscribeAllCurrentAndNewProperties(kPrinter, 3000));
    EXPECT_FALSE(agent->SetProperty(kPrinter, kGroup, kDoorOpen, "True"));
    EXPECT_LT(Clock::now() - later, 1s);
    {
        std::lock_guard<VorelMutex> hold(agent->pendingLock);
        EXPECT_TRUE(agent->pending.empty());
    }
    agent->Disconnect();
    EXPECT_EQ(disconnects.load(), 1);
}

// A stop must not sit out the reply time-outs: Disconnect wakes a subscription and a
// subscribe-all that wait for a server that never answers, both without a result, and leaves
// nothing pending.
TEST_F(AgentTest, DisconnectFailsRequestsWaitingForAnswersAtOnce) {
    printer.answering = false;
    auto property = std::async(std::launch::async,
                               [this] { return SubscribeTo<BoolProperty>(kDoorOpen, 60000); });
    auto all = std::async(std::launch::async, [this] {
        return agent->SubscribeAllCurrentAndNewProperties(kPrinter, 60000);
    });
    ASSERT_TRUE(server->WaitForMessages(2, 10s));
    agent->Disconnect();
    ASSERT_EQ(property.wait_for(10s), std::future_status::ready) << "the subscription still waits";
    ASSERT_EQ(all.wait_for(10s), std::future_status::ready) << "the subscribe-all still waits";
    EXPECT_EQ(property.get(), nullptr);
    EXPECT_FALSE(all.get());
    std::lock_guard<VorelMutex> hold(agent->pendingLock);
    EXPECT_TRUE(agent->pending.empty());
    EXPECT_EQ(disconnects.load(), 0);
}

TEST_F(AgentTest, DisconnectAndDestructionWhileConnectedDoNotHangOrCallTheHandler) {
    ASSERT_NE(SubscribeTo<BoolProperty>(kDoorOpen), nullptr);
    agent->Disconnect();
    EXPECT_FALSE(agent->IsConnected());
    EXPECT_EQ(SubscribeTo<UInt32Property>(kLabelCount), nullptr);
    agent->Disconnect();  // twice is harmless

    // Reconnect, then destroy while the receiving thread waits for input.
    std::unique_ptr<SocketByteStream> clientEnd;
    std::unique_ptr<SocketByteStream> serverEnd;
    ASSERT_TRUE(SocketByteStream::CreatePair(&clientEnd, &serverEnd));
    PICLTestServer second(std::move(serverEnd), printer.Handler());
    ASSERT_TRUE(agent->Attach(std::move(clientEnd)));
    // Known properties survive the reconnect and are asked for again in one message.
    ASSERT_TRUE(agent->RefreshKnownProperties(3000));
    ASSERT_TRUE(second.WaitForMessages(1, 3s));
    EXPECT_EQ(second.Received()[0], R"({"PropertySubscribeRequests": [{"Component": ")" + kPrinter +
                                        R"(","GUID": ")" + kGroup + ":" + kDoorOpen + R"("}]})");
    agent.reset();
    EXPECT_EQ(disconnects.load(), 0);
}

TEST_F(AgentTest, AttachRefusesASecondConnection) {
    std::unique_ptr<SocketByteStream> one;
    std::unique_ptr<SocketByteStream> two;
    ASSERT_TRUE(SocketByteStream::CreatePair(&one, &two));
    EXPECT_FALSE(agent->Attach(std::move(one)));
    EXPECT_FALSE(agent->Attach(nullptr));
    EXPECT_NE(SubscribeTo<BoolProperty>(kDoorOpen), nullptr);
}

TEST(PICLServerAgentTransport, DisconnectEndsAWriteBlockedOnAFullSocket) {
    std::unique_ptr<SocketByteStream> clientEnd;
    std::unique_ptr<SocketByteStream> silentEnd;  // never read
    ASSERT_TRUE(SocketByteStream::CreatePair(&clientEnd, &silentEnd));
    PICLServerAgent agent;
    ASSERT_TRUE(agent.Attach(std::move(clientEnd)));
    std::atomic<bool> result{true};
    std::thread writer(
        [&] { result = agent.SetProperty(kPrinter, kGroup, kJobName, std::string(4000000, 'x')); });
    std::this_thread::sleep_for(100ms);
    agent.Disconnect();
    writer.join();
    EXPECT_FALSE(result.load());
}

TEST(PICLServerAgentTransport, ConnectsOverUnixAndTcpLoopbackSockets) {
    FakePrinter printer;
    const std::string path = "/tmp/picl_agent_test_" + std::to_string(::getpid()) + ".sock";
    {
        auto server = PICLTestServer::ListenUnix(path, printer.Handler());
        ASSERT_NE(server, nullptr);
        PICLServerAgent agent;
        ASSERT_TRUE(agent.ConnectUnix(path));
        EXPECT_NE(Subscribe<UInt32Property>(agent, kPrinter, kGroup, kLabelCount, 3000), nullptr);
    }
    ::unlink(path.c_str());
    {
        auto server = PICLTestServer::ListenTcp(printer.Handler());
        ASSERT_NE(server, nullptr);
        PICLServerAgent agent;
        EXPECT_FALSE(agent.ConnectTcp("10.1.2.3", server->Port()));  // not loopback: refused
        EXPECT_FALSE(agent.ConnectTcp("127.0.0.1", 0));              // no port 0
        ASSERT_TRUE(agent.ConnectTcp("127.0.0.1", server->Port()));
        EXPECT_NE(Subscribe<UInt64Property>(agent, kPrinter, kGroup, kTotalLength, 3000), nullptr);
        // What vorel-host takes for --tcp, the client connects to.
        PICLServerAgent byName;
        EXPECT_TRUE(byName.ConnectTcp("localhost", server->Port()));
    }
    PICLServerAgent agent;
    EXPECT_FALSE(agent.ConnectUnix("/nonexistent/dir/picl.sock"));
    EXPECT_FALSE(agent.IsConnected());
}

TEST(PICLServerAgentTransport, DisconnectHandlerMayReconnect) {
    FakePrinter printer;
    std::unique_ptr<SocketByteStream> clientEnd;
    std::unique_ptr<SocketByteStream> serverEnd;
    ASSERT_TRUE(SocketByteStream::CreatePair(&clientEnd, &serverEnd));
    auto first = std::make_unique<PICLTestServer>(std::move(serverEnd), printer.Handler());
    std::unique_ptr<SocketByteStream> nextClient;
    std::unique_ptr<SocketByteStream> nextServer;
    ASSERT_TRUE(SocketByteStream::CreatePair(&nextClient, &nextServer));
    PICLTestServer second(std::move(nextServer), printer.Handler());

    PICLServerAgent agent;
    std::atomic<bool> reconnected{false};
    agent.SetDisconnectHandler([&] { reconnected = agent.Attach(std::move(nextClient)); });
    ASSERT_TRUE(agent.Attach(std::move(clientEnd)));
    first->Close();
    for (int i = 0; i < 300 && !reconnected.load(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(reconnected.load());
    EXPECT_NE(Subscribe<BoolProperty>(agent, kPrinter, kGroup, kDoorOpen, 3000), nullptr);
}

// Reads are served from one buffered recv: whatever the split of the bytes on the wire and of
// the reads asked for, every read gets exactly its count, in order, waiting for bytes still to
// come (a small read and one larger than the buffer both block for the rest).
TEST(PICLServerAgentTransport, BufferedReadsKeepOrderAndWaitForTheirCount) {
    std::string sent;
    for (int i = 0; sent.size() < 100000; ++i) sent += std::to_string(i) + ",";
    struct Case {
        const char* name;
        std::vector<size_t> writes;  // sizes of the sender's pieces, the last one takes the rest
        std::vector<int> reads;      // sizes of the reader's calls, repeated to the end
    };
    const std::vector<Case> cases = {
        {"frame-like reads over one write", {sent.size()}, {16, 4, 263}},
        {"byte-sized writes", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, {3, 1, 7}},
        {"reads larger than the buffer", {5000, 20000, 3}, {20, 30000}},
        {"a large read after buffered bytes", {9000}, {1, 20000, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<SocketByteStream> reader;
        std::unique_ptr<SocketByteStream> writer;
        ASSERT_TRUE(SocketByteStream::CreatePair(&reader, &writer));
        std::thread sender([&] {
            size_t at = 0;
            for (size_t i = 0; at < sent.size(); ++i) {
                const size_t piece = i + 1 < c.writes.size() ? c.writes[i] : sent.size() - at;
                const size_t size = std::min(piece, sent.size() - at);
                writer->Write(sent.data() + at, static_cast<int>(size));
                at += size;
                // Gaps, so that reads really wait for bytes that are not there yet.
                if (i < 12) std::this_thread::sleep_for(2ms);
            }
        });
        std::string got;
        for (size_t i = 0; got.size() < sent.size(); ++i) {
            const int want = static_cast<int>(std::min<size_t>(
                static_cast<size_t>(c.reads[i % c.reads.size()]), sent.size() - got.size()));
            std::string part(static_cast<size_t>(want), '\0');
            ASSERT_EQ(reader->Read(&part[0], want), want);
            got += part;
        }
        sender.join();
        EXPECT_EQ(got, sent);
    }
}

// The idle action runs on the reading thread when a read has to wait, and only then.
TEST(PICLServerAgentTransport, IdleActionRunsOnlyBeforeAReadWaits) {
    std::unique_ptr<SocketByteStream> reader;
    std::unique_ptr<SocketByteStream> writer;
    ASSERT_TRUE(SocketByteStream::CreatePair(&reader, &writer));
    std::atomic<int> idle{0};
    std::thread::id idleThread;
    reader->SetIdleAction([&] {
        idleThread = std::this_thread::get_id();
        ++idle;
    });
    ASSERT_EQ(writer->Write("abcdefgh", 8), 8);
    char buffer[16] = {};
    ASSERT_EQ(reader->Read(buffer, 8), 8);
    EXPECT_EQ(idle.load(), 0);

    std::thread::id readingThread;
    std::thread waiting([&] {
        readingThread = std::this_thread::get_id();
        EXPECT_EQ(reader->Read(buffer, 4), 4);
    });
    for (int i = 0; i < 500 && idle.load() == 0; ++i) std::this_thread::sleep_for(2ms);
    EXPECT_EQ(idle.load(), 1);
    ASSERT_EQ(writer->Write("wxyz", 4), 4);
    waiting.join();
    EXPECT_EQ(std::string(buffer, 4), "wxyz");
    EXPECT_EQ(idleThread, readingThread);

    // A burst whose pieces come a little apart: the reader, often ahead of the writer, finds
    // nothing to read between them, which is no idle moment. Whenever the idle action runs, the
    // peer was quiet for the whole quiet time since the reader last took something.
    using Clock = std::chrono::steady_clock;
    Clock::time_point lastTaken = Clock::now();
    Clock::duration shortest = Clock::duration::max();
    int inBurst = 0;
    reader->SetIdleAction([&] {
        ++inBurst;
        shortest = std::min(shortest, Clock::now() - lastTaken);
    });
    constexpr int kPieces = 100;
    std::thread sender([&] {
        for (int i = 0; i < kPieces; ++i) {
            writer->Write("piece", 5);
            std::this_thread::sleep_for(1ms);
        }
    });
    int taken = 0;
    while (taken < kPieces && reader->Read(buffer, 5) == 5) {
        lastTaken = Clock::now();
        ++taken;
    }
    sender.join();
    EXPECT_EQ(taken, kPieces);
    // A stall of the sender's as long as the quiet time is an idle moment; any other is not.
    if (inBurst > 0) {
        EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(shortest).count(),
                  SocketByteStream::kQuietMilliseconds * 1000)
            << inBurst << " idle actions in a burst of " << kPieces
            << " (quiet times in microseconds)";
    }
}

// The end of the stream gives what came before it; Close ends a blocked read, and a closed
// stream reads nothing more, even bytes it had buffered.
TEST(PICLServerAgentTransport, BufferedReadsEndWithTheStreamAndWithClose) {
    std::unique_ptr<SocketByteStream> reader;
    std::unique_ptr<SocketByteStream> writer;
    ASSERT_TRUE(SocketByteStream::CreatePair(&reader, &writer));
    ASSERT_EQ(writer->Write("abcdefgh", 8), 8);
    char buffer[16] = {};
    ASSERT_EQ(reader->Read(buffer, 2), 2);  // the rest is buffered now
    writer.reset();                         // end of stream
    EXPECT_EQ(reader->Read(buffer, 10), 6);
    EXPECT_EQ(std::string(buffer, 6), "cdefgh");
    EXPECT_EQ(reader->Read(buffer, 1), 0);
    EXPECT_FALSE(reader->IsOpen());

    ASSERT_TRUE(SocketByteStream::CreatePair(&reader, &writer));
    ASSERT_EQ(writer->Write("abcd", 4), 4);
    ASSERT_EQ(reader->Read(buffer, 1), 1);
    std::atomic<int> blocked{-1};
    std::thread waiting([&] { blocked = reader->Read(buffer, 10); });
    std::this_thread::sleep_for(50ms);
    reader->Close();
    waiting.join();
    EXPECT_LT(blocked.load(), 10);
    EXPECT_EQ(reader->Read(buffer, 1), 0);
}
