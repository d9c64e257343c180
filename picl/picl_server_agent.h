#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "json/json_value.h"
#include "picl/byte_stream.h"
#include "picl/pending_request.h"
#include "properties/property_table.h"
#include "sync/vorel_mutex.h"

// The host's client of the printer's property server. Requests go out on the stream under the
// send lock; a receiving thread (started on connect, joined on disconnect and destruction) reads
// frames, hands answers to the pending requests they match and applies every value of a known
// property through FromString, an answer's too, so subscribers run on that thread. The send lock
// and the pending lock are never held together nor while waiting.
class PICLServerAgent {
  public:
    PICLServerAgent();
    PICLServerAgent(const PICLServerAgent&) = delete;
    PICLServerAgent& operator=(const PICLServerAgent&) = delete;
    virtual ~PICLServerAgent();

    // Connects to a server on a Unix domain socket path; false (and not connected) on failure.
    virtual bool ConnectUnix(const std::string& path);
    // Connects over TCP to a loopback address (127.0.0.0/8, ::1, localhost) and port.
    virtual bool ConnectTcp(const std::string& address, uint16_t port);
    // Takes over an already connected stream (for example one end of a socket pair). False, and
    // the stream dropped, when a connection is up already.
    virtual bool Attach(std::unique_ptr<ByteStream> stream);
    // Closes the stream and joins the receiving thread; requests still waiting for an answer
    // fail at once (so that a stop does not sit out their time-outs).
    virtual void Disconnect();
    virtual bool IsConnected() const;
    // Asks the component for all its current and future properties and waits at most timeout
    // milliseconds for the answer; every property in it that is not known yet is created with
    // its own kind in the component's table, and later properties of the component join it as
    // they are pushed. False when no answer came or the server does not know the component.
    virtual bool SubscribeAllCurrentAndNewProperties(const std::string& component,
                                                     uint32_t timeout);
    // Asks again for the value of every known property of every component (after a reconnect,
    // so that nothing stays stale) in one message; the answers arrive as updates, so timeout is
    // not waited on. False when not connected or the request could not be sent.
    virtual bool RefreshKnownProperties(uint32_t timeout);
    // Subscribes to one property without waiting: the answer goes to the request registered for
    // it beforehand (RegisterPendingRequest). Not counted in GetRequestCount: the host's liveness
    // probe sends it, for a property subscribed already, not the plugin. False when not
    // connected or the message could not be sent.
    virtual bool SendSubscribeRequest(const PropertySubscribeRequest& request);
    // When the receiving thread last took in a whole frame (steady clock), or when the
    // connection was made if none came since; the epoch before any: proof that the server still
    // talks.
    std::chrono::steady_clock::time_point LastFrameAt() const;
    // Called on the receiving thread when the connection ends by itself (not by Disconnect). It
    // may connect again; it must not destroy the agent.
    virtual void SetDisconnectHandler(std::function<void()> handler);
    // Called on the receiving thread, with no lock of the agent held, after a message made a
    // property the agent did not know join a component's table (pushed, answered after its
    // requester stopped waiting, or in a subscribe-all answer).
    void SetNewPropertyListener(std::function<void()> listener);
    // How many request messages went out since construction: subscribe, subscribe-all and
    // refresh requests; set requests are not counted.
    virtual uint64_t GetRequestCount() const;
    // How many frames were dropped because there was not enough memory to take them in.
    uint64_t GetDroppedFrameCount() const;
    // How long the receiving thread has been handling the message it took in last (its
    // subscribers run then), or zero while it waits for the next one or no connection is up: a
    // watchdog's proof that the thread is not stuck.
    std::chrono::steady_clock::duration HandlingFor() const;
    // The table of a component's known properties, or null when none is known.
    virtual PropertyTable* GetComponentTable(const std::string& component);
    // Asks the component to take a value (text with JSON string escaping applied). No answer
    // is read; false when the message could not be sent.
    virtual bool SetProperty(const std::string& component, const std::string& groupGuid,
                             const std::string& propertyGuid, const std::string& escapedValue);

    // State shared with the request-and-answer rendezvous.
    VorelMutex sendLock;
    std::atomic<ByteStream*> stream{nullptr};  // null while not connected; written under sendLock
    VorelMutex pendingLock;
    std::deque<PendingRequest> pending;  // guarded by pendingLock
    VorelMutex componentTablesLock;
    std::map<std::string, std::unique_ptr<PropertyTable>>
        componentTables;  // guarded by componentTablesLock
    std::atomic<uint64_t> requestCount{0};
    // Answers handed to a waiting Subscribe whose property is not in its table yet, keyed by
    // component and property key, with the latest value pushed meanwhile so that it is not lost.
    struct UnclaimedAnswer {
        bool updated = false;
        std::string value;
    };
    std::map<std::pair<std::string, std::string>, UnclaimedAnswer>
        unclaimedAnswers;  // guarded by componentTablesLock

  private:
    struct Connection;
    struct SubscribeAllWaiter;

    void ReceiveLoop(Connection* connection);
    void HandleMessage(const JSONObject& root);
    void TellNewProperties();
    // Each true when the message made a property join a component's table.
    void DroppedForMemory();
    // Wakes every requester still waiting, without an answer.
    void FailWaitingRequests();
    bool HandlePropertyGetResponses(const JSONObject& root);
    bool HandleGetAllPropertiesResponses(const JSONObject& root);
    // Ends a connection taken out of connection_: stops and joins its receiving thread.
    static void Finish(std::unique_ptr<Connection> connection);

    std::mutex connectionLock_;  // serializes connecting and disconnecting; taken before sendLock
    std::unique_ptr<Connection> connection_;  // guarded by connectionLock_
    bool destroying_ = false;                 // guarded by connectionLock_
    // Components asked for all their properties, and those whose server said yes.
    std::set<std::string> subscribeAllRequested_;  // guarded by componentTablesLock
    std::set<std::string> subscribedAll_;          // guarded by componentTablesLock
    std::deque<std::shared_ptr<SubscribeAllWaiter>> subscribeAllWaiters_;  // guarded by pendingLock
    std::mutex handlerLock_;
    std::function<void()> disconnectHandler_;    // guarded by handlerLock_
    std::function<void()> newPropertyListener_;  // guarded by handlerLock_
    std::atomic<uint64_t> droppedFrames_{0};
    // When the receiving thread began handling its current message (steady clock ticks), 0
    // while it handles none.
    std::atomic<int64_t> handlingSince_{0};
    // When the last whole frame came in (steady clock ticks), 0 before the first.
    std::atomic<int64_t> lastFrame_{0};
};
