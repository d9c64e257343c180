#pragma once

#include <atomic>
#include <cstddef>
#include <thread>

// A relay on the loopback address in front of a TCP server a test started: it forwards every
// connection to the server byte for byte, both ways, and counts the connections it took. That
// count is what the client did, however the server logs (or fails to log) each one: a TLS
// handshake the server refuses at once, say.
class TcpRelay {
  public:
    explicit TcpRelay(int serverPort);
    TcpRelay(const TcpRelay&) = delete;
    TcpRelay& operator=(const TcpRelay&) = delete;
    // Closes every connection and ends the relay's thread.
    ~TcpRelay();

    // Where clients connect; 0 when the relay could not listen.
    int Port() const { return port_; }
    // Connections taken so far.
    size_t Connections() const { return connections_.load(); }

  private:
    void Run();

    const int serverPort_;
    int listener_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};  // written to stop the thread
    std::atomic<size_t> connections_{0};
    std::thread thread_;
};
