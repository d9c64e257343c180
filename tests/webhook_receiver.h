#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct MHD_Daemon;

// An HTTP endpoint of a test's own on the loopback address, at a port the kernel picks, that
// keeps the body of every POST (as Alertmanager's webhook sends them) and answers 200. Its own
// thread serves; the bodies are safe to read from any thread.
class WebhookReceiver {
  public:
    WebhookReceiver();
    WebhookReceiver(const WebhookReceiver&) = delete;
    WebhookReceiver& operator=(const WebhookReceiver&) = delete;
    ~WebhookReceiver();

    // 0 when it could not listen.
    int Port() const { return port_; }
    std::string Url() const;

    // The bodies received so far, in the order they came.
    std::vector<std::string> Bodies() const;
    // Waits at most timeout until done holds of the bodies received; false when it did not.
    bool WaitFor(const std::function<bool(const std::vector<std::string>&)>& done,
                 std::chrono::milliseconds timeout) const;

  private:
    friend struct WebhookCallbacks;  // libmicrohttpd's callbacks, which keep what comes
    void Keep(std::string body);

    MHD_Daemon* daemon_ = nullptr;
    int port_ = 0;
    mutable std::mutex lock_;
    mutable std::condition_variable grown_;
    std::vector<std::string> bodies_;  // guarded by lock_
};
