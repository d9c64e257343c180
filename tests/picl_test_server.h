#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "json/json_value.h"
#include "picl/socket_byte_stream.h"

// A PICL server for tests: reads frames on its own thread, records every message as text and
// hands it to a handler (on that thread), which may answer with Send. Serves one end of a
// socket pair, or the first connection accepted on a Unix or TCP loopback listener.
class PICLTestServer {
  public:
    using Handler = std::function<void(const JSONObject& message, PICLTestServer& server)>;

    // Serves an already connected end.
    PICLTestServer(std::unique_ptr<SocketByteStream> end, Handler handler);
    // Listens on a Unix socket path (removed first) or on 127.0.0.1 with a free port; serves
    // the first connection.
    static std::unique_ptr<PICLTestServer> ListenUnix(const std::string& path, Handler handler);
    static std::unique_ptr<PICLTestServer> ListenTcp(Handler handler);
    ~PICLTestServer();

    uint16_t Port() const { return port_; }
    // Sends one frame holding the message; false when it could not be written.
    bool Send(const JSONObject& message);
    bool SendRaw(const std::string& bytes);
    // Ends the connection (the client sees end of stream).
    void Close();
    std::vector<std::string> Received();
    // Waits until at least count messages came; false at the deadline.
    bool WaitForMessages(size_t count, std::chrono::milliseconds timeout);

  private:
    PICLTestServer(int listenFd, uint16_t port, Handler handler);
    void Serve();

    Handler handler_;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    std::mutex lock_;
    std::condition_variable changed_;
    std::unique_ptr<SocketByteStream> end_;  // guarded by lock_ until set
    std::vector<std::string> received_;      // guarded by lock_
    bool closed_ = false;                    // guarded by lock_
    std::mutex sendLock_;
    std::thread thread_;
};

// The text the writer makes of a message.
std::string MessageText(const JSONObject& message);
