#include "tests/webhook_receiver.h"

#include <arpa/inet.h>
#include <microhttpd.h>
#include <netinet/in.h>

#include <cstring>

// A request's body grows in the connection's context until the request is complete.
struct WebhookCallbacks {
    static MHD_Result Answer(void* self, MHD_Connection* connection, const char*,
                             const char* method, const char*, const char* data, size_t* size,
                             void** request) {
        // The first call carries only headers, so returning here sets up the buffer that every
        // later call for this request reuses.
        if (*request == nullptr) {
            *request = new std::string;
            return MHD_YES;
        }
        auto* body = static_cast<std::string*>(*request);
        // Zeroing *size tells libmicrohttpd the chunk was consumed.
        if (*size != 0) {
            body->append(data, *size);
            *size = 0;
            return MHD_YES;
        }
        // Other methods still get 200, but their body is dropped.
        if (std::strcmp(method, MHD_HTTP_METHOD_POST) == 0) {
            static_cast<WebhookReceiver*>(self)->Keep(*body);
        }
        MHD_Response* response =
            MHD_create_response_from_buffer(0, const_cast<char*>(""), MHD_RESPMEM_PERSISTENT);
        const MHD_Result queued = MHD_queue_response(connection, MHD_HTTP_OK, response);
        // Dropping our reference is fine, since the queue holds its own.
        MHD_destroy_response(response);
        return queued;
    }
    static void Completed(void*, MHD_Connection*, void** request, MHD_RequestTerminationCode) {
        delete static_cast<std::string*>(*request);
        *request = nullptr;
    }
};

WebhookReceiver::WebhookReceiver() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port.
    daemon_ = MHD_start_daemon(MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_ERROR_LOG, 0, nullptr,
                               nullptr, &WebhookCallbacks::Answer, this, MHD_OPTION_SOCK_ADDR,
                               &address, MHD_OPTION_NOTIFY_COMPLETED, &WebhookCallbacks::Completed,
                               nullptr, MHD_OPTION_END);
    if (daemon_ == nullptr) return;
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon_, MHD_DAEMON_INFO_BIND_PORT);
    if (info != nullptr) port_ = info->port;
}

WebhookReceiver::~WebhookReceiver() {
    if (daemon_ != nullptr) MHD_stop_daemon(daemon_);
}

std::string WebhookReceiver::Url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/";
}

std::vector<std::string> WebhookReceiver::Bodies() const {
    std::lock_guard<std::mutex> hold(lock_);
    return bodies_;
}

bool WebhookReceiver::WaitFor(const std::function<bool(const std::vector<std::string>&)>& done,
                              std::chrono::milliseconds timeout) const {
    std::unique_lock<std::mutex> hold(lock_);
    // The predicate runs under the lock, so a body kept before the wait begins is still seen.
    return grown_.wait_for(hold, timeout, [&] { return done(bodies_); });
}

void WebhookReceiver::Keep(std::string body) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        bodies_.push_back(std::move(body));
    }
    grown_.notify_all();
}
