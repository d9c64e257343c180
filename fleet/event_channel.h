#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Where the alarm journal's events go out (the broker's events topic): what the relay of the
// events needs of the bridge, and what a test puts in its place.
class EventChannel {
  public:
    // Told without the channel's locks after every connection (events refused meanwhile may go
    // now) and when the other side acknowledged the event with seq.
    struct Handlers {
        std::function<void()> connected;
        // Told before connected when the new connection goes to another broker than the last:
        // what the last one acknowledged shortly before it went may never have reached this
        // one (a bridge between them forwards it later, or lost it with the broker).
        std::function<void()> otherBroker;
        std::function<void(int64_t seq)> acknowledged;
    };

    virtual ~EventChannel() = default;
    // The channel carries events from now on; empty handlers to stop. From any thread.
    virtual void SetEventHandlers(Handlers handlers) = 0;
    // Sends one event; false while there is no connection, or when it was refused. An event
    // taken is the channel's until acknowledged: it sends it again itself on a new connection
    // (as libmosquitto does with QoS 1), so that it is not sent twice.
    virtual bool PublishEvent(int64_t seq, const std::string& payload) = 0;
};
