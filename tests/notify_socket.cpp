#include "tests/notify_socket.h"

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

NotifySocket::NotifySocket(const std::string& path) : path_(path) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    bound_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    timeval timeout{0, 100000};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    reader_ = std::thread([this] { Read(); });
}

NotifySocket::~NotifySocket() {
    stopping_ = true;
    reader_.join();
    ::close(fd_);
    ::unlink(path_.c_str());
}

int NotifySocket::WaitFor(const std::string& text, size_t after, Clock::duration timeout) {
    std::unique_lock<std::mutex> hold(lock_);
    int found = -1;
    arrived_.wait_for(hold, timeout, [&] {
        for (size_t i = after; i < messages_.size(); ++i) {
            if (messages_[i].text.find(text) == std::string::npos) continue;
            found = static_cast<int>(i);
            return true;
        }
        return false;
    });
    return found;
}

bool NotifySocket::WaitForSilence(Clock::duration silence, Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
        if (Clock::now() - LastPing() >= silence) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

std::string NotifySocket::Message(int index) {
    std::lock_guard<std::mutex> hold(lock_);
    return index < 0 ? std::string() : messages_[static_cast<size_t>(index)].text;
}

size_t NotifySocket::Count() {
    std::lock_guard<std::mutex> hold(lock_);
    return messages_.size();
}

std::string NotifySocket::All() {
    std::lock_guard<std::mutex> hold(lock_);
    std::string all;
    for (const Received& message : messages_) all += "[" + message.text + "]\n";
    return all;
}

void NotifySocket::Read() {
    char buffer[4096];
    while (!stopping_) {
        const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
        if (got <= 0) continue;
        std::lock_guard<std::mutex> hold(lock_);
        messages_.push_back({std::string(buffer, static_cast<size_t>(got)), Clock::now()});
        arrived_.notify_all();
    }
}

NotifySocket::Clock::time_point NotifySocket::LastPing() {
    std::lock_guard<std::mutex> hold(lock_);
    for (auto message = messages_.rbegin(); message != messages_.rend(); ++message) {
        if (message->text == "WATCHDOG=1") return message->when;
    }
    return Clock::time_point();
}
