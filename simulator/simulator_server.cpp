/*
 * Serves a PrinterState to PICL clients over Unix and loopback TCP listeners from one poll thread.
 * Loop waits on a wake-up pipe, the listeners and every client; Accept and Serve add clients
 * through Adopt, and Receive cuts whole frames out of a client's input and passes each through
 * HandleFrame to HandleMessage, which answers subscribe, get and subscribe-all requests and
 * applies set requests to the state. State changes reach OnChange, which queues a frame for each
 * subscribed client, and Send writes queued output when poll reports the socket writable. lock_
 * guards the client map and each client's output, subscriptions and dropped flag; Drop only marks
 * a client and shuts its socket down, and the poll thread alone closes and erases it in
 * CloseDropped.
 */
#include "simulator/simulator_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

#include "base/host_port.h"
#include "picl/json_importer_exporter.h"
#include "picl/picl_frame.h"
#include "picl/picl_vocabulary.h"
#include "simulator/buffer_byte_stream.h"
#include "simulator/property_answers.h"

namespace {

// Receive's stack buffer size: at most this many bytes are taken per recv call.
const size_t kReadChunk = 64 * 1024;

// Reads errno, so it must be called right after the failing call, before anything else (such as
// close) can change errno.
std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

// The number of elements of an array member: -1 when absent, -2 when present but no array.
long ListLength(const JSONObject& root, const std::string& name) {
    // For {"a":[1,2]} the count for "a" is 2, for {"a":5} it is -2, and for a missing "a" it is
    // -1.
    const JSONValue* member = nullptr;
    if (!root.Find(name, &member)) return -1;
    if (member->kind != JSONKind::Array) return -2;
    return static_cast<long>(member->array.size());
}

}  // namespace

// The pipe is nonblocking so that Wake never blocks and the drain in Loop ends once the pipe is
// empty; if pipe2 fails, Start refuses to run.
SimulatorServer::SimulatorServer(PrinterState& state, LineOutput& output)
    : state_(state), output_(output), log_(output.AsLog()) {
    int fds[2];
    if (pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0) {
        wakeRead_ = fds[0];
        wakeWrite_ = fds[1];
    }
}

SimulatorServer::~SimulatorServer() {
    // Stop joins the poll thread before the pipe it polls is closed.
    Stop();
    if (wakeRead_ >= 0) close(wakeRead_);
    if (wakeWrite_ >= 0) close(wakeWrite_);
}

Status SimulatorServer::ListenUnix(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // socketPath_ holds the single path that Stop unlinks, so a second Unix listener is refused.
    if (!socketPath_.empty()) return Fail("only one socket path can be served");
    // sun_path must hold the path plus its terminating NUL; on Linux, where sun_path has 108
    // bytes, that allows at most 107.
    if (path.empty() || path.size() >= sizeof(address.sun_path)) {
        return Fail(path + ": a socket path must have 1 to " +
                    std::to_string(sizeof(address.sun_path) - 1) + " bytes");
    }
    // Copies the terminating NUL as well.
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // "@name" is an abstract address: nothing on disk to take over or to remove afterwards, and
    // a name in use makes bind fail.
    const bool abstract = path[0] == '@';
    socklen_t length = sizeof(address);
    // For "@sim" the leading '@' becomes the NUL that marks an abstract name, and the length is
    // the offset of sun_path plus 4, so only the name's bytes count and no trailing NUL is part of
    // it.
    if (abstract) {
        address.sun_path[0] = '\0';
        length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size());
    }

    struct stat existing;
    if (!abstract && lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) return Fail(path + ": exists and is not a socket");
        // A socket file nobody answers on is left over from a server that died; anything
        // answering is another server, which must not be taken over.
        const int probe = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A connect that succeeds means some process accepts on that file; a leftover file whose
        // server died refuses the connection.
        const bool live = probe >= 0 && connect(probe, reinterpret_cast<const sockaddr*>(&address),
                                                sizeof(address)) == 0;
        if (probe >= 0) close(probe);
        if (live) return Fail(path + ": another server is listening there");
        // The stale socket file is removed so that bind can create it anew.
        unlink(path.c_str());
    }

    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Fail(SystemError("socket"));
    // The bind is retried nowhere: an error here closes the fd and fails the call, and a backlog
    // of 16 pending connections is asked for.
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 || listen(fd, 16) != 0) {
        // The failure text is built before close, since close could change the errno it reports.
        Failure failure = Fail(SystemError(path));
        close(fd);
        return failure;
    }
    listeners_.push_back(fd);
    addresses_.push_back(path);
    // Recorded only after a successful bind, so Stop never unlinks a file this server did not
    // create.
    socketPath_ = path;
    return Done();
}

Status SimulatorServer::ListenTcp(const std::string& text) {
    Result<HostPort> address = ParseHostPort("--tcp", text, kPrinterServerListen);
    // A parse failure is passed along as the address failure, so one check covers both steps.
    Result<SocketAddress> socketAddress =
        address ? SocketAddressOf(address.Value()) : address.Forward();
    if (!socketAddress) return socketAddress.Forward();
    const int fd = socket(socketAddress->family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return Fail(SystemError("socket"));
    const int yes = 1;
    // Lets a restarted simulator bind a port still held by closed connections; a failure here is
    // not fatal.
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    // getsockname reads back the bound address, so with port 0 the port the system picked is what
    // gets recorded.
    if (bind(fd, socketAddress->Get(), socketAddress->length) != 0 || listen(fd, 16) != 0 ||
        getsockname(fd, socketAddress->Get(), &socketAddress->length) != 0) {
        Failure failure = Fail(SystemError(text));
        close(fd);
        return failure;
    }
    listeners_.push_back(fd);
    address->port = socketAddress->Port();
    addresses_.push_back(address->Text());
    return Done();
}

Status SimulatorServer::Start() {
    if (started_) return Fail("the server runs already");
    if (wakeRead_ < 0) return Fail("cannot create the wake-up pipe");
    // The change listener is set before the thread starts, so no change made after Start goes
    // unannounced to subscribers.
    state_.SetChangeListener(
        [this](size_t index, const std::string& value) { OnChange(index, value); });
    started_ = true;
    thread_ = std::thread([this] { Loop(); });
    return Done();
}

void SimulatorServer::Stop() {
    if (started_) {
        started_ = false;
        // Removing the listener first stops new frames being queued while the thread winds down.
        state_.SetChangeListener(nullptr);
        stopping_ = true;
        // Loop checks stopping_ right after poll returns, so this wake-up ends it at once.
        Wake();
        thread_.join();
        // The clients are swapped out under the lock and closed outside it.
        std::map<uint64_t, std::unique_ptr<Client>> clients;
        {
            std::lock_guard<std::mutex> hold(lock_);
            clients.swap(clients_);
        }
        for (auto& entry : clients) close(entry.second->fd);
    }
    // Also when the server never started (a later listener failed): no socket file stays behind.
    for (int fd : listeners_) close(fd);
    listeners_.clear();
    if (!socketPath_.empty() && socketPath_[0] != '@') unlink(socketPath_.c_str());
    socketPath_.clear();
}

void SimulatorServer::DropClients() {
    std::lock_guard<std::mutex> hold(lock_);
    // Drop only marks each client; the poll thread closes them on its next pass, which Drop's Wake
    // triggers.
    for (auto& entry : clients_) Drop(*entry.second, "dropped by command");
}

size_t SimulatorServer::ClientCount() const {
    std::lock_guard<std::mutex> hold(lock_);
    size_t count = 0;
    for (const auto& entry : clients_) {
        // Clients dropped but not yet closed by the poll thread are not counted.
        if (!entry.second->dropped) ++count;
    }
    return count;
}

void SimulatorServer::Wake() {
    const char byte = 1;
    // A full pipe already holds a wake-up; nothing is lost by ignoring the result.
    if (write(wakeWrite_, &byte, 1) < 0) return;
}

void SimulatorServer::Loop() {
    std::vector<pollfd> polled;
    std::vector<Client*> polledClients;
    while (!stopping_) {
        // Dropped clients are closed before the poll set is built, so no closed descriptor is
        // polled.
        CloseDropped();
        polled.clear();
        polledClients.clear();
        // The poll set's layout is fixed: entry 0 is the wake-up pipe, the next entries the
        // listeners in order, then the clients in polledClients order; the index arithmetic below
        // depends on it.
        polled.push_back(pollfd{wakeRead_, POLLIN, 0});
        for (int fd : listeners_) polled.push_back(pollfd{fd, POLLIN, 0});
        {
            std::lock_guard<std::mutex> hold(lock_);
            for (auto& entry : clients_) {
                Client& client = *entry.second;
                // POLLOUT is asked for only while output is pending; a writable socket would
                // otherwise end every poll at once.
                const short events = client.output.empty() ? POLLIN : (POLLIN | POLLOUT);
                polled.push_back(pollfd{client.fd, events, 0});
                polledClients.push_back(&client);
            }
        }
        // No timeout: only a wake-up, a connection or a client event ends the wait.
        if (poll(polled.data(), polled.size(), -1) < 0) {
            if (errno == EINTR) continue;
            log_(Severity::Error, SystemError("simulator: poll"));
            break;
        }
        if (stopping_) break;
        if (polled[0].revents != 0) {
            char drain[256];
            // Every pending byte is drained, since one pass handles all that the wake-ups asked
            // for.
            while (read(wakeRead_, drain, sizeof(drain)) > 0) {
            }
        }
        for (size_t at = 0; at < listeners_.size(); ++at) {
            // Clients accepted here join the poll set on the next pass.
            if (polled[1 + at].revents != 0) Accept(listeners_[at]);
        }
        // Clients are erased by this thread only (CloseDropped), so the pointers hold.
        for (size_t at = 0; at < polledClients.size(); ++at) {
            const short events = polled[1 + listeners_.size() + at].revents;
            if ((events & POLLOUT) != 0) Send(*polledClients[at]);
            // POLLHUP and POLLERR go to Receive, whose recv then returns 0 or an error and drops
            // the client.
            if ((events & (POLLIN | POLLHUP | POLLERR)) != 0) Receive(*polledClients[at]);
        }
    }
}

void SimulatorServer::CloseDropped() {
    // The clients are moved out under the lock, then closed and logged outside it.
    std::vector<std::unique_ptr<Client>> closing;
    {
        std::lock_guard<std::mutex> hold(lock_);
        for (auto entry = clients_.begin(); entry != clients_.end();) {
            if (entry->second->dropped) {
                closing.push_back(std::move(entry->second));
                entry = clients_.erase(entry);
            } else {
                ++entry;
            }
        }
    }
    for (const auto& client : closing) {
        close(client->fd);
        log_(Severity::Info,
             "client " + std::to_string(client->id) + " disconnected: " + client->dropReason);
    }
}

void SimulatorServer::Accept(int listener) {
    // Accepts until the listener would block, since one readiness can stand for several pending
    // connections.
    for (;;) {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // ECONNABORTED means the peer gave up before it was accepted; that and a lack of
            // pending connections are not logged.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR &&
                errno != ECONNABORTED) {
                log_(Severity::Warning, SystemError("simulator: accept"));
            }
            return;
        }
        Adopt(fd);
    }
}

bool SimulatorServer::Adopt(int fd) {
    std::lock_guard<std::mutex> hold(lock_);
    // Clients dropped but not yet closed still count towards kMaxClients.
    if (clients_.size() >= kMaxClients) {
        close(fd);
        log_(Severity::Warning,
             "refused a connection: already " + std::to_string(kMaxClients) + " clients");
        return false;
    }
    auto client = std::make_unique<Client>();
    client->fd = fd;
    // Ids rise with each adopted client and key the client map, so they do not repeat while the
    // server runs.
    client->id = nextClientId_++;
    log_(Severity::Info, "client " + std::to_string(client->id) + " connected");
    clients_[client->id] = std::move(client);
    return true;
}

// Takes an already connected descriptor from outside the listeners and makes it nonblocking like
// accepted ones; the descriptor is closed on every failure, including a refusal in Adopt.
bool SimulatorServer::Serve(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) < 0) {
        close(fd);
        return false;
    }
    if (!Adopt(fd)) return false;
    // The loop polls the clients it knew when it began to wait.
    Wake();
    return true;
}

void SimulatorServer::Receive(Client& client) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // A dropped client's socket is already shut down; reading it would only drop it again.
        if (client.dropped) return;
    }
    char buffer[kReadChunk];
    // recv runs outside the lock: only the poll thread touches a client's input.
    const ssize_t count = recv(client.fd, buffer, sizeof(buffer), 0);
    // A count of 0 is the peer's orderly close; EAGAIN, EWOULDBLOCK and EINTR are only a wait and
    // leave the client as it is.
    if (count == 0 || (count < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        std::lock_guard<std::mutex> hold(lock_);
        Drop(client, count == 0 ? "closed by the client" : SystemError("receive"));
        return;
    }
    if (count < 0) return;
    client.input.append(buffer, static_cast<size_t>(count));

    // Whole frames only; the header is checked before the text is waited for, so a client's
    // input never holds more than one frame of the largest allowed size. A bad header leaves
    // no way to find where the next frame starts, so the client goes; a bad text or message
    // only costs its own frame.
    while (client.input.size() >= static_cast<size_t>(PICLFrameHeaderSize)) {
        if (!HasPICLFrameMagic(client.input.data())) {
            std::lock_guard<std::mutex> hold(lock_);
            Drop(client, "sent a frame header without the PICL magic");
            return;
        }
        const uint32_t length = PICLFrameTextLength(client.input.data());
        if (length > PICLMaxTextLength) {
            std::lock_guard<std::mutex> hold(lock_);
            Drop(client, "announced a frame of " + std::to_string(length) + " bytes (at most " +
                             std::to_string(PICLMaxTextLength) + ")");
            return;
        }
        // A header announcing a text of 10 bytes makes the frame the header size plus 10.
        const size_t frameSize = PICLFrameHeaderSize + static_cast<size_t>(length);
        if (client.input.size() < frameSize) return;
        const std::string frame = client.input.substr(0, frameSize);
        client.input.erase(0, frameSize);
        // Stops once the client is dropped, e.g. after a goodbye, leaving the rest of its input
        // unhandled.
        if (!HandleFrame(client, frame)) return;
    }
}

void SimulatorServer::Send(Client& client) {
    std::lock_guard<std::mutex> hold(lock_);
    // The lock is held across send so that Enqueue and Drop cannot change the output while it is
    // written.
    if (client.dropped || client.output.empty()) return;
    const ssize_t sent =
        send(client.fd, client.output.data(), client.output.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
        client.output.erase(0, static_cast<size_t>(sent));
    } else if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
        Drop(client, SystemError("send"));
    }
}

bool SimulatorServer::HandleFrame(Client& client, const std::string& frame) {
    std::string problem;
    // A frame that is only a header carries no text to read.
    if (frame.size() == static_cast<size_t>(PICLFrameHeaderSize)) {
        problem = "an empty frame";
    } else {
        BufferByteStream stream(frame);
        JSONImporterExporter message;
        if (!message.Import(&stream)) {
            problem = "a frame whose text is not a JSON object";
        } else if (const Status handled = HandleMessage(client, message.root); !handled) {
            problem = "a malformed message (" + handled.Problem() + ")";
        }
    }
    // Only the frame is discarded; the client stays connected and its next frame is handled.
    if (!problem.empty()) {
        log_(Severity::Warning, "client " + std::to_string(client.id) + ": dropped " + problem);
    }
    std::lock_guard<std::mutex> hold(lock_);
    // Read under the lock, since another thread (DropClients, a full queue in OnChange) can drop
    // the client meanwhile.
    return !client.dropped;
}

// A request list must be an array whose every entry the protocol readers accept; a message
// with anything else is refused whole rather than half served.
Status SimulatorServer::HandleMessage(Client& client, const JSONObject& root) {
    // Each present list member is first checked to be an array, so a member of another kind fails
    // before the readers see it.
    const std::string* const kLists[] = {&PICLPropertySubscribeRequests, &PICLPropertyGetRequests,
                                         &PICLSubscribeAllCurrentAndNewProperties,
                                         &PICLPropertySetRequests};
    for (const std::string* name : kLists) {
        if (ListLength(root, *name) == -2) return Fail("\"" + *name + "\" is not a list");
    }
    // Each list's length is compared with what its reader returned; a list of 3 entries with one
    // entry the reader cannot take yields 2 requests, and the whole message is refused.
    const long subscribeCount = ListLength(root, PICLPropertySubscribeRequests);
    const long getCount = ListLength(root, PICLPropertyGetRequests);
    const long subscribeAllCount = ListLength(root, PICLSubscribeAllCurrentAndNewProperties);
    const long setCount = ListLength(root, PICLPropertySetRequests);
    const std::vector<PropertySubscribeRequest> subscriptions = ReadPropertySubscribeRequests(root);
    std::vector<PropertySubscribeRequest> gets;
    if (getCount >= 0) {
        // Get requests have the entries of subscribe requests.
        const JSONValue* list = nullptr;
        root.Find(PICLPropertyGetRequests, &list);
        JSONObject renamed;
        renamed[PICLPropertySubscribeRequests] = *list;
        gets = ReadPropertySubscribeRequests(renamed);
    }
    const std::vector<std::string> subscribeAll = ReadSubscribeAllRequests(root);
    const std::vector<PropertySetRequest> sets = ReadPropertySetRequests(root);
    if ((subscribeCount >= 0 && static_cast<size_t>(subscribeCount) != subscriptions.size()) ||
        (getCount >= 0 && static_cast<size_t>(getCount) != gets.size()) ||
        (subscribeAllCount >= 0 && static_cast<size_t>(subscribeAllCount) != subscribeAll.size()) ||
        (setCount >= 0 && static_cast<size_t>(setCount) != sets.size())) {
        return Fail("a request entry lacks a member or has one of the wrong kind");
    }

    // Unknown members are only logged; they do not make the message fail.
    for (const auto& member : root) {
        const std::string& name = member.first;
        if (name != PICLPropertySubscribeRequests && name != PICLPropertyGetRequests &&
            name != PICLSubscribeAllCurrentAndNewProperties && name != PICLPropertySetRequests &&
            name != PICLDisconnect) {
            log_(Severity::Warning, "client " + std::to_string(client.id) +
                                        ": ignored the message \"" + OneLine(name) + "\"");
        }
    }
    // Logged like set requests, so that a test can tell what a client asked for after a restart.
    if (subscribeCount >= 0) {
        output_.Line("subscribe-request " + std::to_string(subscriptions.size()) +
                     (subscriptions.size() == 1 ? " property" : " properties"));
    }
    for (const std::string& component : subscribeAll) {
        // A known component is logged by its canonical name, an unknown one by the text asked for.
        const std::vector<size_t> properties = state_.ComponentProperties(component);
        output_.Line("subscribe-all-request " +
                     (properties.empty() ? OneLine(component)
                                         : state_.Identity(properties[0]).componentName));
    }
    // Answers are queued before this message's sets are applied, so they carry the values from
    // before those sets.
    if (subscribeCount >= 0) AnswerSubscriptions(client, subscriptions, true);
    if (getCount >= 0) AnswerSubscriptions(client, gets, false);
    if (subscribeAllCount >= 0) AnswerSubscribeAll(client, subscribeAll);
    for (const PropertySetRequest& request : sets) ApplySetRequest(request);
    const JSONValue* goodbye = nullptr;
    // The goodbye is handled last, so this message's sets are still applied; Drop clears any
    // answer just queued.
    if (root.Find(PICLDisconnect, &goodbye)) {
        std::lock_guard<std::mutex> hold(lock_);
        Drop(client, "said goodbye");
    }
    return Done();
}

void SimulatorServer::AnswerSubscriptions(Client& client,
                                          const std::vector<PropertySubscribeRequest>& requests,
                                          bool subscribe) {
    // Under the state's lock, so that no change can fall between the values answered and the
    // subscription that pushes the next one.
    state_.Inspect([&](const std::vector<std::string>& values) {
        // found gets the indexes of the properties answered, and only those become subscriptions.
        std::vector<size_t> found;
        const std::string frame = RenderFrame(
            MakePropertyGetResponses(AnswerPropertyRequests(state_, values, requests, &found)));
        std::lock_guard<std::mutex> hold(lock_);
        if (client.dropped) return;
        // Only a subscribe request adds subscriptions; a get answers once.
        if (subscribe) client.properties.insert(found.begin(), found.end());
        Enqueue(client, frame);
    });
}

void SimulatorServer::AnswerSubscribeAll(Client& client,
                                         const std::vector<std::string>& components) {
    state_.Inspect([&](const std::vector<std::string>& values) {
        std::vector<ComponentPropertiesResponse> entries;
        std::vector<std::string> found;
        for (const std::string& component : components) {
            ComponentPropertiesResponse entry;
            entry.Component = component;
            // An unknown component is answered with PICLStatusPropertyNotFound and is not
            // subscribed to.
            if (state_.HasComponent(component)) {
                entry.Status = PICLStatusSuccessful;
                for (size_t index : state_.ComponentProperties(component)) {
                    entry.Properties.push_back(DescribeProperty(state_, index, values[index]));
                }
                found.push_back(component);
            } else {
                entry.Status = PICLStatusPropertyNotFound;
            }
            entries.push_back(std::move(entry));
        }
        const std::string frame = RenderFrame(MakeGetAllPropertiesResponse(entries));
        std::lock_guard<std::mutex> hold(lock_);
        if (client.dropped) return;
        // Components are stored by the name the client asked for; OnChange compares a property's
        // component GUID against them.
        client.components.insert(found.begin(), found.end());
        Enqueue(client, frame);
    });
}

void SimulatorServer::ApplySetRequest(const PropertySetRequest& request) {
    size_t index = 0;
    // A property is found by component, group GUID and property GUID together.
    if (!state_.Find(request.Component, request.GroupGuid, request.PropertyGuid, &index)) {
        output_.Line("set-request " + OneLine(request.Component) + " " +
                     OneLine(request.GroupGuid) + ":" + OneLine(request.PropertyGuid) + " = " +
                     OneLine(request.Value) + " rejected: no such property");
        return;
    }
    // Set checks the value; a rejection is logged with its reason instead of changing anything.
    const Result<PrinterState::Applied> applied = state_.Set(index, request.Value);
    std::string line =
        "set-request " + state_.Identity(index).Path() + " = " + OneLine(request.Value);
    if (!applied) line += " rejected: " + applied.Problem();
    output_.Line(line);
}

void SimulatorServer::OnChange(size_t index, const std::string& value) {
    ComponentPropertyResponse entry;
    entry.Component = state_.Identity(index).componentGuid;
    entry.Response = DescribeProperty(state_, index, value);
    // The frame is rendered once, outside the lock, and the same bytes are queued for every
    // matching client.
    const std::string frame = RenderFrame(MakePropertyGetResponses({entry}));
    std::lock_guard<std::mutex> hold(lock_);
    for (auto& item : clients_) {
        Client& client = *item.second;
        if (client.dropped) continue;
        // A client gets the change when it subscribed to the property itself or to its whole
        // component.
        if (client.properties.count(index) != 0 || client.components.count(entry.Component) != 0) {
            Enqueue(client, frame);
        }
    }
}

void SimulatorServer::Enqueue(Client& client, const std::string& frame) {
    if (client.dropped) return;
    // Every caller holds lock_; when the pending bytes plus this frame would pass
    // kMaxPendingOutput the client is dropped instead of its queue growing.
    if (client.output.size() + frame.size() > kMaxPendingOutput) {
        Drop(client, "left more than " + std::to_string(kMaxPendingOutput) + " bytes unread");
        return;
    }
    client.output += frame;
    // The wake-up makes the poll thread rebuild its set and watch this client for POLLOUT.
    Wake();
}

void SimulatorServer::Drop(Client& client, const std::string& reason) {
    // A second Drop keeps the first reason.
    if (client.dropped) return;
    client.dropped = true;
    client.dropReason = reason;
    // Clearing the output stops Send, and clearing the subscriptions keeps the client's sets small
    // until it is closed.
    client.output.clear();
    client.properties.clear();
    client.components.clear();
    // Shut down, not closed: the descriptor stays reserved until the poll thread closes it.
    shutdown(client.fd, SHUT_RDWR);
    Wake();
}
