#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The notification socket systemd would own for a Type=notify service (NOTIFY_SOCKET): every
// datagram, as it comes, with when it came.
class NotifySocket {
  public:
    using Clock = std::chrono::steady_clock;

    explicit NotifySocket(const std::string& path);
    NotifySocket(const NotifySocket&) = delete;
    NotifySocket& operator=(const NotifySocket&) = delete;
    ~NotifySocket();

    bool Bound() const { return bound_; }

    // Waits until a message holding text came after the first `after` messages; its index, or
    // -1.
    int WaitFor(const std::string& text, size_t after, Clock::duration timeout);
    // Waits until no ping (WATCHDOG=1) came for silence; false when pings still came at the end.
    bool WaitForSilence(Clock::duration silence, Clock::duration timeout);
    // The message at index; empty for -1.
    std::string Message(int index);
    size_t Count();
    // Every message, each in brackets on a line, for failure messages.
    std::string All();

  private:
    struct Received {
        std::string text;
        Clock::time_point when;
    };
    void Read();
    Clock::time_point LastPing();

    const std::string path_;
    int fd_ = -1;
    bool bound_ = false;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
    std::mutex lock_;
    std::condition_variable arrived_;
    std::vector<Received> messages_;  // guarded by lock_
};
