#include "fleet/tls_probe.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Record types of TLS that a server sends first.
constexpr uint8_t kHandshake = 0x16;
constexpr uint8_t kAlert = 0x15;
constexpr uint8_t kMajorVersion = 0x03;

void Put16(std::vector<uint8_t>* out, size_t value) {
    out->push_back(static_cast<uint8_t>(value >> 8));
    out->push_back(static_cast<uint8_t>(value));
}

// A TLS 1.2 ClientHello with a few common cipher suites: enough for any TLS server to answer,
// with its ServerHello or, where it takes none of them, an alert.
std::vector<uint8_t> ClientHello() {
    std::vector<uint8_t> extensions = {
        0x00, 0x0a, 0x00, 0x06, 0x00, 0x04, 0x00, 0x1d, 0x00, 0x17,  // x25519, P-256
        0x00, 0x0b, 0x00, 0x02, 0x01, 0x00,                          // uncompressed points
        0x00, 0x0d, 0x00, 0x08, 0x00, 0x06, 0x08, 0x04, 0x04, 0x01, 0x04, 0x03,  // signatures
    };
    std::vector<uint8_t> body = {0x03, 0x03};
    for (int i = 0; i < 32; ++i) body.push_back(static_cast<uint8_t>(i * 37 + 11));  // random
    body.push_back(0x00);  // no session to resume
    const std::vector<uint8_t> suites = {0xc0, 0x2f, 0xc0, 0x2b, 0x00, 0x9c, 0x13, 0x01};
    Put16(&body, suites.size());
    body.insert(body.end(), suites.begin(), suites.end());
    body.insert(body.end(), {0x01, 0x00});  // no compression
    Put16(&body, extensions.size());
    body.insert(body.end(), extensions.begin(), extensions.end());

    std::vector<uint8_t> record = {kHandshake, kMajorVersion, 0x01};
    Put16(&record, body.size() + 4);
    record.push_back(0x01);  // ClientHello
    record.push_back(0x00);
    Put16(&record, body.size());
    record.insert(record.end(), body.begin(), body.end());
    return record;
}

int MillisecondsUntil(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

bool WaitFor(int fd, short events, Clock::time_point deadline) {
    pollfd wait = {fd, events, 0};
    for (;;) {
        const int ready = ::poll(&wait, 1, MillisecondsUntil(deadline));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}

// One address: connected within the deadline, hello sent, the first bytes of the answer read.
bool AnswersTlsAt(const addrinfo& address, Clock::time_point deadline) {
    const int fd = ::socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                            address.ai_protocol);
    if (fd < 0) return false;
    bool tls = false;
    int error = 0;
    socklen_t length = sizeof error;
    const bool connected =
        (::connect(fd, address.ai_addr, address.ai_addrlen) == 0 ||
         (errno == EINPROGRESS && WaitFor(fd, POLLOUT, deadline) &&
          ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0));
    static const std::vector<uint8_t> hello = ClientHello();
    if (connected && ::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL) ==
                         static_cast<ssize_t>(hello.size())) {
        uint8_t header[2];
        size_t got = 0;
        while (got < sizeof header && WaitFor(fd, POLLIN, deadline)) {
            const ssize_t read = ::recv(fd, header + got, sizeof header - got, 0);
            if (read <= 0) break;
            got += static_cast<size_t>(read);
        }
        tls = got == sizeof header && (header[0] == kHandshake || header[0] == kAlert) &&
              header[1] == kMajorVersion;
    }
    ::close(fd);
    return tls;
}

}  // namespace

bool AnswersTls(const HostPort& address, std::chrono::milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (::getaddrinfo(address.host.c_str(), std::to_string(address.port).c_str(), &hints, &found) !=
        0) {
        return false;
    }
    bool tls = false;
    for (const addrinfo* at = found; at != nullptr && !tls && Clock::now() < deadline;
         at = at->ai_next) {
        tls = AnswersTlsAt(*at, deadline);
    }
    ::freeaddrinfo(found);
    return tls;
}
