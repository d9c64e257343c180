#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "base/result.h"
#include "json/json_value.h"
#include "picl/picl_protocol.h"
#include "simulator/line_output.h"
#include "simulator/printer_state.h"

// Serves a PrinterState to PICL clients on a Unix domain socket and/or loopback TCP. One
// thread runs a poll loop over every socket, so no client can hold up another: sockets are
// non-blocking, each client has its own input and output buffers. A frame whose text is not a
// well-formed request is dropped (and logged) while its client stays; a client whose frame
// header is broken (no magic, an oversized length), or whose unread output passes a bound, is
// dropped. Changes of the state are pushed to every client subscribed to the property or to
// its component; set requests are applied to the state and logged on the output.
class SimulatorServer {
  public:
    // A client whose unread output grows past this is dropped.
    static const size_t kMaxPendingOutput = 8 * 1024 * 1024;
    // Connections beyond this many are closed at once.
    static const size_t kMaxClients = 64;

    SimulatorServer(PrinterState& state, LineOutput& output);
    SimulatorServer(const SimulatorServer&) = delete;
    SimulatorServer& operator=(const SimulatorServer&) = delete;
    ~SimulatorServer();

    // Listening sockets, before Start. A stale socket file left at the path by a dead server is
    // replaced; anything else there is an error. "@name" is an abstract address (no file). The
    // address (the path) is added to Addresses.
    Status ListenUnix(const std::string& path);
    // A loopback ADDRESS:PORT as kPrinterServerListen reads it (base/host_port.h); other
    // addresses are refused. Port 0 picks a free port; Addresses then names the chosen one.
    Status ListenTcp(const std::string& address);
    std::vector<std::string> Addresses() const { return addresses_; }

    // Starts the loop thread and the pushing of changes.
    Status Start();
    // Serves a socket that is connected already (one end of a socket pair, for a client in the
    // same process) as a client from now on; false, with the descriptor closed, when
    // kMaxClients are connected. After Start.
    bool Serve(int fd);
    // Closes every connection and the listeners and joins the thread; removes the socket
    // file. Safe to call more than once.
    void Stop();
    // Closes every client connection now; the listeners stay open.
    void DropClients();
    // Clients connected and not dropped.
    size_t ClientCount() const;

  private:
    struct Client {
        int fd = -1;
        uint64_t id = 0;
        std::string input;                 // poll thread only
        std::string output;                // guarded by lock_
        bool dropped = false;              // guarded by lock_
        std::string dropReason;            // guarded by lock_
        std::set<size_t> properties;       // guarded by lock_
        std::set<std::string> components;  // guarded by lock_
    };

    void Loop();
    void CloseDropped();
    void Accept(int listener);
    // Takes a connected non-blocking descriptor as a client; false, closing it, when full.
    bool Adopt(int fd);
    void Receive(Client& client);
    void Send(Client& client);
    bool HandleFrame(Client& client, const std::string& frame);
    // Fails for a message that is not a well-formed request.
    Status HandleMessage(Client& client, const JSONObject& root);
    void AnswerSubscriptions(Client& client, const std::vector<PropertySubscribeRequest>& requests,
                             bool subscribe);
    void AnswerSubscribeAll(Client& client, const std::vector<std::string>& components);
    void ApplySetRequest(const PropertySetRequest& request);
    void OnChange(size_t index, const std::string& value);
    // Both with lock_ held.
    void Enqueue(Client& client, const std::string& frame);
    void Drop(Client& client, const std::string& reason);
    void Wake();

    PrinterState& state_;
    LineOutput& output_;
    const Log log_;
    std::vector<int> listeners_;
    std::vector<std::string> addresses_;
    std::string socketPath_;  // removed on Stop
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::thread thread_;
    std::atomic<bool> stopping_{false};
    bool started_ = false;

    mutable std::mutex lock_;
    std::map<uint64_t, std::unique_ptr<Client>> clients_;  // changed by the poll thread only
    uint64_t nextClientId_ = 1;
};
