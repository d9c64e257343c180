/*
 * Tests for ReconnectLoop, which takes a connect callback that returns whether it succeeded and a
 * catch-up callback that receives the number of tries. After ConnectionLost, the loop calls
 * connect with growing pauses until it succeeds, then calls catch-up once. The tests check the
 * pause schedule, that nothing runs before a loss, that a loss raised inside catch-up starts
 * another attempt, and that Stop interrupts a pause.
 */
#include "session/reconnect_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

TEST(ReconnectLoopTest, PauseDoublesFromOneTenthOfASecondUpToFive) {
    // The pause is 100 ms times 2^(attempt-1), capped at 5000: attempt 7 would double 3200 to
    // 6400, so it gets 5000.
    const uint32_t expected[] = {100, 200, 400, 800, 1600, 3200, 5000, 5000};
    for (int attempt = 1; attempt <= 8; ++attempt) {
        EXPECT_EQ(ReconnectLoop::PauseBefore(attempt), expected[attempt - 1]) << attempt;
    }
    // The cap still holds far past the point where doubling would first exceed it.
    EXPECT_EQ(ReconnectLoop::PauseBefore(1000), 5000u);
}

TEST(ReconnectLoopTest, DoesNothingUntilTheConnectionIsLost) {
    std::atomic<int> attempts{0};
    ReconnectLoop loop(
        [&] {
            ++attempts;
            return true;
        },
        [](int) {});
    // 150 ms is longer than a first 100 ms pause, so an attempt would already have happened if the
    // loop started without a loss.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(attempts.load(), 0);
    EXPECT_TRUE(loop.WaitUntilConnected(0));
    EXPECT_EQ(loop.Reconnections(), 0u);
}

TEST(ReconnectLoopTest, RetriesUntilConnectedThenCatchesUpOnce) {
    std::atomic<int> attempts{0};
    std::mutex lock;
    std::vector<int> caughtUp;
    // Connect fails twice and succeeds on its third call, so catch-up should run once with tries
    // equal to 3.
    ReconnectLoop loop([&] { return ++attempts >= 3; },
                       [&](int tries) {
                           std::lock_guard<std::mutex> hold(lock);
                           caughtUp.push_back(tries);
                       });
    const auto start = std::chrono::steady_clock::now();
    loop.ConnectionLost();
    ASSERT_TRUE(loop.WaitForReconnection(0, 5000));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(attempts.load(), 3);
    // Paused 100 + 200 + 400 ms before the three attempts.
    EXPECT_GE(took, std::chrono::milliseconds(700));
    std::lock_guard<std::mutex> hold(lock);
    EXPECT_EQ(caughtUp, std::vector<int>{3});
    EXPECT_EQ(loop.Reconnections(), 1u);
}

TEST(ReconnectLoopTest, ALossDuringCatchUpConnectsAgain) {
    std::atomic<int> attempts{0};
    std::atomic<int> catchUps{0};
    // The catch-up lambda needs the loop's address before the loop exists, so it reads the
    // pointer, which is set just after construction.
    ReconnectLoop* self = nullptr;
    ReconnectLoop loop(
        [&] {
            ++attempts;
            return true;
        },
        [&](int) {
            // The first catch-up finds the connection gone again.
            if (++catchUps == 1) self->ConnectionLost();
        });
    self = &loop;
    loop.ConnectionLost();
    ASSERT_TRUE(loop.WaitForReconnection(0, 5000));
    // One attempt follows the first loss and another follows the loss raised inside the first
    // catch-up, yet only one reconnection is expected to count.
    EXPECT_EQ(attempts.load(), 2);
    EXPECT_EQ(catchUps.load(), 2);
    EXPECT_EQ(loop.Reconnections(), 1u);
}

TEST(ReconnectLoopTest, StopEndsAPendingPauseAtOnce) {
    ReconnectLoop loop([] { return false; }, [](int) {});
    loop.ConnectionLost();
    // After 350 ms, the 100 and 200 ms pauses are over and the loop is inside the 400 ms pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(350));  // into the longer pauses
    const auto start = std::chrono::steady_clock::now();
    loop.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
    // Connect never succeeds, so the loop is still not connected after Stop.
    EXPECT_FALSE(loop.WaitUntilConnected(0));
}

}  // namespace
