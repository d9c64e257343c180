#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "json/json_value.h"
#include "picl/socket_byte_stream.h"

// Stands between a PICL client and its server on two connected ends: every message of the
// server's goes on to the client unchanged, and every message of the client's goes through a
// filter, which decides what the server gets instead: the message itself, nothing (the request
// is held back or dropped), or another one. When either side ends its connection, the relay ends
// the other.
class PICLRelay {
  public:
    // Called on the relay's thread for each message of the client's; what it returns is sent to
    // the server in its place, in order.
    using Filter = std::function<std::vector<JSONObject>(const JSONObject& message)>;

    PICLRelay(std::unique_ptr<SocketByteStream> client, std::unique_ptr<SocketByteStream> server,
              Filter filter);
    PICLRelay(const PICLRelay&) = delete;
    PICLRelay& operator=(const PICLRelay&) = delete;
    // Ends both connections and joins both threads.
    ~PICLRelay();

    // Sends a message to the server as if the client had (a request held back, sent late);
    // false when it could not be written.
    bool SendToServer(const JSONObject& message);

  private:
    void FromClient();
    void FromServer();
    void End();

    const std::unique_ptr<SocketByteStream> client_;
    const std::unique_ptr<SocketByteStream> server_;
    const Filter filter_;
    std::mutex toServerLock_;  // serializes writes to server_: the relay's and SendToServer's
    std::thread fromClient_;
    std::thread fromServer_;
};
