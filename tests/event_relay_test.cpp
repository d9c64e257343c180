// The relay of the journal's events to the broker, against a channel the test plays: in order,
// at most a window on the way, each marked published once acknowledged, the rest sent again
// after a new connection and after a restart.
#include "session/event_relay.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fleet/event_channel.h"
#include "journal/alarm_journal.h"

namespace {

using namespace std::chrono_literals;

// A broker connection the test holds in its hands, as libmosquitto's: it takes every event
// while connected and keeps it until it is acknowledged, sends what it keeps again itself on a
// new connection, and acknowledges or reconnects when told.
class PlayedChannel : public EventChannel {
  public:
    void SetEventHandlers(Handlers handlers) override {
        std::lock_guard<std::mutex> hold(lock_);
        handlers_ = std::move(handlers);
    }
    bool PublishEvent(int64_t seq, const std::string& payload) override {
        std::lock_guard<std::mutex> hold(lock_);
        if (!connected_) return false;
        sent_.push_back(seq);
        payloads_.push_back(payload);
        kept_.insert(seq);
        changed_.notify_all();
        return true;
    }

    void Acknowledge(int64_t seq) {
        Handlers handlers;
        {
            std::lock_guard<std::mutex> hold(lock_);
            kept_.erase(seq);
            handlers = handlers_;
        }
        if (handlers.acknowledged) handlers.acknowledged(seq);
    }
    // What it kept goes again, by the channel itself; then the relay hears of the connection,
    // after hearing that it goes to another broker where it does.
    void Reconnect(bool otherBroker = false) {
        Handlers handlers;
        {
            std::lock_guard<std::mutex> hold(lock_);
            connected_ = true;
            resent_.insert(resent_.end(), kept_.begin(), kept_.end());
            handlers = handlers_;
        }
        if (otherBroker && handlers.otherBroker) handlers.otherBroker();
        if (handlers.connected) handlers.connected();
    }
    void Disconnect() {
        std::lock_guard<std::mutex> hold(lock_);
        connected_ = false;
    }
    // Waits until the relay sent count events in all; what it sent.
    std::vector<int64_t> WaitSent(size_t count) {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait_for(hold, 10s, [&] { return sent_.size() >= count; });
        return sent_;
    }
    std::vector<std::string> Payloads() {
        std::lock_guard<std::mutex> hold(lock_);
        return payloads_;
    }
    std::vector<int64_t> Resent() {
        std::lock_guard<std::mutex> hold(lock_);
        return resent_;
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    Handlers handlers_;
    bool connected_ = true;
    std::vector<int64_t> sent_;  // by the relay
    std::vector<std::string> payloads_;
    std::set<int64_t> kept_;       // taken, not acknowledged
    std::vector<int64_t> resent_;  // by the channel itself
};

std::vector<int64_t> Seqs(int64_t from, int64_t to) {
    std::vector<int64_t> seqs;
    for (int64_t seq = from; seq <= to; ++seq) seqs.push_back(seq);
    return seqs;
}

class EventRelayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/vorel-relay-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
        auto opened = AlarmJournal::Open(dir_ + "/journal.db", JournalLimits{});
        ASSERT_TRUE(opened) << opened.Problem();
        journal_ = std::move(opened).Value();
    }
    void TearDown() override {
        journal_.reset();
        ASSERT_EQ(std::system(("rm -rf '" + dir_ + "'").c_str()), 0);
    }

    // count transitions of one occurrence, committed.
    void Append(int count) {
        for (int i = 0; i < count; ++i) {
            AlarmTransition transition;
            transition.occurrence = 1;
            transition.kind = i == 0 ? TransitionKind::Raised : TransitionKind::ParametersChanged;
            transition.errorGuid = "9FB14D87-6D7E-482C-A5C6-2C82EB087F28";
            transition.errorName = "Sensor cutter cannot find home";
            transition.time = std::chrono::system_clock::now();
            transition.parameters = {std::to_string(i)};
            journal_->Append(transition, {});
        }
        journal_->Flush();
    }

    std::unique_ptr<EventRelay> StartRelay(PlayedChannel& channel) {
        auto started = EventRelay::Start(*journal_, channel, "line-1", {});
        EXPECT_TRUE(started) << started.Problem();
        return started ? std::move(started).Value() : nullptr;
    }

    std::string dir_;
    std::unique_ptr<AlarmJournal> journal_;
};

TEST_F(EventRelayTest, SendsInOrderWithinTheWindowAndAgainWhatWasNotAcknowledged) {
    const int64_t window = static_cast<int64_t>(EventRelay::kWindow);
    Append(static_cast<int>(window) + 10);
    // Both outlive the relays that use them.
    PlayedChannel channel;
    PlayedChannel next;
    std::unique_ptr<EventRelay> relay = StartRelay(channel);
    // A window's worth on the way, in order, and no more until some are acknowledged.
    EXPECT_EQ(channel.WaitSent(static_cast<size_t>(window)), Seqs(1, window));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(channel.WaitSent(0).size(), static_cast<size_t>(window));
    for (int64_t seq = 1; seq <= 10; ++seq) channel.Acknowledge(seq);
    EXPECT_EQ(channel.WaitSent(static_cast<size_t>(window) + 10), Seqs(1, window + 10));
    // Each event names the printer, the journal and its seq.
    const std::string first = channel.Payloads()[0];
    EXPECT_EQ(first.rfind("{\"seq\": 1, \"printer\": \"line-1\", \"journal\": \"" + journal_->Id() +
                              "\", \"occurrence\": 1, ",
                          0),
              0u)
        << first;

    // Cut off: what comes meanwhile is refused. A new connection: the channel sends again what
    // it kept, and the relay only what was refused, once there is room on the way.
    channel.Disconnect();
    Append(5);
    std::this_thread::sleep_for(100ms);
    channel.Reconnect();
    EXPECT_EQ(channel.Resent(), Seqs(11, window + 10));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(channel.WaitSent(0).size(), static_cast<size_t>(window) + 10);
    for (int64_t seq = 11; seq <= 20; ++seq) channel.Acknowledge(seq);
    EXPECT_EQ(channel.WaitSent(static_cast<size_t>(window) + 15), Seqs(1, window + 15));

    // A restart sends only what was never acknowledged, from the oldest.
    for (int64_t seq = 21; seq <= window; ++seq) channel.Acknowledge(seq);
    relay.reset();
    relay = StartRelay(next);
    EXPECT_EQ(next.WaitSent(15), Seqs(window + 1, window + 15));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(next.WaitSent(0).size(), 15u);
}

// A move to another broker: the newest events the last one acknowledged go again, as many as
// the replay bound, oldest first, and none before them; a new connection to the same broker
// sends nothing again.
TEST_F(EventRelayTest, AMoveToAnotherBrokerSendsTheNewestAcknowledgedAgain) {
    const int64_t replay = EventRelay::kReplayAfterMove;
    const int64_t count = replay + 20;
    Append(static_cast<int>(count));
    PlayedChannel channel;
    std::unique_ptr<EventRelay> relay = StartRelay(channel);
    // Everything sent and acknowledged, a window at a time.
    for (int64_t acknowledged = 0; acknowledged < count;) {
        const std::vector<int64_t> sent = channel.WaitSent(static_cast<size_t>(
            std::min<int64_t>(count, acknowledged + static_cast<int64_t>(EventRelay::kWindow))));
        ASSERT_GT(static_cast<int64_t>(sent.size()), acknowledged);
        for (; acknowledged < static_cast<int64_t>(sent.size()); ++acknowledged) {
            channel.Acknowledge(sent[static_cast<size_t>(acknowledged)]);
        }
    }
    EXPECT_EQ(channel.WaitSent(0), Seqs(1, count));
    // What the relay sent after the first count.
    const auto since = [&](const std::vector<int64_t>& sent) {
        const size_t first = std::min(static_cast<size_t>(count), sent.size());
        return std::vector<int64_t>(sent.begin() + static_cast<std::ptrdiff_t>(first), sent.end());
    };

    channel.Disconnect();
    channel.Reconnect();
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(since(channel.WaitSent(0)), std::vector<int64_t>{});

    channel.Disconnect();
    channel.Reconnect(true);
    const std::vector<int64_t> replayed = Seqs(count - replay + 1, count);
    EXPECT_EQ(since(channel.WaitSent(static_cast<size_t>(count + replay))), replayed);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(since(channel.WaitSent(0)), replayed);
}

}  // namespace
