#pragma once

#include <cstdint>
#include <memory>

#include "sync/event.h"

// A one-bit event (bit 1) over an AnyEvent on a fresh VorelMutex. Shared through shared
// pointers between a waiting requester and whoever delivers its answer.
class SimpleEvent {
  public:
    explicit SimpleEvent(bool autoReset);
    SimpleEvent(const SimpleEvent&) = delete;
    SimpleEvent& operator=(const SimpleEvent&) = delete;

    // True when bit 1 was set within timeout milliseconds.
    bool Wait(uint32_t timeout);
    // Sets bit 1 and wakes every waiter.
    void Set();
    Event& GetEvent() { return *event_; }

  private:
    std::unique_ptr<Event> event_;
};
