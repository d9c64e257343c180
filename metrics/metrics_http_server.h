#pragma once

#include <functional>
#include <string>

#include "base/host_port.h"
#include "base/result.h"

struct MHD_Daemon;

// Serves one page at /metrics over HTTP with libmicrohttpd, from a thread of the library's own.
// GET and HEAD of /metrics get the page as made at that moment; other paths get 404, other
// methods 405. The socket is bound and listening once Start is done, so that a port in use is
// said at start, with the system's reason.
class MetricsHttpServer {
  public:
    // Called on the server's thread for every request of the page.
    using PageMaker = std::function<std::string()>;

    explicit MetricsHttpServer(PageMaker page);
    MetricsHttpServer(const MetricsHttpServer&) = delete;
    MetricsHttpServer& operator=(const MetricsHttpServer&) = delete;
    ~MetricsHttpServer();

    // Fails with one line ("cannot listen on 127.0.0.1:9464: Address already in use").
    Status Start(const HostPort& address);
    // Closes the socket and joins the server's thread; a request under way is finished first.
    void Stop();

  private:
    const PageMaker page_;
    MHD_Daemon* daemon_ = nullptr;
};
