#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "picl/property_subscribe_request.h"

class PICLServerAgent;
struct AnswerSlot;

// Whether the printer still answers. A hung printer (stopped, wedged) keeps its connection open
// and says nothing, just as a quiet one does. Once nothing has come from it for the quiet time,
// the probe subscribes again to one property the host is subscribed to and expects the answer
// within the answer time; each outcome is told. Every printer owes a subscription its answer
// (the plugin cannot start without them), where a get request may be answered late or never;
// and a second subscription to a property changes nothing on the printer. While
// an answer is overdue nothing more is asked, so a hung printer is sent one request, not one per
// round; that answer, or anything else the printer sends, ends the wait. The answer is a value
// like any other: the client applies it (PICLServerAgent), and a change the printer pushes
// meanwhile is applied whether or not it ends the wait.
// The request is written by a thread of its own, so that a write blocked on a printer that reads
// nothing cannot hold up the verdict.
class PrinterProbe {
  public:
    // How long the printer must be quiet before it is asked.
    static constexpr uint32_t kQuietMs = 2000;
    // How often an overdue answer is looked for in what the printer sent meanwhile.
    static constexpr uint32_t kOverdueCheckMs = 200;

    // answered: false once an answer is overdue; true when it came, or when the printer sent
    // anything after the request. Told on the probe's thread, once per request.
    using Outcome = std::function<void(bool answered)>;

    // components: where to look for a known property to ask for, in order; with none known,
    // the first component is asked for the empty key (any answer, "Property Not Found" too,
    // shows that the printer answers).
    PrinterProbe(PICLServerAgent& agent, std::vector<std::string> components, uint32_t quietMs,
                 uint32_t answerMs, Outcome outcome);
    PrinterProbe(const PrinterProbe&) = delete;
    PrinterProbe& operator=(const PrinterProbe&) = delete;
    ~PrinterProbe();

    void Start();
    // Ends both threads. A write blocked on the printer ends only with the agent's connection:
    // disconnect it first.
    void Stop();

  private:
    void Probe();
    void Write();
    PropertySubscribeRequest Question() const;

    PICLServerAgent& agent_;
    const std::vector<std::string> components_;
    const std::chrono::milliseconds quiet_;
    const std::chrono::milliseconds answerTime_;
    const Outcome outcome_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool stopping_ = false;                // guarded by lock_
    std::shared_ptr<AnswerSlot> waiting_;  // guarded by lock_: the request out, which Stop wakes
    bool writeWanted_ = false;             // guarded by lock_
    bool writing_ = false;                 // guarded by lock_
    PropertySubscribeRequest toWrite_;     // guarded by lock_
    std::thread prober_;
    std::thread writer_;
};
