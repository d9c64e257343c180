/*
 * Finds out whether a connected printer still answers, using two threads. The prober waits until
 * nothing has arrived for quiet_, registers an answer slot for a subscription to one known
 * property, and hands the request to the writer unless an earlier write is still blocked. It waits
 * answerTime_ for that slot or any newer frame, tells false once if neither came, keeps checking
 * every kOverdueCheckMs until something arrives, and then tells true if the printer was heard.
 * lock_ guards the fields the threads share; Stop sets stopping_, wakes the pending slot and joins
 * both threads.
 */
#include "session/printer_probe.h"

#include "picl/picl_server_agent.h"
#include "picl/rendezvous.h"
#include "properties/property_table.h"

namespace {

using Clock = std::chrono::steady_clock;

}  // namespace

PrinterProbe::PrinterProbe(PICLServerAgent& agent, std::vector<std::string> components,
                           uint32_t quietMs, uint32_t answerMs, Outcome outcome)
    : agent_(agent),
      components_(std::move(components)),
      quiet_(quietMs),
      answerTime_(answerMs),
      outcome_(std::move(outcome)) {}

PrinterProbe::~PrinterProbe() {
    Stop();
}

void PrinterProbe::Start() {
    std::lock_guard<std::mutex> hold(lock_);
    // A second Start, or a Start after Stop, does nothing, so the two threads are never started
    // twice.
    if (prober_.joinable() || stopping_) return;
    writer_ = std::thread(&PrinterProbe::Write, this);
    prober_ = std::thread(&PrinterProbe::Probe, this);
}

void PrinterProbe::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
        // Without setting the pending slot, a prober in its overdue wait would keep waiting until
        // the printer sent something.
        if (waiting_) waiting_->event->Set();
    }
    changed_.notify_all();
    if (prober_.joinable()) prober_.join();
    if (writer_.joinable()) writer_.join();
}

// Picks the first property of the first component whose table has any. With none, it asks the
// first component for the empty key, or an empty component when there are no components at all.
PropertySubscribeRequest PrinterProbe::Question() const {
    for (const std::string& component : components_) {
        PropertyTable* table = agent_.GetComponentTable(component);
        if (table == nullptr) continue;
        for (const std::shared_ptr<Property>& property : table->GetProperties()) {
            return PropertySubscribeRequest{component, property->GetGroupGuid(),
                                            property->GetGuid()};
        }
    }
    return PropertySubscribeRequest{components_.empty() ? std::string() : components_.front(), "",
                                    ""};
}

void PrinterProbe::Probe() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!stopping_) {
        // A quiet moment: connected, and nothing from the printer for the quiet time.
        const Clock::duration quietFor = Clock::now() - agent_.LastFrameAt();
        if (!agent_.IsConnected() || quietFor < quiet_) {
            // Disconnected, it sleeps a full quiet time and looks again. Connected, it sleeps only
            // the rest, e.g. a 2000 ms quiet time with the last frame 1500 ms ago gives 500 ms.
            const Clock::duration pause = agent_.IsConnected() ? quiet_ - quietFor : quiet_;
            changed_.wait_for(hold, pause, [this] { return stopping_; });
            continue;
        }
        const PropertySubscribeRequest question = Question();
        // The slot is registered before the writer can send, so an answer cannot arrive before
        // there is a slot to receive it.
        std::shared_ptr<AnswerSlot> slot = RegisterPendingRequest(agent_, question);
        waiting_ = slot;
        // Any frame stamped after this moment counts as hearing from the printer.
        const Clock::time_point askedAt = Clock::now();
        // While the last request is still being written, the printer reads nothing: this one's
        // answer could not come either.
        if (!writing_) {
            toWrite_ = question;
            writeWanted_ = true;
            changed_.notify_all();
        }
        // Released so that Stop and the writer can take lock_ while the prober waits.
        hold.unlock();
        bool signalled = slot->event->Wait(static_cast<uint32_t>(answerTime_.count()));
        bool heard = signalled || agent_.LastFrameAt() > askedAt;
        if (!heard) {
            outcome_(false);
            // Overdue: the answer, anything else from the printer, a lost connection (which
            // fails every waiting request) or a stop ends the wait.
            while (!heard) {
                signalled = slot->event->Wait(kOverdueCheckMs);
                heard = signalled || agent_.LastFrameAt() > askedAt;
            }
        }
        hold.lock();
        waiting_.reset();
        ForgetPendingRequest(agent_, slot);
        if (stopping_) break;
        // Woken without an answer and without a frame: the connection ended, which it tells
        // by itself.
        const bool answered =
            (signalled && !slot->answers.empty()) || agent_.LastFrameAt() > askedAt;
        if (answered) {
            // outcome_ runs without lock_, since ProbeOutcome takes linkLock_ and must not do so
            // while holding the probe's lock.
            hold.unlock();
            outcome_(true);
            hold.lock();
        }
    }
}

void PrinterProbe::Write() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [this] { return stopping_ || writeWanted_; });
        if (stopping_) return;
        const PropertySubscribeRequest question = toWrite_;
        // Only the latest question is kept; writing_ stays true for the whole send, so the prober
        // sends no new request while this one is blocked.
        writeWanted_ = false;
        writing_ = true;
        hold.unlock();
        agent_.SendSubscribeRequest(question);
        hold.lock();
        writing_ = false;
    }
}
