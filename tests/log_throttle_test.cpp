#include "fleet/log_throttle.h"

#include <gtest/gtest.h>

#include <string>

#include "fleet/reason_throttle.h"

namespace {

using namespace std::chrono_literals;

// A flood's lines: the first of each window pass, the rest are counted and told once.
TEST(LogThrottleTest, LetsAFewLinesThroughPerWindowAndCountsTheRest) {
    LogThrottle throttle("answers refused");
    const auto start = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    std::string summary;
    size_t passed = 0;
    for (int i = 0; i < 1000; ++i) {
        if (throttle.Admit(start + std::chrono::microseconds(i), &summary)) ++passed;
        EXPECT_EQ(summary, "");
    }
    EXPECT_EQ(passed, LogThrottle::kLinesPerWindow);
    // The next window opens with the count of the last, then lets lines through again.
    EXPECT_TRUE(throttle.Admit(start + LogThrottle::kWindow, &summary));
    EXPECT_EQ(summary, std::to_string(1000 - LogThrottle::kLinesPerWindow) +
                           " more answers refused not logged one by one");
    EXPECT_EQ(throttle.Flush(), "");
    for (size_t i = 0; i < LogThrottle::kLinesPerWindow; ++i) {
        throttle.Admit(start + LogThrottle::kWindow, &summary);
    }
    EXPECT_EQ(throttle.Flush(), "1 more answers refused not logged one by one");
}

// A broker that refuses every attempt: each reason is told the first time, then once a minute
// with the count held back. A success forgets them: the next outage is told at once, however
// soon it comes.
TEST(ReasonThrottleTest, TellsEachReasonOnceAMinuteAndAgainAtOnceAfterASuccess) {
    ReasonThrottle throttle;
    const auto start = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    const std::string refused = "connection refused";
    size_t held = 99;
    EXPECT_TRUE(throttle.Admit(refused, start, &held));
    EXPECT_EQ(held, 0u);
    for (int i = 1; i <= 5; ++i) {
        EXPECT_FALSE(throttle.Admit(refused, start + std::chrono::seconds(i), &held));
    }
    // Another reason is its own.
    EXPECT_TRUE(throttle.Admit("not authorised", start + std::chrono::seconds(6), &held));
    EXPECT_EQ(held, 0u);
    EXPECT_FALSE(throttle.Admit(refused, start + ReasonThrottle::kInterval - 1ms, &held));
    EXPECT_TRUE(throttle.Admit(refused, start + ReasonThrottle::kInterval, &held));
    EXPECT_EQ(held, 6u);

    // Connected, then lost again a few seconds later: told at once, with nothing held back.
    const auto later = start + ReasonThrottle::kInterval + std::chrono::seconds(1);
    EXPECT_FALSE(throttle.Admit(refused, later, &held));
    throttle.Reset();
    EXPECT_TRUE(throttle.Admit(refused, later + std::chrono::seconds(2), &held));
    EXPECT_EQ(held, 0u);
    EXPECT_TRUE(throttle.Admit("not authorised", later + std::chrono::seconds(2), &held));
    EXPECT_FALSE(throttle.Admit(refused, later + std::chrono::seconds(3), &held));
}

}  // namespace
