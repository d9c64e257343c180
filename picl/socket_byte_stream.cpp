#include "picl/socket_byte_stream.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "base/host_port.h"

namespace {

int ConnectedSocket(int domain, const sockaddr* address, socklen_t length) {
    const int fd = ::socket(domain, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    int result;
    do {
        result = ::connect(fd, address, length);
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

SocketByteStream::SocketByteStream(int fd) : fd_(fd) {}

SocketByteStream::~SocketByteStream() {
    if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<SocketByteStream> SocketByteStream::ConnectUnix(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must fit with its terminating NUL.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) return nullptr;
    std::memcpy(address.sun_path, path.data(), path.size());
    socklen_t length = sizeof(address);
    if (path[0] == '@') {
        // An abstract address: no file, gone with the last socket that uses it. Its name is the
        // bytes after the leading NUL, exactly as many as given.
        address.sun_path[0] = '\0';
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    }
    const int fd = ConnectedSocket(AF_UNIX, reinterpret_cast<const sockaddr*>(&address), length);
    if (fd < 0) return nullptr;
    return std::make_unique<SocketByteStream>(fd);
}

std::unique_ptr<SocketByteStream> SocketByteStream::ConnectTcp(const std::string& address,
                                                               uint16_t port) {
    // What the host program takes for --tcp, read by the same grammar.
    const Result<HostPort> server =
        ParseHostPort("the printer server", HostPort{address, port}.Text(), kPrinterServerAddress);
    if (!server) return nullptr;
    const Result<SocketAddress> socketAddress = SocketAddressOf(server.Value());
    if (!socketAddress) return nullptr;
    const int fd =
        ConnectedSocket(socketAddress->family, socketAddress->Get(), socketAddress->length);
    return fd < 0 ? nullptr : std::make_unique<SocketByteStream>(fd);
}

bool SocketByteStream::CreatePair(std::unique_ptr<SocketByteStream>* first,
                                  std::unique_ptr<SocketByteStream>* second) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return false;
    *first = std::make_unique<SocketByteStream>(fds[0]);
    *second = std::make_unique<SocketByteStream>(fds[1]);
    return true;
}

int SocketByteStream::Read(char* buffer, int count) {
    // A closed stream reads nothing more, buffered bytes included, as before buffering.
    if (count <= 0 || shutDown_.load()) return 0;
    int got = 0;
    while (got < count) {
        if (bufferedFrom_ < bufferedTo_) {
            const int take = std::min(count - got, bufferedTo_ - bufferedFrom_);
            std::memcpy(buffer + got, buffer_ + bufferedFrom_, static_cast<size_t>(take));
            bufferedFrom_ += take;
            got += take;
            continue;
        }
        // A large rest goes straight to the caller: no copy, and a frame's text in few calls.
        const bool direct = count - got >= kBufferSize;
        char* const target = direct ? buffer + got : buffer_;
        const size_t room = direct ? static_cast<size_t>(count - got) : sizeof(buffer_);
        const ssize_t n = Receive(target, room);
        if (n > 0) {
            if (direct) {
                got += static_cast<int>(n);
            } else {
                bufferedFrom_ = 0;
                bufferedTo_ = static_cast<int>(n);
            }
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            // End of stream, a shutdown by Close, or a broken connection.
            open_.store(false);
            break;
        }
    }
    return got;
}

ssize_t SocketByteStream::Receive(char* target, size_t room) {
    if (idleAction_) {
        const ssize_t n = ::recv(fd_, target, room, MSG_DONTWAIT);
        if (n >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return n;
        // Idle only once the peer has been quiet a while: a pause inside a burst, or between
        // the frames of one, is no moment to give back what the burst is using.
        pollfd quiet{fd_, POLLIN, 0};
        if (::poll(&quiet, 1, kQuietMilliseconds) == 0) idleAction_();
    }
    return ::recv(fd_, target, room, 0);
}

void SocketByteStream::SetIdleAction(std::function<void()> action) {
    idleAction_ = std::move(action);
}

void SocketByteStream::Close() {
    open_.store(false);
    if (!shutDown_.exchange(true)) ::shutdown(fd_, SHUT_RDWR);
}

bool SocketByteStream::IsOpen() const {
    return open_.load();
}

int SocketByteStream::Write(const char* data, int count) {
    if (count <= 0) return 0;
    int sent = 0;
    while (sent < count) {
        const ssize_t n = ::send(fd_, data + sent, static_cast<size_t>(count - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<int>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            open_.store(false);
            break;
        }
    }
    return sent;
}
