#pragma once

#include <boost/chrono/duration.hpp>
#include <boost/thread/condition_variable.hpp>
#include <cstdint>
#include <mutex>

#include "platform/performance_counter.h"
#include "sync/event.h"

// Event on any lock type and any condition variable that works with it. Deadlines come from the
// monotonic performance counter; the remaining time is handed to the condition variable rounded
// up to whole milliseconds, and the condition is tested one last time at the deadline.
template <class Lock, class Condition>
class AnyEvent : public Event {
  public:
    explicit AnyEvent(bool autoReset) : Event(autoReset) {}

    uint32_t Wait(uint32_t mask, uint32_t timeout) override {
        std::unique_lock<Lock> guard(lock_);
        if (!WaitUntil(guard, Deadline(timeout), [&] { return (flags & mask) != 0; })) return 0;
        const uint32_t found = flags;
        if (autoReset) flags &= ~mask;
        return found;
    }

    uint32_t Wait(uint32_t mask) override {
        std::unique_lock<Lock> guard(lock_);
        while ((flags & mask) == 0) condition_.wait(guard);
        const uint32_t found = flags;
        if (autoReset) flags &= ~mask;
        return found;
    }

    bool Wait(Predicate predicate, uint32_t timeout) override {
        std::unique_lock<Lock> guard(lock_);
        if (!WaitUntil(guard, Deadline(timeout), [&] { return predicate(flags); })) return false;
        if (autoReset) flags = 0;
        return true;
    }

    uint32_t Wait(Predicate predicate) override {
        std::unique_lock<Lock> guard(lock_);
        while (!predicate(flags)) condition_.wait(guard);
        const uint32_t found = flags;
        if (autoReset) flags = 0;
        return found;
    }

    bool WaitAll(uint32_t mask, uint32_t timeout) override {
        std::unique_lock<Lock> guard(lock_);
        if (!WaitUntil(guard, Deadline(timeout), [&] { return (flags & mask) == mask; })) {
            return false;
        }
        if (autoReset) flags &= ~mask;
        return true;
    }

    bool WaitAll(uint32_t mask) override {
        std::unique_lock<Lock> guard(lock_);
        while ((flags & mask) != mask) condition_.wait(guard);
        if (autoReset) flags &= ~mask;
        return true;
    }

    void Set(uint32_t mask) override {
        {
            std::lock_guard<Lock> guard(lock_);
            flags |= mask;
        }
        // Waking after the unlock spares the woken threads a trip back to sleep on the lock.
        condition_.notify_all();
    }

    void Reset(uint32_t mask) override {
        std::lock_guard<Lock> guard(lock_);
        flags &= ~mask;
    }

  private:
    static int64_t Now() {
        int64_t count = 0;
        int64_t frequency = 1;
        platform::QueryPerformanceCounter(&count);
        platform::QueryPerformanceFrequency(&frequency);
        // Split the scaling so that large counters do not overflow.
        return count / frequency * 1000000000 + count % frequency * 1000000000 / frequency;
    }

    static int64_t Deadline(uint32_t timeout) {
        return Now() + static_cast<int64_t>(timeout) * 1000000;
    }

    template <class Condition_>
    bool WaitUntil(std::unique_lock<Lock>& guard, int64_t deadline, Condition_ holds) {
        while (!holds()) {
            const int64_t remaining = deadline - Now();
            if (remaining <= 0) return holds();
            const int64_t milliseconds = (remaining + 999999) / 1000000;
            condition_.wait_for(guard, boost::chrono::milliseconds(milliseconds));
        }
        return true;
    }

    Lock lock_;
    Condition condition_;
};
