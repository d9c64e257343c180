/*
 * Tests the platform shims and VorelMutex: a critical section that its owner can re-enter and that
 * stays held until every entry has been left, a performance counter that ticks in nanoseconds, and
 * a mutex whose copies all share one lock that the holding thread can re-enter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/critical_section.h"
#include "platform/performance_counter.h"
#include "sync/vorel_mutex.h"

TEST(CriticalSection, OwnerReentersAndOthersWaitUntilFullyLeft) {
    platform::CriticalSection section;
    platform::InitializeCriticalSection(&section);
    platform::EnterCriticalSection(&section);
    EXPECT_TRUE(platform::TryEnterCriticalSection(&section));  // re-entry by the owner

    std::atomic<bool> otherGotIn{false};
    // Another thread's TryEnter must fail while the owner holds the section; joining before the
    // check makes the result visible here.
    std::thread other([&] { otherGotIn = platform::TryEnterCriticalSection(&section); });
    other.join();
    EXPECT_FALSE(otherGotIn);

    platform::LeaveCriticalSection(&section);
    std::thread stillHeld([&] { otherGotIn = platform::TryEnterCriticalSection(&section); });
    stillHeld.join();
    EXPECT_FALSE(otherGotIn) << "one leave of two entries must keep the section held";

    platform::LeaveCriticalSection(&section);
    // After the second leave the entry count is back to zero, so another thread gets in; it leaves
    // again so that DeleteCriticalSection is not called on a held section.
    std::thread free([&] {
        otherGotIn = platform::TryEnterCriticalSection(&section);
        if (otherGotIn) platform::LeaveCriticalSection(&section);
    });
    free.join();
    EXPECT_TRUE(otherGotIn);
    platform::DeleteCriticalSection(&section);
}

TEST(PerformanceCounter, IsMonotonicInNanoseconds) {
    int64_t frequency = 0;
    ASSERT_TRUE(platform::QueryPerformanceFrequency(&frequency));
    // A frequency of 1,000,000,000 ticks per second makes one tick a nanosecond, so a 2 ms sleep
    // must advance the counter by at least 2,000,000.
    EXPECT_EQ(frequency, 1000000000);
    int64_t first = 0;
    int64_t second = 0;
    ASSERT_TRUE(platform::QueryPerformanceCounter(&first));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(platform::QueryPerformanceCounter(&second));
    EXPECT_GE(second - first, 2000000);
}

TEST(VorelMutex, CopiesShareOneLock) {
    VorelMutex original;
    VorelMutex copy = original;
    std::lock_guard<VorelMutex> guard(original);
    std::atomic<bool> copyLocked{true};
    std::thread other([&] {
        copyLocked = copy.try_lock();
        if (copyLocked) copy.unlock();
    });
    other.join();
    EXPECT_FALSE(copyLocked);
    EXPECT_TRUE(copy.try_lock()) << "the holding thread re-enters through any copy";
    copy.unlock();
}

TEST(VorelMutex, SerializesManyThreads) {
    VorelMutex mutex;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Each thread captures its own copy of the mutex by value; 4 threads times 10000
        // increments reach 40000 only if every copy locks the same underlying lock.
        threads.emplace_back([&, shared = mutex]() mutable {
            for (int i = 0; i < 10000; ++i) {
                std::lock_guard<VorelMutex> guard(shared);
                ++counter;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter, 40000);
}
