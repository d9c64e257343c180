#include "picl/picl_server_agent.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <new>
#include <utility>
#include <vector>

#include "json/json_value.h"
#include "picl/json_importer_exporter.h"
#include "picl/json_picl.h"
#include "picl/picl_frame.h"
#include "picl/picl_property_kind.h"
#include "picl/picl_protocol.h"
#include "picl/picl_vocabulary.h"
#include "picl/socket_byte_stream.h"
#include "sync/simple_event.h"

namespace {

// Enough blocks of each size for the next small message's tree (an update or an answer).
constexpr size_t kJSONBlocksKeptIdle = 32;
// Enough for the blocks of the largest frame's tree (a 4 MiB frame of short members).
constexpr uint32_t kJSONBlocksKeptInBurst = 1u << 20;
// Enough for the text of such a message.
constexpr size_t kTextBytesKeptIdle = 8 * 1024;

// Sits between Import and the connection so that the receiving loop can tell a connection that
// ended from a frame that was refused, and can skip what Import left of a refused frame (the text
// of an over-long one) to stay in step with the frames that follow. Reads fill their whole count
// unless the connection ends.
class FrameReader : public ByteStream {
  public:
    // The scratch buffer is taken up front: skipping must work when memory has run out. It is
    // small, since every connection holds one for the rare refused frame.
    explicit FrameReader(ByteStream* inner) : inner_(inner), scratch_(4 * 1024) {}

    void StartFrame() { consumed_ = 0; }
    bool Ended() const { return ended_; }

    // Reads and drops the rest of the current frame's text; false when the connection ended.
    bool SkipRest() {
        if (ended_) return false;
        if (consumed_ < PICLFrameHeaderSize) return true;  // nothing of this frame was read
        const uint64_t length = PICLFrameTextLength(header_);
        uint64_t remaining = length - (consumed_ - PICLFrameHeaderSize);
        while (remaining > 0) {
            const int chunk = static_cast<int>(std::min<uint64_t>(remaining, scratch_.size()));
            if (Read(scratch_.data(), chunk) != chunk) return false;
            remaining -= static_cast<uint64_t>(chunk);
        }
        return true;
    }

    int Read(char* buffer, int count) override {
        if (count <= 0 || ended_) return 0;
        int got = 0;
        while (got < count) {
            const int n = inner_->Read(buffer + got, count - got);
            if (n < 1) {
                ended_ = true;
                break;
            }
            got += n;
        }
        for (int i = 0; i < got && consumed_ + static_cast<uint64_t>(i) < PICLFrameHeaderSize;
             ++i) {
            header_[consumed_ + static_cast<uint64_t>(i)] = buffer[i];
        }
        consumed_ += static_cast<uint64_t>(got);
        return got;
    }
    void Close() override { inner_->Close(); }
    bool IsOpen() const override { return !ended_ && inner_->IsOpen(); }
    int Write(const char* data, int count) override { return inner_->Write(data, count); }

  private:
    ByteStream* const inner_;
    bool ended_ = false;
    uint64_t consumed_ = 0;                  // bytes of the current frame read so far
    char header_[PICLFrameHeaderSize] = {};  // the current frame's header as far as read
    std::vector<char> scratch_;
};

// Sets a value from the server's text. A text the property cannot parse is dropped, and so is
// anything a subscriber throws: neither may end the receiving thread.
void ApplyValue(const std::shared_ptr<Property>& property, const std::string& text) {
    try {
        property->FromString(text);
    } catch (const std::exception&) {
    }
}

// A new property of the answer's own kind, or empty (unknown kind, value that does not parse).
std::shared_ptr<Property> MakeFromAnswer(const PropertyGetResponse& answer) {
    PropertyKind kind;
    if (!ParseKindName(answer.Kind, &kind)) return nullptr;
    try {
        return MakePropertyOfKind(kind, answer.Value, answer.PropertyGuid, answer.PropertyName,
                                  answer.GroupGuid, answer.GroupName);
    } catch (const std::exception&) {
        return nullptr;
    }
}

}  // namespace

struct PICLServerAgent::Connection {
    std::unique_ptr<ByteStream> stream;
    std::thread receiver;
    std::atomic<bool> stopping{false};
};

struct PICLServerAgent::SubscribeAllWaiter {
    std::string component;
    std::shared_ptr<SimpleEvent> event = std::make_shared<SimpleEvent>(true);
    std::atomic<bool> successful{false};  // written before event is set
};

PICLServerAgent::PICLServerAgent() = default;

PICLServerAgent::~PICLServerAgent() {
    {
        std::lock_guard<std::mutex> hold(connectionLock_);
        destroying_ = true;
    }
    Disconnect();
}

bool PICLServerAgent::ConnectUnix(const std::string& path) {
    std::unique_ptr<SocketByteStream> connected = SocketByteStream::ConnectUnix(path);
    return connected && Attach(std::move(connected));
}

bool PICLServerAgent::ConnectTcp(const std::string& address, uint16_t port) {
    std::unique_ptr<SocketByteStream> connected = SocketByteStream::ConnectTcp(address, port);
    return connected && Attach(std::move(connected));
}

bool PICLServerAgent::Attach(std::unique_ptr<ByteStream> newStream) {
    if (!newStream) return false;
    std::unique_ptr<Connection> ended;
    {
        std::lock_guard<std::mutex> hold(connectionLock_);
        if (destroying_ || stream.load() != nullptr) return false;
        // A connection that ended by itself is still held here until its thread is joined.
        ended = std::move(connection_);
        auto connection = std::make_unique<Connection>();
        connection->stream = std::move(newStream);
        // The printer's quiet is counted from the connection: a probe must not ask a printer
        // that has had no time to say anything yet.
        lastFrame_.store(
            std::max<int64_t>(1, std::chrono::steady_clock::now().time_since_epoch().count()));
        {
            std::lock_guard<VorelMutex> send(sendLock);
            stream.store(connection->stream.get());
        }
        connection->receiver = std::thread(&PICLServerAgent::ReceiveLoop, this, connection.get());
        connection_ = std::move(connection);
    }
    // Joined outside connectionLock_: its thread may be in the disconnect handler, connecting.
    Finish(std::move(ended));
    return true;
}

void PICLServerAgent::Disconnect() {
    std::unique_ptr<Connection> connection;
    {
        std::lock_guard<std::mutex> hold(connectionLock_);
        connection = std::move(connection_);
        if (connection) {
            connection->stopping.store(true);
            // Before taking sendLock: a writer blocked on a full socket holds it until the
            // shutdown makes its write fail.
            connection->stream->Close();
        }
        std::lock_guard<VorelMutex> send(sendLock);
        stream.store(nullptr);
    }
    Finish(std::move(connection));
    FailWaitingRequests();
}

void PICLServerAgent::FailWaitingRequests() {
    std::deque<PendingRequest> requests;
    std::deque<std::shared_ptr<SubscribeAllWaiter>> waiters;
    {
        std::lock_guard<VorelMutex> hold(pendingLock);
        requests.swap(pending);
        waiters.swap(subscribeAllWaiters_);
    }
    // An empty answer queue and an unsuccessful waiter read as failures to the woken requesters.
    for (const PendingRequest& request : requests) request.slot->event->Set();
    for (const std::shared_ptr<SubscribeAllWaiter>& waiter : waiters) waiter->event->Set();
}

std::chrono::steady_clock::duration PICLServerAgent::HandlingFor() const {
    const int64_t since = handlingSince_.load();
    if (since == 0) return std::chrono::steady_clock::duration::zero();
    return std::chrono::steady_clock::now().time_since_epoch() -
           std::chrono::steady_clock::duration(since);
}

uint64_t PICLServerAgent::GetDroppedFrameCount() const {
    return droppedFrames_.load();
}

void PICLServerAgent::Finish(std::unique_ptr<Connection> connection) {
    if (!connection) return;
    connection->stopping.store(true);
    connection->stream->Close();
    if (connection->receiver.joinable()) {
        if (connection->receiver.get_id() == std::this_thread::get_id()) {
            // Called from the disconnect handler: the thread touches nothing after the handler.
            connection->receiver.detach();
        } else {
            connection->receiver.join();
        }
    }
}

bool PICLServerAgent::IsConnected() const {
    return stream.load() != nullptr;
}

bool PICLServerAgent::SubscribeAllCurrentAndNewProperties(const std::string& component,
                                                          uint32_t timeout) {
    if (stream.load() == nullptr) return false;
    auto waiter = std::make_shared<SubscribeAllWaiter>();
    waiter->component = component;
    {
        std::lock_guard<VorelMutex> hold(componentTablesLock);
        subscribeAllRequested_.insert(component);
    }
    {
        std::lock_guard<VorelMutex> hold(pendingLock);
        subscribeAllWaiters_.push_back(waiter);
    }
    JSONPICL document;
    AddSubscribeAllRequest(document.root, component);
    bool sent;
    {
        std::lock_guard<VorelMutex> hold(sendLock);
        sent = document.Export(stream.load());
    }
    if (sent) ++requestCount;
    if (sent && waiter->event->Wait(timeout)) return waiter->successful.load();

    std::lock_guard<VorelMutex> hold(pendingLock);
    for (auto entry = subscribeAllWaiters_.begin(); entry != subscribeAllWaiters_.end(); ++entry) {
        if (*entry == waiter) {
            subscribeAllWaiters_.erase(entry);
            break;
        }
    }
    return false;
}

bool PICLServerAgent::RefreshKnownProperties(uint32_t /*timeout*/) {
    auto requests = std::make_unique<std::deque<PropertySubscribeRequest>>();
    {
        std::lock_guard<VorelMutex> hold(componentTablesLock);
        for (const auto& [component, table] : componentTables) {
            if (!table) continue;
            for (const std::shared_ptr<Property>& property : table->GetProperties()) {
                requests->push_back(PropertySubscribeRequest{component, property->GetGroupGuid(),
                                                             property->GetGuid()});
            }
        }
    }
    if (requests->empty()) return stream.load() != nullptr;
    JSONPICL document;
    document.AddPropertySubscribeRequests(std::move(requests));
    bool sent;
    {
        std::lock_guard<VorelMutex> hold(sendLock);
        sent = document.Export(stream.load());
    }
    if (sent) ++requestCount;
    return sent;
}

bool PICLServerAgent::SendSubscribeRequest(const PropertySubscribeRequest& request) {
    JSONPICL document;
    document.AddPropertySubscribeRequest(request);
    std::lock_guard<VorelMutex> hold(sendLock);
    return document.Export(stream.load());
}

std::chrono::steady_clock::time_point PICLServerAgent::LastFrameAt() const {
    return std::chrono::steady_clock::time_point(
        std::chrono::steady_clock::duration(lastFrame_.load()));
}

void PICLServerAgent::SetDisconnectHandler(std::function<void()> handler) {
    std::lock_guard<std::mutex> hold(handlerLock_);
    disconnectHandler_ = std::move(handler);
}

void PICLServerAgent::SetNewPropertyListener(std::function<void()> listener) {
    std::lock_guard<std::mutex> hold(handlerLock_);
    newPropertyListener_ = std::move(listener);
}

void PICLServerAgent::TellNewProperties() {
    std::function<void()> listener;
    {
        std::lock_guard<std::mutex> hold(handlerLock_);
        listener = newPropertyListener_;
    }
    if (listener) listener();
}

uint64_t PICLServerAgent::GetRequestCount() const {
    return requestCount.load();
}

PropertyTable* PICLServerAgent::GetComponentTable(const std::string& component) {
    std::lock_guard<VorelMutex> hold(componentTablesLock);
    auto table = componentTables.find(component);
    return table == componentTables.end() ? nullptr : table->second.get();
}

bool PICLServerAgent::SetProperty(const std::string& component, const std::string& groupGuid,
                                  const std::string& propertyGuid,
                                  const std::string& escapedValue) {
    JSONPICL document;
    AddPropertySetRequest(document.root, component, groupGuid, propertyGuid, escapedValue);
    std::lock_guard<VorelMutex> hold(sendLock);
    return document.Export(stream.load());
}

void PICLServerAgent::ReceiveLoop(Connection* connection) {
    ByteStream* const connected = connection->stream.get();
    FrameReader reader(connected);
    JSONImporterExporter document;
    // Blocks kept from a burst's trees, and the buffer of a large frame's text, are given back
    // once the printer falls quiet; until then they serve the burst's next frames.
    json_node::SetKeptBlocksBound(kJSONBlocksKeptInBurst);
    connected->SetIdleAction([&document] {
        json_node::TrimKeptBlocks(kJSONBlocksKeptIdle);
        document.TrimTextBuffer(kTextBytesKeptIdle);
    });
    while (!connection->stopping.load()) {
        reader.StartFrame();
        bool handled = false;
        try {
            if (document.Import(&reader)) {
                const int64_t now = std::max<int64_t>(
                    1, std::chrono::steady_clock::now().time_since_epoch().count());
                lastFrame_.store(now);
                handlingSince_.store(now);
                HandleMessage(document.root);
                handled = true;
            }
        } catch (const std::bad_alloc&) {
            handlingSince_.store(0);
            // A frame of the largest size can take hundreds of megabytes as a tree: drop it and
            // stay connected; what it held is freed by the unwinding.
            DroppedForMemory();
        }
        handlingSince_.store(0);
        // Not kept until the next frame: two connections would hold a big tree each.
        document.Clear();
        if (!handled && !reader.SkipRest()) break;
    }

    // Whatever ended the loop, the connection is no use any more: fail later requests at once.
    connected->SetIdleAction(nullptr);  // it names the document, which ends with this loop
    connected->Close();
    {
        std::lock_guard<VorelMutex> hold(sendLock);
        if (stream.load() == connected) stream.store(nullptr);
    }
    if (connection->stopping.load()) return;
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> hold(handlerLock_);
        handler = disconnectHandler_;
    }
    // Nothing of the agent or the connection is touched after this: the handler may connect
    // again, which retires this connection.
    if (handler) handler();
}

void PICLServerAgent::DroppedForMemory() {
    droppedFrames_.fetch_add(1);
    // Said once per process, however many clients drop frames; later drops are only counted.
    // Nothing here allocates.
    static std::atomic<bool> said{false};
    if (!said.exchange(true)) {
        std::fputs(
            "PICL client: a frame was dropped: not enough memory to take it in (later drops are "
            "counted, not shown)\n",
            stderr);
    }
}

void PICLServerAgent::HandleMessage(const JSONObject& root) {
    const bool answered = HandlePropertyGetResponses(root);
    const bool listed = HandleGetAllPropertiesResponses(root);
    if (answered || listed) TellNewProperties();
}

bool PICLServerAgent::HandlePropertyGetResponses(const JSONObject& root) {
    bool added = false;
    // Entries are read in place; only an answer a requester waits for, or one about a property
    // not known yet, is copied out of the message.
    for (const PropertyResponseView& entry : ReadPropertyGetResponseViews(root)) {
        const std::string& component = *entry.Component;
        std::shared_ptr<AnswerSlot> slot;
        {
            std::lock_guard<VorelMutex> hold(pendingLock);
            for (auto waiting = pending.begin(); waiting != pending.end(); ++waiting) {
                const PropertySubscribeRequest& request = waiting->request;
                if (request.Component == component && request.GroupGuid == entry.GroupGuid &&
                    request.PropertyGuid == entry.PropertyGuid) {
                    slot = waiting->slot;
                    pending.erase(waiting);
                    break;
                }
            }
        }
        const bool successful = *entry.Status == PICLStatusSuccessful;
        if (slot) {
            PropertyGetResponse response = entry.Copy();
            std::shared_ptr<Property> known;
            if (successful) {
                std::lock_guard<VorelMutex> hold(componentTablesLock);
                auto table = componentTables.find(component);
                if (table != componentTables.end() && table->second) {
                    known = table->second->Find(response.PropertyGuid, response.GroupGuid);
                }
                // From now on pushed values wait for the requester to cache its property.
                if (!known) {
                    unclaimedAnswers[std::make_pair(
                        component,
                        PropertyTable::PropertyKey(response.GroupGuid, response.PropertyGuid))] =
                        UnclaimedAnswer();
                }
            }
            // An answer and a pushed change look alike, so whoever waits (the liveness probe asks
            // for known properties), a known property takes the value before the requester wakes.
            if (known) ApplyValue(known, response.Value);
            slot->answers.push_back(std::move(response));
            slot->event->Set();
            continue;
        }
        if (!successful) continue;

        std::shared_ptr<Property> known;
        {
            std::lock_guard<VorelMutex> hold(componentTablesLock);
            auto table = componentTables.find(component);
            if (table != componentTables.end() && table->second) {
                known = table->second->Find(entry.PropertyGuid, entry.GroupGuid);
            }
            if (!known) {
                const PropertyGetResponse response = entry.Copy();
                auto unclaimed = unclaimedAnswers.find(std::make_pair(
                    component,
                    PropertyTable::PropertyKey(response.GroupGuid, response.PropertyGuid)));
                if (unclaimed != unclaimedAnswers.end()) {
                    unclaimed->second.updated = true;
                    unclaimed->second.value = response.Value;
                } else if (subscribedAll_.count(component) != 0) {
                    // A new property of a component subscribed as a whole; nobody watches it yet.
                    if (std::shared_ptr<Property> created = MakeFromAnswer(response)) {
                        std::unique_ptr<PropertyTable>& target = componentTables[component];
                        if (!target) target = std::make_unique<PropertyTable>();
                        target->Add(std::move(created));
                        added = true;
                    }
                }
                continue;
            }
        }
        ApplyValue(known, *entry.Value);
    }
    return added;
}

bool PICLServerAgent::HandleGetAllPropertiesResponses(const JSONObject& root) {
    bool added = false;
    for (const ComponentPropertiesResponse& answer : ReadGetAllPropertiesResponses(root)) {
        const bool successful = answer.Status == PICLStatusSuccessful;
        std::vector<std::pair<std::shared_ptr<Property>, std::string>> updates;
        {
            std::lock_guard<VorelMutex> hold(componentTablesLock);
            // An answer nobody asked for is dropped.
            if (subscribeAllRequested_.count(answer.Component) == 0) continue;
            if (successful) {
                subscribedAll_.insert(answer.Component);
                std::unique_ptr<PropertyTable>& table = componentTables[answer.Component];
                if (!table) table = std::make_unique<PropertyTable>();
                for (const PropertyGetResponse& property : answer.Properties) {
                    if (property.Status != PICLStatusSuccessful) continue;
                    if (std::shared_ptr<Property> existing =
                            table->Find(property.PropertyGuid, property.GroupGuid)) {
                        updates.emplace_back(std::move(existing), property.Value);
                    } else if (std::shared_ptr<Property> created = MakeFromAnswer(property)) {
                        table->Add(std::move(created));
                        added = true;
                    }
                }
            }
        }
        // Outside the lock: subscribers run here and may call back into the agent.
        for (const auto& [property, value] : updates) ApplyValue(property, value);

        std::vector<std::shared_ptr<SubscribeAllWaiter>> woken;
        {
            std::lock_guard<VorelMutex> hold(pendingLock);
            for (auto waiter = subscribeAllWaiters_.begin();
                 waiter != subscribeAllWaiters_.end();) {
                if ((*waiter)->component == answer.Component) {
                    woken.push_back(*waiter);
                    waiter = subscribeAllWaiters_.erase(waiter);
                } else {
                    ++waiter;
                }
            }
        }
        for (const std::shared_ptr<SubscribeAllWaiter>& waiter : woken) {
            waiter->successful.store(successful);
            waiter->event->Set();
        }
    }
    return added;
}
