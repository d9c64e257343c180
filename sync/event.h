#pragma once

#include <cstdint>
#include <functional>

// An event over a 32-bit flag word. Bits stay set until a successful auto-reset wait or Reset
// clears them, so a Set before anybody waits is never lost. Any thread may Set, Reset or wait;
// several may wait at once. Time-outs are in milliseconds; a timed wait that reaches its deadline
// reports 0 or false. Must not be destroyed while a thread waits on it.
class Event {
  public:
    using Predicate = std::function<bool(uint32_t)>;

    explicit Event(bool autoReset) : autoReset(autoReset) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    virtual ~Event() = default;

    // Wakes when any bit of mask is set; returns the flag word as found then, 0 on time-out.
    // With autoReset the mask bits are cleared.
    virtual uint32_t Wait(uint32_t mask, uint32_t timeout) = 0;
    virtual uint32_t Wait(uint32_t mask) = 0;
    // Wakes when predicate(flags) holds; with autoReset every bit is cleared.
    virtual bool Wait(Predicate predicate, uint32_t timeout) = 0;
    virtual uint32_t Wait(Predicate predicate) = 0;
    // Wakes when every bit of mask is set; with autoReset the mask bits are cleared.
    virtual bool WaitAll(uint32_t mask, uint32_t timeout) = 0;
    virtual bool WaitAll(uint32_t mask) = 0;
    // Sets the bits and wakes every waiter.
    virtual void Set(uint32_t mask) = 0;
    // Clears the bits; wakes nobody.
    virtual void Reset(uint32_t mask) = 0;

  protected:
    uint32_t flags = 0;  // guarded by the implementation's lock
    const bool autoReset;
};
