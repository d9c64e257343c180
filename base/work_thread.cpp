#include "base/work_thread.h"

WorkThread::~WorkThread() {
    Stop();
}

bool WorkThread::Run(std::function<void()> work) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (stopped_ || waiting_.size() >= limit_) return false;
        waiting_.push_back(std::move(work));
        if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    }
    changed_.notify_all();
    return true;
}

void WorkThread::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopped_ = true;
        waiting_.clear();
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void WorkThread::Loop() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock<std::mutex> hold(lock_);
            changed_.wait(hold, [this] { return stopped_ || !waiting_.empty(); });
            if (stopped_) return;
            work = std::move(waiting_.front());
            waiting_.pop_front();
        }
        work();
    }
}
