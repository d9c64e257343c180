#include "session/event_relay.h"

#include <algorithm>
#include <chrono>

#include "fleet/event_channel.h"
#include "journal/alarm_journal.h"
#include "journal/journal_events.h"

namespace {

// After a failed read of the journal (it is busy, say), the next try.
constexpr auto kRetryPause = std::chrono::seconds(1);

}  // namespace

Result<std::unique_ptr<EventRelay>> EventRelay::Start(AlarmJournal& journal, EventChannel& channel,
                                                      const std::string& printerId, Log log) {
    Result<std::unique_ptr<JournalEventReader>> reader =
        JournalEventReader::Open(journal.Path(), printerId);
    if (!reader) return reader.Forward();
    // What an earlier run or connection left: the events that go out again first.
    const Result<int64_t> unsent = reader.Value()->CountUnsent();
    if (unsent && unsent.Value() > 0 && log) {
        const bool one = unsent.Value() == 1;
        log(Severity::Info,
            "journal: " + std::to_string(unsent.Value()) + (one ? " event has" : " events have") +
                " not gone out to the broker yet; " + (one ? "it goes" : "they go") + " first");
    }
    return std::unique_ptr<EventRelay>(
        new EventRelay(journal, channel, std::move(reader).Value(), std::move(log)));
}

EventRelay::EventRelay(AlarmJournal& journal, EventChannel& channel,
                       std::unique_ptr<JournalEventReader> reader, Log log)
    : journal_(journal),
      channel_(channel),
      reader_(std::move(reader)),
      log_(std::move(log)),
      signals_(std::make_shared<Signals>()) {
    signals_->more = true;  // what earlier runs left unsent
    std::shared_ptr<Signals> signals = signals_;
    journal_.SetCommitted([signals] {
        std::lock_guard<std::mutex> hold(signals->lock);
        signals->more = true;
        signals->changed.notify_all();
    });
    EventChannel::Handlers handlers;
    handlers.connected = [signals] {
        std::lock_guard<std::mutex> hold(signals->lock);
        signals->reconnected = true;
        signals->changed.notify_all();
    };
    handlers.otherBroker = [signals] {
        std::lock_guard<std::mutex> hold(signals->lock);
        signals->otherBroker = true;
    };
    handlers.acknowledged = [signals](int64_t seq) {
        std::lock_guard<std::mutex> hold(signals->lock);
        signals->acknowledged.push_back(seq);
        signals->changed.notify_all();
    };
    channel_.SetEventHandlers(std::move(handlers));
    thread_ = std::thread([this] { Run(); });
}

EventRelay::~EventRelay() {
    journal_.SetCommitted(nullptr);
    channel_.SetEventHandlers({});
    {
        std::lock_guard<std::mutex> hold(signals_->lock);
        signals_->stop = true;
    }
    signals_->changed.notify_all();
    if (thread_.joinable()) thread_.join();
}

void EventRelay::Run() {
    bool connected = true;  // until the channel says otherwise
    for (;;) {
        std::vector<int64_t> acknowledged;
        {
            std::unique_lock<std::mutex> hold(signals_->lock);
            signals_->changed.wait(hold, [&] {
                return signals_->stop || signals_->reconnected || !signals_->acknowledged.empty() ||
                       (signals_->more && connected && onWay_.size() < kWindow);
            });
            acknowledged.swap(signals_->acknowledged);
            if (signals_->stop) {
                // What the broker took before the end is not sent again, by the next relay
                // either.
                for (const int64_t seq : acknowledged) journal_.MarkPublished(seq);
                hold.unlock();
                journal_.Flush();
                return;
            }
            signals_->more = false;
        }
        for (const int64_t seq : acknowledged) {
            journal_.MarkPublished(seq);
            onWay_.erase(seq);
        }
        {
            std::lock_guard<std::mutex> hold(signals_->lock);
            // What was on its way the channel sends again itself; the cursor stays at the last
            // event it took, and what it refused meanwhile goes now.
            if (signals_->reconnected) connected = true;
            signals_->reconnected = false;
            if (signals_->otherBroker) {
                replayThrough_ = std::max(replayThrough_, cursor_);
                cursor_ = std::max<int64_t>(0, cursor_ - kReplayAfterMove);
            }
            signals_->otherBroker = false;
        }
        connected = Send();
    }
}

bool EventRelay::Send() {
    while (onWay_.size() < kWindow) {
        const size_t room = kWindow - onWay_.size();
        const Result<std::vector<JournalEvent>> read = reader_->Read(cursor_, room, replayThrough_);
        if (!read) {
            const std::string& problem = read.Problem();
            if (problem != toldProblem_ && log_) {
                log_(Severity::Warning, "journal: cannot read the events for the broker: " +
                                            problem + "; trying again");
            }
            toldProblem_ = problem;
            std::unique_lock<std::mutex> hold(signals_->lock);
            signals_->changed.wait_for(hold, kRetryPause, [this] { return signals_->stop; });
            signals_->more = true;
            return true;
        }
        toldProblem_.clear();
        const std::vector<JournalEvent>& events = read.Value();
        for (const JournalEvent& event : events) {
            // What is on its way the channel sends again itself.
            if (onWay_.count(event.seq) == 0) {
                if (!channel_.PublishEvent(event.seq, event.json)) return false;
                onWay_.insert(event.seq);
            }
            cursor_ = event.seq;
        }
        if (events.size() < room) break;
    }
    return true;
}
