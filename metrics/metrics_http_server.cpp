/*
 * Serves the metrics page with libmicrohttpd, on a socket bound here rather than by the library.
 * Start makes the listening socket with Listen, then hands it to a daemon whose internal thread
 * calls Answer for each request, with the stored PageMaker as the closure. Answer filters on
 * method and path, and Reply queues a copy of the body. Stop, also run by the destructor, stops
 * the daemon once and forgets it.
 */
#include "metrics/metrics_http_server.h"

#include <errno.h>
#include <microhttpd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "metrics/exposition_text.h"

namespace {

// A scraper that stops in the middle of a request does not hold a connection for long.
constexpr unsigned kConnectionTimeoutSeconds = 10;
// These bound how many connections are open at once and the kernel's queue of connections not yet
// accepted.
constexpr unsigned kConnectionLimit = 16;
constexpr int kListenBacklog = 16;

MHD_Result Reply(MHD_Connection* connection, unsigned status, const std::string& body,
                 const char* contentType) {
    MHD_Response* response = MHD_create_response_from_buffer(
        body.size(), const_cast<char*>(body.data()), MHD_RESPMEM_MUST_COPY);
    // Returning MHD_NO makes the library close the connection.
    if (response == nullptr) return MHD_NO;
    MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, contentType);
    if (status == MHD_HTTP_METHOD_NOT_ALLOWED) {
        MHD_add_response_header(response, MHD_HTTP_HEADER_ALLOW, "GET, HEAD");
    }
    const MHD_Result queued = MHD_queue_response(connection, status, response);
    // Queuing takes the library's own reference to the response, so this handle is released at
    // once.
    MHD_destroy_response(response);
    return queued;
}

MHD_Result Answer(void* server, MHD_Connection* connection, const char* url, const char* method,
                  const char*, const char*, size_t* uploadSize, void**) {
    // A request body is not wanted: it is read and dropped.
    if (*uploadSize != 0) {
        *uploadSize = 0;
        return MHD_YES;
    }
    const char* plain = "text/plain; charset=utf-8";
    if (std::strcmp(method, MHD_HTTP_METHOD_GET) != 0 &&
        std::strcmp(method, MHD_HTTP_METHOD_HEAD) != 0) {
        return Reply(connection, MHD_HTTP_METHOD_NOT_ALLOWED, "only GET and HEAD\n", plain);
    }
    if (std::strcmp(url, "/metrics") != 0) {
        return Reply(connection, MHD_HTTP_NOT_FOUND, "the metrics are at /metrics\n", plain);
    }
    // The closure is the server's PageMaker, given to MHD_start_daemon in Start. It is called
    // here, on the library's thread, for every GET or HEAD of /metrics.
    const auto& page = *static_cast<const MetricsHttpServer::PageMaker*>(server);
    return Reply(connection, MHD_HTTP_OK, page(), ExpositionText::kContentType);
}

// A listening socket.
Result<int> Listen(const HostPort& address) {
    const Result<SocketAddress> socketAddress = SocketAddressOf(address);
    if (!socketAddress) {
        return Fail("cannot listen on " + address.Text() + ": " + socketAddress.Problem());
    }
    const int family = socketAddress->family;
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return Fail("cannot make a socket for " + address.Text() + ": " + std::strerror(errno));
    }
    // A restarted service gets its port back while the old connections linger.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, socketAddress->Get(), socketAddress->length) != 0 ||
        ::listen(fd, kListenBacklog) != 0) {
        // The message is built before close, since close can change errno.
        Failure failure = Fail("cannot listen on " + address.Text() + ": " + std::strerror(errno));
        ::close(fd);
        return failure;
    }
    return fd;
}

}  // namespace

MetricsHttpServer::MetricsHttpServer(PageMaker page) : page_(std::move(page)) {}

MetricsHttpServer::~MetricsHttpServer() {
    Stop();
}

Status MetricsHttpServer::Start(const HostPort& address) {
    const Result<int> listening = Listen(address);
    if (!listening) return listening.Forward();
    const int fd = listening.Value();
    unsigned flags = MHD_USE_AUTO_INTERNAL_THREAD;
    // The library must be told when the socket it is given is IPv6.
    if (address.IsIpv6()) flags |= MHD_USE_IPv6;
    daemon_ = MHD_start_daemon(flags, 0, nullptr, nullptr, &Answer, const_cast<PageMaker*>(&page_),
                               MHD_OPTION_LISTEN_SOCKET, fd, MHD_OPTION_CONNECTION_TIMEOUT,
                               kConnectionTimeoutSeconds, MHD_OPTION_CONNECTION_LIMIT,
                               kConnectionLimit, MHD_OPTION_END);
    if (daemon_ == nullptr) {
        ::close(fd);
        return Fail("cannot serve on " + address.Text() + ": the HTTP server did not start");
    }
    return Done();
}

void MetricsHttpServer::Stop() {
    // This check lets Stop run more than once, as the destructor does after an explicit Stop.
    if (daemon_ == nullptr) return;
    MHD_stop_daemon(daemon_);
    daemon_ = nullptr;
}
