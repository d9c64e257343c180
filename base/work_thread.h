#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// One thread of its own that runs work in the order it was given, for work that must not run
// on the thread that receives it (a network client's, which must go on taking messages). At
// most `limit` pieces wait besides the one under way: a flood gets refused, not queued without
// end. Run and Stop may be called from any thread but the work thread's.
class WorkThread {
  public:
    explicit WorkThread(size_t limit) : limit_(limit) {}
    WorkThread(const WorkThread&) = delete;
    WorkThread& operator=(const WorkThread&) = delete;
    // Stop.
    ~WorkThread();

    // Runs work on the thread, after the work given before it; false (work dropped) when
    // limit pieces wait already, or once stopped.
    bool Run(std::function<void()> work);
    // Lets the work under way finish, drops what waits, and ends the thread.
    void Stop();

    size_t Limit() const { return limit_; }

  private:
    void Loop();

    const size_t limit_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> waiting_;  // guarded by lock_
    bool stopped_ = false;                       // guarded by lock_
    std::thread thread_;                         // started by the first Run
};
