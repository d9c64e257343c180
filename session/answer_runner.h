#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// Where the answers that come from the network are written: a thread of the session's own, so
// that the plugin's detectors never run on a network client's thread, which must go on taking
// messages. At most kLimit answers wait; a flood gets refused, not queued without end.
class AnswerRunner {
  public:
    static constexpr size_t kLimit = 256;

    AnswerRunner() = default;
    AnswerRunner(const AnswerRunner&) = delete;
    AnswerRunner& operator=(const AnswerRunner&) = delete;
    // Stop.
    ~AnswerRunner();

    // Runs work on the runner's thread, after the work given before it; false (work dropped)
    // when kLimit pieces wait already, or once stopped. From any thread.
    bool Run(std::function<void()> work);
    // Lets the work under way finish, drops what waits, and ends the thread.
    void Stop();

  private:
    void Loop();

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> waiting_;  // guarded by lock_
    bool stopped_ = false;                       // guarded by lock_
    std::thread thread_;                         // started by the first Run
};
