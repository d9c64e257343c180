/*
 * Tests how a property is subscribed through a PICLServerAgent that writes framed requests to an
 * in-memory stream. A request is registered as pending with an answer slot, and Subscribe or
 * SendAndWait waits on the slot's event. FakeReceiver stands in for the receiving side: it takes
 * the matching pending entry, fills the slot and signals it. The tests check the cache, time-outs,
 * failed answers, short writes, and how component tables are created and reused. The fixture
 * attaches the stream when it is built and detaches it when it is torn down.
 */
#include "picl/rendezvous.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "memory_byte_stream.h"
#include "picl/picl_server_agent.h"
#include "properties/bool_property.h"
#include "properties/uint32_property.h"
#include "properties/uint64_property.h"

namespace {

using Clock = std::chrono::steady_clock;

// kOtherProperty marks a second request in the same component and group, kept apart from the one
// under test.
const std::string kComponent = "B80EB2EA-4F49-423A-875C-8ACB1ACB9734";
const std::string kGroup = "2EBF9DEF-D51C-47FE-935E-5EDCC530B867";
const std::string kProperty = "33A0B25B-1660-4F29-9AF3-40B70CE291B2";
const std::string kOtherProperty = "0408005B-049A-4D23-B206-FDF6B6CD598E";

// Each answer names its property "Name of " plus the property GUID, so a test can see that a
// created property takes its name from the answer. The status defaults to "Successful".
PropertyGetResponse Answer(const std::string& propertyGuid, const std::string& value,
                           const std::string& status = "Successful") {
    return PropertyGetResponse{kGroup, "Error", propertyGuid, "Name of " + propertyGuid, value,
                               status, ""};
}

// Plays the client's receiving side: once the agent has written `writes` messages, hands the
// answer to the first matching pending request and signals it.
class FakeReceiver {
  public:
    // writes is the total number of messages the stream must hold before the thread acts. agent
    // and stream are captured by reference, which is sound only because the destructor joins the
    // thread while the test still holds them.
    FakeReceiver(PICLServerAgent& agent, MemoryByteStream& stream, size_t writes,
                 std::string component, PropertyGetResponse answer, bool withAnswer = true)
        : thread_([&agent, &stream, writes, component, answer, withAnswer] {
              // If no write comes within 5 s, the thread gives up, so a call that never sends
              // cannot hang the join.
              if (!stream.WaitForWrites(writes, std::chrono::seconds(5))) return;
              std::shared_ptr<AnswerSlot> slot;
              {
                  std::lock_guard<VorelMutex> hold(agent.pendingLock);
                  // Only the first entry matching component, group and property is taken. If none
                  // matches, for example because the caller already timed out, the slot stays null
                  // and nothing is signalled.
                  for (auto entry = agent.pending.begin(); entry != agent.pending.end(); ++entry) {
                      if (entry->request.Component == component &&
                          entry->request.GroupGuid == answer.GroupGuid &&
                          entry->request.PropertyGuid == answer.PropertyGuid) {
                          slot = entry->slot;
                          agent.pending.erase(entry);
                          break;
                      }
                  }
              }
              if (!slot) return;
              // With withAnswer false, the event is signalled while the slot holds no answer.
              if (withAnswer) slot->answers.push_back(answer);
              slot->event->Set();
          }) {}
    ~FakeReceiver() { thread_.join(); }

  private:
    std::thread thread_;
};

class Rendezvous : public ::testing::Test {
  protected:
    // The stream is detached before the members are destroyed, so the agent keeps no pointer to a
    // stream that no longer exists.
    Rendezvous() { agent.stream.store(&stream); }
    ~Rendezvous() override { agent.stream.store(nullptr); }

    size_t PendingCount() {
        std::lock_guard<VorelMutex> hold(agent.pendingLock);
        return agent.pending.size();
    }

    MemoryByteStream stream;
    PICLServerAgent agent;
};

}  // namespace

TEST_F(Rendezvous, KnownPropertyIsReturnedWithoutAMessage) {
    auto known = std::make_shared<BoolProperty>(true, kProperty, "Known", kGroup, "Error");
    agent.componentTables[kComponent] = std::make_unique<PropertyTable>();
    agent.componentTables[kComponent]->Add(known);

    // The property is already in the component table, so the same shared pointer comes back with
    // no write, and the request count stays 0.
    EXPECT_EQ(Subscribe<BoolProperty>(agent, kComponent, kGroup, kProperty, 200), known);
    EXPECT_EQ(FindKnownProperty(agent, kComponent, kGroup, kProperty), known);
    EXPECT_TRUE(stream.Writes().empty());
    EXPECT_EQ(agent.GetRequestCount(), 0u);
}

TEST_F(Rendezvous, WithoutAStreamNothingIsSentOrRegistered) {
    // With a null stream, Subscribe must fail without leaving a pending entry or an empty
    // component table behind.
    agent.stream.store(nullptr);
    EXPECT_EQ(Subscribe<UInt32Property>(agent, kComponent, kGroup, kProperty, 200), nullptr);
    EXPECT_EQ(PendingCount(), 0u);
    EXPECT_TRUE(stream.Writes().empty());
    EXPECT_EQ(agent.GetComponentTable(kComponent), nullptr);
}

TEST_F(Rendezvous, ServerThatNeverAnswersTimesOutAndRestoresThePendingTable) {
    // An unrelated request waiting already must survive the time-out of this one.
    std::shared_ptr<AnswerSlot> other =
        RegisterPendingRequest(agent, {kComponent, kGroup, kOtherProperty});

    // Each time-out must last at least its length, minus 5 ms of slack, and less than 2 s beyond
    // it. After each one, only the unrelated entry must remain pending.
    for (uint32_t timeout : {200u, 3000u}) {
        SCOPED_TRACE(timeout);
        const Clock::time_point start = Clock::now();
        EXPECT_EQ(Subscribe<BoolProperty>(agent, kComponent, kGroup, kProperty, timeout), nullptr);
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        EXPECT_GE(elapsed.count(), timeout - 5);
        EXPECT_LT(elapsed.count(), timeout + 2000);
        ASSERT_EQ(PendingCount(), 1u);
        EXPECT_EQ(agent.pending.front().slot, other);
    }
    const std::vector<std::string> writes = stream.Writes();
    ASSERT_EQ(writes.size(), 2u);
    // The GUID field joins the group and property GUIDs with a colon.
    EXPECT_EQ(writes[0],
              FrameBytes(R"({"PropertySubscribeRequests": [{"Component": ")" + kComponent +
                         R"(","GUID": ")" + kGroup + ":" + kProperty + R"("}]})"));
    EXPECT_EQ(agent.GetRequestCount(), 2u);
}

TEST_F(Rendezvous, FailedAnswersCacheNothingAndTheNextCallAsksAgain) {
    struct Case {
        const char* name;
        PropertyGetResponse answer;
        bool withAnswer;
    };
    // Every case must yield null. The status must be exactly "Successful", so a different case
    // fails. 4294967296 is 2^32, one past the largest UInt32 value.
    const std::vector<Case> cases = {
        {"Invalid Value", Answer(kProperty, "5", "Invalid Value"), true},
        {"status in other case", Answer(kProperty, "5", "successful"), true},
        {"signalled without an answer", Answer(kProperty, "5"), false},
        {"value the kind cannot parse", Answer(kProperty, "five"), true},
        {"value out of range", Answer(kProperty, "4294967296"), true},
    };
    // The stream keeps earlier writes, so each case's receiver waits for one more write than the
    // case before.
    size_t sent = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The receiver lives in an inner block, so its thread is joined before the checks
            // below run.
            FakeReceiver receiver(agent, stream, ++sent, kComponent, c.answer, c.withAnswer);
            EXPECT_EQ(Subscribe<UInt32Property>(agent, kComponent, kGroup, kProperty, 3000),
                      nullptr);
        }
        EXPECT_EQ(stream.Writes().size(), sent);
        EXPECT_EQ(FindKnownProperty(agent, kComponent, kGroup, kProperty), nullptr);
        // The receiver took the entry, and a failed answer caches nothing, so the next case's
        // Subscribe sends again.
        EXPECT_EQ(PendingCount(), 0u);
    }
}

TEST_F(Rendezvous, FirstAnswerCreatesTheComponentTableAndLaterOnesJoinIt) {
    std::shared_ptr<Property> first;
    {
        // 4294967295 is the largest UInt32 value and must be accepted.
        FakeReceiver receiver(agent, stream, 1, kComponent, Answer(kProperty, "4294967295"));
        first = Subscribe<UInt32Property>(agent, kComponent, kGroup, kProperty, 3000);
    }
    ASSERT_NE(first, nullptr);
    auto typed = std::dynamic_pointer_cast<UInt32Property>(first);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->GetValue(), 4294967295u);
    EXPECT_EQ(first->GetGuid(), kProperty);
    EXPECT_EQ(first->GetName(), "Name of " + kProperty);
    EXPECT_EQ(first->GetGroupGuid(), kGroup);
    EXPECT_EQ(first->GetGroupName(), "Error");
    PropertyTable* table = agent.GetComponentTable(kComponent);
    ASSERT_NE(table, nullptr);

    std::shared_ptr<Property> second;
    {
        FakeReceiver receiver(agent, stream, 2, kComponent, Answer(kOtherProperty, "false"));
        second = Subscribe<BoolProperty>(agent, kComponent, kGroup, kOtherProperty, 3000);
    }
    auto flag = std::dynamic_pointer_cast<BoolProperty>(second);
    ASSERT_NE(flag, nullptr);
    EXPECT_FALSE(flag->GetValue());
    // The first answer created this table, and the second, a BoolProperty, must join the same
    // table rather than replace it.
    EXPECT_EQ(agent.GetComponentTable(kComponent), table);
    EXPECT_EQ(table->Find(kOtherProperty, kGroup), second);
    EXPECT_EQ(table->Find(kProperty, kGroup), first);

    // Cached: asked again, nothing more is sent.
    EXPECT_EQ(Subscribe<UInt32Property>(agent, kComponent, kGroup, kProperty, 200), first);
    EXPECT_EQ(stream.Writes().size(), 2u);
}

TEST_F(Rendezvous, SixtyFourBitValuesKeepAllTheirDigits) {
    std::shared_ptr<Property> property;
    {
        // The answer is for "Other component", so a table is created only under that name and
        // kComponent stays without one.
        FakeReceiver receiver(agent, stream, 1, "Other component",
                              Answer(kProperty, "18446744073709551615"));
        property = Subscribe<UInt64Property>(agent, "Other component", kGroup, kProperty, 3000);
    }
    auto typed = std::dynamic_pointer_cast<UInt64Property>(property);
    ASSERT_NE(typed, nullptr);
    // 18446744073709551615 is 2^64 - 1, which must survive parsing with every digit.
    EXPECT_EQ(typed->GetValue(), 18446744073709551615u);
    EXPECT_EQ(agent.GetComponentTable(kComponent), nullptr);
}

TEST_F(Rendezvous, TimeOutRemovesTheFirstOfTwoIdenticalRequests) {
    const PropertySubscribeRequest request{kComponent, kGroup, kProperty};
    std::shared_ptr<AnswerSlot> front = RegisterPendingRequest(agent, request);
    std::shared_ptr<AnswerSlot> back = RegisterPendingRequest(agent, request);
    JSONPICL document;
    document.AddPropertySubscribeRequest(request);

    // SendAndWait waits on back's event, but on its 50 ms time-out it removes the first matching
    // entry, which is front, so back stays pending.
    EXPECT_FALSE(
        SendAndWait(agent, document, back->event.get(), kComponent, kGroup, kProperty, 50));
    ASSERT_EQ(PendingCount(), 1u);
    EXPECT_EQ(agent.pending.front().slot, back);
}

TEST_F(Rendezvous, ShortWriteFailsAtOnceAndRemovesTheEntry) {
    // A 5-byte write limit cuts the frame short. The call must fail well before its 3000 ms
    // time-out, remove its entry, and leave the request count at 0.
    stream.SetWriteLimit(5);
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(Subscribe<BoolProperty>(agent, kComponent, kGroup, kProperty, 3000), nullptr);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_EQ(PendingCount(), 0u);
    EXPECT_EQ(agent.GetRequestCount(), 0u);
}
