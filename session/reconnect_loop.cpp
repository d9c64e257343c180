/*
 * Brings a lost connection back on a thread of its own. Run sleeps until ConnectionLost or Stop,
 * then calls connect_ after each PauseBefore pause until it succeeds, runs catchUp_, and starts
 * over if another loss was reported during the catch-up. lock_ guards lost_, working_, stopping_
 * and reconnections_, and changed_ wakes Run and every waiter on each change. Both callbacks run
 * with the lock released, so they may call ConnectionLost.
 */
#include "session/reconnect_loop.h"

#include <algorithm>
#include <chrono>

ReconnectLoop::ReconnectLoop(Connect connect, CatchUp catchUp)
    : connect_(std::move(connect)), catchUp_(std::move(catchUp)) {
    // The thread starts only after both callbacks are stored, since Run may call them at once.
    thread_ = std::thread(&ReconnectLoop::Run, this);
}

ReconnectLoop::~ReconnectLoop() {
    Stop();
}

// Doubles from the first pause for each attempt after the first, stopping at the cap, e.g. attempt
// 3 gives four times kFirstPauseMs unless that exceeds kLongestPauseMs. Doubling stops once the
// cap is reached, so a very large attempt count cannot overflow.
uint32_t ReconnectLoop::PauseBefore(int attempt) {
    uint64_t pause = kFirstPauseMs;
    for (int i = 1; i < attempt && pause < kLongestPauseMs; ++i) pause *= 2;
    return static_cast<uint32_t>(std::min<uint64_t>(pause, kLongestPauseMs));
}

void ReconnectLoop::ConnectionLost() {
    std::lock_guard<std::mutex> hold(lock_);
    lost_ = true;
    changed_.notify_all();
}

bool ReconnectLoop::WaitUntilConnected(uint32_t timeout) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeout), [this] {
        // True only with no loss pending and no round in progress; false on stop or timeout.
        return stopping_ || (!lost_ && !working_);
    }) && !stopping_;
}

uint64_t ReconnectLoop::Reconnections() {
    std::lock_guard<std::mutex> hold(lock_);
    return reconnections_;
}

bool ReconnectLoop::WaitForReconnection(uint64_t after, uint32_t timeout) {
    std::unique_lock<std::mutex> hold(lock_);
    // after is meant to be an earlier Reconnections value; true once a newer reconnection has
    // finished and nothing is pending.
    return changed_.wait_for(hold, std::chrono::milliseconds(timeout), [this, after] {
        return stopping_ || (reconnections_ > after && !lost_ && !working_);
    }) && !stopping_;
}

void ReconnectLoop::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

void ReconnectLoop::Run() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [this] { return stopping_ || lost_; });
        if (stopping_) return;
        working_ = true;
        int attempt = 0;
        bool connected = false;
        while (!connected) {
            ++attempt;
            // A loss noticed during the pause is the same loss.
            if (changed_.wait_for(hold, std::chrono::milliseconds(PauseBefore(attempt)),
                                  [this] { return stopping_; })) {
                working_ = false;
                return;
            }
            // Cleared just before the attempt, so a loss reported during the attempt or the
            // catch-up is seen afterwards.
            lost_ = false;
            hold.unlock();
            connected = connect_();
            hold.lock();
            if (stopping_) break;
            if (!connected) continue;
            hold.unlock();
            catchUp_(attempt);
            hold.lock();
            // Lost again while catching up: go round once more.
            if (lost_ && !stopping_) connected = false;
        }
        working_ = false;
        // Counted once per round, however many attempts it took.
        if (connected) ++reconnections_;
        changed_.notify_all();
        if (stopping_) return;
    }
}
