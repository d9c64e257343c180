#pragma once

#include <memory>

namespace platform {
struct CriticalSection;
}

// A copyable handle to one critical section. Copies share the same lock, which is deleted when
// the last copy goes; the holding thread may lock it again (it must unlock as often). Meets the
// Lockable requirements, so it works with std::lock_guard and boost::condition_variable_any.
class VorelMutex {
  public:
    VorelMutex();

    void lock();
    void unlock();
    // True when the calling thread now holds the lock; never waits.
    bool try_lock();

  private:
    std::shared_ptr<platform::CriticalSection> section_;
};
