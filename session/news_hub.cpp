#include "session/news_hub.h"

#include "journal/alarm_journal.h"

NewsHub::NewsHub(AlarmJournal* journal) : journal_(journal), queue_(std::make_shared<Queue>()) {}

NewsHub::~NewsHub() {
    Stop();
}

void NewsHub::AddObserver(SessionObserver& observer) {
    observers_.push_back(&observer);
}

void NewsHub::Start() {
    if (thread_.joinable()) return;
    thread_ = std::thread([this] { Loop(); });
    std::lock_guard<std::mutex> hold(queue_->lock);
    queue_->thread = thread_.get_id();
}

void NewsHub::Stop() {
    if (!thread_.joinable()) return;
    Settle();
    {
        std::lock_guard<std::mutex> hold(queue_->lock);
        queue_->stopping = true;
    }
    queue_->changed.notify_all();
    thread_.join();
}

void NewsHub::Queue::Push(Item item) {
    {
        std::unique_lock<std::mutex> hold(lock);
        if (std::this_thread::get_id() != thread) {
            changed.wait(hold, [this] { return items.size() < kQueueLimit || ended; });
        }
        if (ended) return;
        items.push_back(std::move(item));
        ++queued;
    }
    changed.notify_all();
}

void NewsHub::Post(Item item) {
    if (journal_ == nullptr) {
        queue_->Push(std::move(item));
        return;
    }
    std::shared_ptr<Queue> queue = queue_;
    journal_->After([queue, item = std::move(item)]() mutable { queue->Push(std::move(item)); });
}

void NewsHub::Post(ConnectionEvent event) {
    Post(Item(std::move(event)));
}

void NewsHub::PostErrorsKnown(std::vector<ErrorStanding> standings) {
    Post(Item(ErrorsKnown{std::move(standings)}));
}

void NewsHub::Post(ErrorNews news) {
    Post(Item(std::move(news)));
}

void NewsHub::Post(AnswerNews answer) {
    Post(Item(std::move(answer)));
}

void NewsHub::Settle() {
    if (!thread_.joinable()) return;
    if (journal_ != nullptr) journal_->Flush();
    std::unique_lock<std::mutex> hold(queue_->lock);
    const uint64_t target = queue_->queued;
    queue_->changed.wait(hold, [&] { return queue_->told >= target || queue_->ended; });
}

RaisedErrors NewsHub::Snapshot() const {
    std::lock_guard<std::mutex> hold(snapshotLock_);
    return snapshot_;
}

std::chrono::steady_clock::duration NewsHub::BusyFor() const {
    const int64_t since = busySince_.load();
    if (since == 0) return std::chrono::steady_clock::duration::zero();
    return std::chrono::steady_clock::now().time_since_epoch() -
           std::chrono::steady_clock::duration(since);
}

void NewsHub::Loop() {
    for (;;) {
        Item item;
        {
            std::unique_lock<std::mutex> hold(queue_->lock);
            queue_->changed.wait(hold,
                                 [this] { return !queue_->items.empty() || queue_->stopping; });
            if (queue_->items.empty()) {
                queue_->ended = true;
                queue_->changed.notify_all();
                return;
            }
            item = std::move(queue_->items.front());
            queue_->items.pop_front();
        }
        queue_->changed.notify_all();  // room in the queue
        busySince_.store(std::chrono::steady_clock::now().time_since_epoch().count());
        Deliver(item);
        busySince_.store(0);
        {
            std::lock_guard<std::mutex> hold(queue_->lock);
            ++queue_->told;
        }
        queue_->changed.notify_all();
    }
}

void NewsHub::Deliver(Item& item) {
    {
        std::lock_guard<std::mutex> hold(snapshotLock_);
        if (const ConnectionEvent* event = std::get_if<ConnectionEvent>(&item)) {
            snapshot_.link = event->link;
        } else if (ErrorsKnown* known = std::get_if<ErrorsKnown>(&item)) {
            snapshot_.ErrorsKnown(std::move(known->standings));
        } else if (const ErrorNews* news = std::get_if<ErrorNews>(&item)) {
            snapshot_.Apply(*news);
        } else if (const AnswerNews* answer = std::get_if<AnswerNews>(&item)) {
            snapshot_.Apply(*answer);
        }
    }
    for (SessionObserver* observer : observers_) {
        if (const ConnectionEvent* event = std::get_if<ConnectionEvent>(&item)) {
            observer->LinkChanged(*event, snapshot_);
        } else if (std::holds_alternative<ErrorsKnown>(item)) {
            observer->ErrorsKnown(snapshot_);
        } else if (const ErrorNews* news = std::get_if<ErrorNews>(&item)) {
            observer->StateChanged(*news, snapshot_);
        } else if (const AnswerNews* answer = std::get_if<AnswerNews>(&item)) {
            observer->AnswerTaken(*answer, snapshot_);
        }
    }
}
