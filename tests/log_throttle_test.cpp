#include "fleet/log_throttle.h"

#include <gtest/gtest.h>

#include <string>

namespace {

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

}  // namespace
