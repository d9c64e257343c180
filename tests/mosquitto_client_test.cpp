#include "fleet/mosquitto_client.h"

#include <gtest/gtest.h>

#include <random>
#include <set>

namespace {

// Hosts that lost their broker together must not come back together: each pause lies in the
// second half of its backoff step, spread by the random draw, never past the step itself.
TEST(MosquittoClientTest, ReconnectPausesAreJitteredWithinTheSecondHalfOfTheStep) {
    std::minstd_rand random(7);
    for (const unsigned seconds : {1u, 2u, 4u, 8u, 16u, 30u}) {
        SCOPED_TRACE(seconds);
        const auto step = std::chrono::milliseconds(seconds * 1000);
        EXPECT_EQ(MosquittoClient::JitteredPause(seconds, 0), step / 2);
        EXPECT_EQ(MosquittoClient::JitteredPause(seconds, static_cast<uint32_t>(step.count() / 2)),
                  step);
        EXPECT_LE(MosquittoClient::JitteredPause(seconds, 0xFFFFFFFFu), step);
        std::set<long long> seen;
        for (int host = 0; host < 500; ++host) {
            const auto pause =
                MosquittoClient::JitteredPause(seconds, static_cast<uint32_t>(random()));
            EXPECT_GE(pause, step / 2);
            EXPECT_LE(pause, step);
            seen.insert(pause.count());
        }
        // 500 hosts spread over the half step: hardly any two on the same millisecond.
        EXPECT_GT(seen.size(), 250u);
    }
}

}  // namespace
