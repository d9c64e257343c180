/*
 * Exercise the bit-flag event: Set ORs bits into a 32-bit word, and Wait(mask, ms) returns the
 * whole word once any mask bit is on, or 0 at its timeout. WaitAll needs every mask bit, and
 * predicate waits test the whole word. On a successful mask wait, an auto-reset event clears only
 * the mask bits; on a satisfied predicate it clears every bit. Manual-reset events keep bits until
 * Reset. SimpleEvent wraps one event and signals through bit 1 alone.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <boost/thread/condition_variable.hpp>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "sync/any_event.h"
#include "sync/simple_event.h"
#include "sync/vorel_mutex.h"

namespace {

using VorelEvent = AnyEvent<VorelMutex, boost::condition_variable_any>;
using Clock = std::chrono::steady_clock;

// Truncates to whole milliseconds, so 120.9 ms reads as 120, and the lower bounds below pass only
// when the wait really lasted that long.
int64_t MillisecondsSince(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

}  // namespace

TEST(Event, SetBeforeWaitIsNotLostAndAutoResetConsumesIt) {
    // The constructor's flag picks auto-reset (true) over manual reset (false); a timeout of 0
    // makes Wait poll and return at once.
    VorelEvent event(true);
    event.Set(1);
    EXPECT_EQ(event.Wait(1u, 0u), 1u);
    EXPECT_EQ(event.Wait(1u, 0u), 0u);
}

TEST(Event, ManualResetKeepsBitsUntilReset) {
    VorelEvent event(false);
    event.Set(1);
    EXPECT_EQ(event.Wait(1u, 0u), 1u);
    EXPECT_EQ(event.Wait(1u, 0u), 1u);
    event.Reset(1);
    EXPECT_EQ(event.Wait(1u, 0u), 0u);
}

TEST(Event, WaitReturnsWholeFlagWordAndClearsOnlyMaskBits) {
    VorelEvent event(true);
    event.Set(0x6);
    // The whole word 0x6 comes back though only 0x2 was asked, but only 0x2 is cleared, so 0x4 is
    // left for the third wait.
    EXPECT_EQ(event.Wait(0x2u, 0u), 0x6u);
    EXPECT_EQ(event.Wait(0x2u, 0u), 0u) << "bit 2 was consumed";
    EXPECT_EQ(event.Wait(0x4u, 0u), 0x4u) << "bit 4 was not in the first mask";
}

TEST(Event, AnyBitWakesWaitButWaitAllNeedsEveryBit) {
    VorelEvent event(false);
    event.Set(2);
    // Manual reset keeps the 2. One mask bit is enough for Wait, but WaitAll on 3 sits out its
    // full 50 ms until Set(1) completes the mask.
    EXPECT_EQ(event.Wait(3u, 50u), 2u);
    const auto start = Clock::now();
    EXPECT_FALSE(event.WaitAll(3u, 50u));
    EXPECT_GE(MillisecondsSince(start), 50);
    event.Set(1);
    EXPECT_TRUE(event.WaitAll(3u, 50u));
}

TEST(Event, WaitAllWithAutoResetClearsMaskBitsOnly) {
    VorelEvent event(true);
    event.Set(0x7);
    EXPECT_TRUE(event.WaitAll(0x3u));
    EXPECT_EQ(event.Wait(0xFFu, 0u), 0x4u);
}

// The timed predicate overload answers true or false; the untimed one returns the word that
// satisfied it, here 0x5.
TEST(Event, PredicateWaitsClearEveryBitWithAutoReset) {
    VorelEvent event(true);
    event.Set(0x9);
    EXPECT_TRUE(event.Wait([](uint32_t flags) { return (flags & 1) != 0; }, 0u));
    EXPECT_EQ(event.Wait(0xFFFFFFFFu, 0u), 0u) << "bit 8 went too, though unasked";

    event.Set(0x5);
    EXPECT_EQ(event.Wait([](uint32_t flags) { return flags == 0x5; }), 0x5u);
    EXPECT_EQ(event.Wait(0xFFFFFFFFu, 0u), 0u);
}

TEST(Event, PredicateTimedWaitFailsAtDeadlineWithoutClearing) {
    VorelEvent event(true);
    event.Set(0x2);
    // An unmet predicate leaves the word untouched at its deadline, so the 0x2 is still there to
    // be consumed.
    EXPECT_FALSE(event.Wait([](uint32_t flags) { return (flags & 1) != 0; }, 20u));
    EXPECT_EQ(event.Wait(0x2u, 0u), 0x2u);
}

TEST(Event, TimedWaitReturnsNearItsDeadline) {
    VorelEvent event(true);
    const auto start = Clock::now();
    EXPECT_EQ(event.Wait(1u, 120u), 0u);
    const int64_t elapsed = MillisecondsSince(start);
    EXPECT_GE(elapsed, 120);
    EXPECT_LT(elapsed, 1000);
}

TEST(Event, SetFromAnotherThreadWakesATimedWait) {
    VorelEvent event(true);
    std::thread setter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        event.Set(4);
    });
    const auto start = Clock::now();
    // The setter sleeps first, so the wait is normally blocked when Set arrives; finishing under
    // 4000 ms shows that the Set woke it, not the 5000 ms timeout.
    EXPECT_EQ(event.Wait(4u, 5000u), 4u);
    EXPECT_LT(MillisecondsSince(start), 4000);
    setter.join();
}

TEST(Event, UntimedWaitsWakeOnSet) {
    VorelEvent event(true);
    std::atomic<int> woke{0};
    std::thread any([&] {
        event.Wait(1u);
        ++woke;
    });
    std::thread all([&] {
        event.WaitAll(6u);
        ++woke;
    });
    // Each wait clears only its own mask bits, so Set(1) frees the any-bit waiter and Set(6) the
    // all-bits one, in whatever order the threads run.
    event.Set(1);
    event.Set(6);
    any.join();
    all.join();
    EXPECT_EQ(woke, 2);
}

TEST(Event, AutoResetHandsOneSetToExactlyOneWaiter) {
    VorelEvent event(true);
    std::atomic<int> woke{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            // One Set on an auto-reset event is taken by one waiter; the other two find bit 1
            // cleared and time out with 0 after 300 ms.
            if (event.Wait(1u, 300u) != 0) ++woke;
        });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    event.Set(1);
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(woke, 1);
}

TEST(SimpleEvent, WaitsForBitOne) {
    SimpleEvent event(true);
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0));
    event.GetEvent().Set(2);
    EXPECT_FALSE(event.Wait(0)) << "only bit 1 counts";
}

TEST(SimpleEvent, UnsignalledWaitRunsOutAfterItsTimeout) {
    SimpleEvent event(true);
    const auto start = Clock::now();
    EXPECT_FALSE(event.Wait(3000));
    const int64_t elapsed = MillisecondsSince(start);
    EXPECT_GE(elapsed, 3000);
    EXPECT_LT(elapsed, 4500);
}

TEST(SimpleEvent, ManyThreadsPingPongWithoutLosingASet) {
    // Each pair bounces a signal back and forth; a lost Set would stall a pair until time-out.
    constexpr size_t kPairs = 4;
    constexpr int kRounds = 500;
    std::atomic<int> missed{0};
    std::vector<std::thread> threads;
    std::vector<std::shared_ptr<SimpleEvent>> pings, pongs;
    for (size_t i = 0; i < kPairs; ++i) {
        pings.push_back(std::make_shared<SimpleEvent>(true));
        pongs.push_back(std::make_shared<SimpleEvent>(true));
    }
    for (size_t i = 0; i < kPairs; ++i) {
        // Each lambda holds its own copies of its pair's shared_ptrs. With auto-reset, each Set is
        // consumed by one Wait, which keeps the two threads in lockstep for kRounds rounds. The
        // 5000 ms timeout turns a stall into a count in missed instead of a hang.
        threads.emplace_back([&, ping = pings[i], pong = pongs[i]] {
            for (int r = 0; r < kRounds; ++r) {
                ping->Set();
                if (!pong->Wait(5000)) ++missed;
            }
        });
        threads.emplace_back([&, ping = pings[i], pong = pongs[i]] {
            for (int r = 0; r < kRounds; ++r) {
                if (!ping->Wait(5000)) ++missed;
                pong->Set();
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(missed, 0);
}
