#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

// Brings a lost connection back: once told that it was lost, a thread of its own tries to
// connect again after a pause that starts at 100 ms and doubles up to 5 s, and after each
// success runs the catch-up (asking again for everything the client knew). Told again while
// trying or catching up, it starts over. Never runs anything on the caller's thread, so the
// notice may come from a client's receiving thread.
class ReconnectLoop {
  public:
    static constexpr uint32_t kFirstPauseMs = 100;
    static constexpr uint32_t kLongestPauseMs = 5000;

    // One attempt; true when connected.
    using Connect = std::function<bool()>;
    // After a successful attempt, with the number of attempts it took.
    using CatchUp = std::function<void(int attempts)>;

    ReconnectLoop(Connect connect, CatchUp catchUp);
    ReconnectLoop(const ReconnectLoop&) = delete;
    ReconnectLoop& operator=(const ReconnectLoop&) = delete;
    ~ReconnectLoop();

    // The connection is gone; start trying. Safe from any thread.
    void ConnectionLost();
    // True once no loss is outstanding (connected and caught up), waiting at most timeout ms.
    bool WaitUntilConnected(uint32_t timeout);
    // How many times a lost connection was brought back and caught up.
    uint64_t Reconnections();
    // True once more than `after` reconnections were made and none is outstanding.
    bool WaitForReconnection(uint64_t after, uint32_t timeout);
    // Ends the thread; an attempt under way finishes first.
    void Stop();

    // The pause before attempt number `attempt` (1-based).
    static uint32_t PauseBefore(int attempt);

  private:
    void Run();

    const Connect connect_;
    const CatchUp catchUp_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool lost_ = false;           // guarded by lock_: a loss not yet answered by a new attempt
    bool working_ = false;        // guarded by lock_: an attempt or catch-up is under way
    bool stopping_ = false;       // guarded by lock_
    uint64_t reconnections_ = 0;  // guarded by lock_
    std::thread thread_;
};
