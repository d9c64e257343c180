/*
 * A test server that exchanges JSON messages through JSONImporterExporter over one socket, either
 * a given connected stream or the first client accepted on a Unix or loopback TCP listener. Each
 * constructor starts a thread running Serve, which imports messages in a loop, stores each as text
 * under lock_, wakes waiters and then calls the handler. Send and SendRaw take sendLock_ and read
 * the stream pointer under lock_. The destructor unblocks and joins the thread before closing the
 * listener.
 */
#include "picl_test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <sstream>

#include "json/json_writer.h"
#include "picl/json_importer_exporter.h"

// Stores messages as text so Received can return copies that need no JSONObject comparison.
std::string MessageText(const JSONObject& message) {
    std::ostringstream text;
    WriteJSON(text, message);
    return text.str();
}

PICLTestServer::PICLTestServer(std::unique_ptr<SocketByteStream> end, Handler handler)
    : handler_(std::move(handler)), end_(std::move(end)) {
    thread_ = std::thread(&PICLTestServer::Serve, this);
}

PICLTestServer::PICLTestServer(int listenFd, uint16_t port, Handler handler)
    : handler_(std::move(handler)), listenFd_(listenFd), port_(port) {
    thread_ = std::thread(&PICLTestServer::Serve, this);
}

std::unique_ptr<PICLTestServer> PICLTestServer::ListenUnix(const std::string& path,
                                                           Handler handler) {
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Longer paths are cut; the zeroed address keeps the last byte as the terminator.
    std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 1) != 0) {
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    // Port 0 marks a Unix listener.
    return std::unique_ptr<PICLTestServer>(new PICLTestServer(fd, 0, std::move(handler)));
}

std::unique_ptr<PICLTestServer> PICLTestServer::ListenTcp(Handler handler) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port stays 0 so the kernel picks a free one, read back by getsockname.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(fd, 1) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<PICLTestServer>(
        new PICLTestServer(fd, ntohs(address.sin_port), std::move(handler)));
}

PICLTestServer::~PICLTestServer() {
    if (listenFd_ >= 0) ::shutdown(listenFd_, SHUT_RDWR);  // wakes a pending accept
    // Closing the stream makes Import fail, so Serve returns and join can finish.
    Close();
    thread_.join();
    // Closed only after join, so Serve never calls accept on a closed descriptor.
    if (listenFd_ >= 0) ::close(listenFd_);
}

void PICLTestServer::Serve() {
    SocketByteStream* end = nullptr;
    if (listenFd_ >= 0) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) return;
        std::lock_guard<std::mutex> hold(lock_);
        end_ = std::make_unique<SocketByteStream>(fd);
        // If Close ran before a client connected, the new stream is closed at once so Serve ends.
        if (closed_) end_->Close();
        end = end_.get();
    } else {
        end = end_.get();
    }
    JSONImporterExporter document;
    while (document.Import(end)) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            received_.push_back(MessageText(document.root));
        }
        changed_.notify_all();
        // Runs outside lock_, so the handler may call Send or Received without deadlock.
        if (handler_) handler_(document.root, *this);
    }
}

bool PICLTestServer::Send(const JSONObject& message) {
    JSONImporterExporter document;
    document.root = message;
    // Keeps whole messages from interleaving when several threads send.
    std::lock_guard<std::mutex> send(sendLock_);
    SocketByteStream* end;
    {
        std::lock_guard<std::mutex> hold(lock_);
        end = end_.get();
    }
    // Returns false until a client has connected and end_ is set.
    return end != nullptr && document.Export(end);
}

bool PICLTestServer::SendRaw(const std::string& bytes) {
    std::lock_guard<std::mutex> send(sendLock_);
    SocketByteStream* end;
    {
        std::lock_guard<std::mutex> hold(lock_);
        end = end_.get();
    }
    const int size = static_cast<int>(bytes.size());
    return end != nullptr && end->Write(bytes.data(), size) == size;
}

void PICLTestServer::Close() {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    if (end_) end_->Close();
}

std::vector<std::string> PICLTestServer::Received() {
    std::lock_guard<std::mutex> hold(lock_);
    return received_;
}

bool PICLTestServer::WaitForMessages(size_t count, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> hold(lock_);
    // Counts all stored messages, including those received before the call; returns false on
    // timeout.
    return changed_.wait_for(hold, timeout, [&] { return received_.size() >= count; });
}
