// picl-fault-server: a printer property server for fault tests. It serves a printer model as
// the simulator does (subscriptions, subscribe-all, set requests, pushed changes) and
// misbehaves on request. One reader and one writer thread per connection keep the faults of one
// connection from holding up another. SIGTERM or SIGINT ends it cleanly; it reports what it did
// on standard output, one line per event, so that tests can follow it.
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "picl/json_importer_exporter.h"
#include "picl/picl_frame.h"
#include "picl/picl_protocol.h"
#include "picl/picl_vocabulary.h"
#include "simulator/buffer_byte_stream.h"
#include "simulator/line_output.h"
#include "simulator/printer_model.h"
#include "simulator/printer_state.h"
#include "simulator/property_answers.h"
#include "tests/garbage_frames.h"

#ifndef VOREL_PRINTER_MODEL
// The model served by default; a build can point the macro elsewhere, and --model overrides it for
// a run.
#define VOREL_PRINTER_MODEL "simulator/models/printer.json"
#endif

namespace {

using Clock = std::chrono::steady_clock;

const char kUsage[] =
    "usage: picl-fault-server --socket PATH [--model FILE] [--set NAME=VALUE]... [--unlisted "
    "NAME]...\n"
    "                         [--late-answers MS] [--huge-frame-after N] [--garbage-between]\n"
    "                         [--die-after-requests N] [--flip NAME=COUNT]...\n"
    "                         [--ones-frame-after N] [--silent]\n"
    "  --set NAME=VALUE        start with this value instead of the model's\n"
    "  --unlisted NAME         leave the property out of subscribe-all answers and pushes, so\n"
    "                          that a client has to ask for it by itself\n"
    "  --late-answers MS       answer subscribe requests MS milliseconds late\n"
    "  --huge-frame-after N    after N answers on a connection, announce a 4 MiB frame and send\n"
    "                          nothing more on it (it stays open)\n"
    "  --ones-frame-after N    after N answers on a connection, send a frame of the largest\n"
    "                          size holding a PropertyGetResponses array of 2,097,138 ones, then\n"
    "                          go on as before\n"
    "  --garbage-between       malformed frames before every valid frame\n"
    "  --silent                read every message, answer none\n"
    "  --die-after-requests N  kill itself when subscribe request message N+1 comes\n"
    "  --flip NAME=COUNT       flip a boolean COUNT times, one flip a millisecond, the first in\n"
    "                          the frame of the first answer to subscribe requests (as Init\n"
    "                          takes it in and goes on)\n";

// Filled by ParseOptions; sets, unlisted and flips keep the raw texts, which main resolves against
// the model. dieAfterRequests is kept apart from requestsBeforeDeath because 0 is a meaningful
// count: with --die-after-requests 0, the first subscribe request message already kills the
// server.
struct Options {
    std::string socketPath;
    std::string model = VOREL_PRINTER_MODEL;
    std::vector<std::string> sets;
    std::vector<std::string> unlisted;
    std::vector<std::string> flips;
    uint32_t lateAnswersMs = 0;
    uint64_t hugeFrameAfter = 0;  // 0: never
    uint64_t onesFrameAfter = 0;  // 0: never
    bool garbageBetween = false;
    bool silent = false;
    bool dieAfterRequests = false;
    uint64_t requestsBeforeDeath = 0;
};

// Accepts one to nine decimal digits only, so stoull cannot throw and every value stays below
// 10^9, which fits a uint32_t for --late-answers; "", "-1", "1e3" and ten-digit texts are refused.
bool ParseCount(const std::string& text, uint64_t* value) {
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != text.npos) {
        return false;
    }
    *value = std::stoull(text);
    return true;
}

// 0 when parsed, -1 for help, otherwise the exit code.
int ParseOptions(int argc, char** argv, Options* options) {
    // Valueless flags are matched first. Any other option takes the next argument, so an unknown
    // flag is reported as a bad option together with that argument, or as missing a value when it
    // comes last. --help returns -1, which main turns into exit code 0.
    for (int at = 1; at < argc; ++at) {
        const std::string option = argv[at];
        if (option == "--help") {
            std::cout << kUsage;
            return -1;
        }
        if (option == "--garbage-between") {
            options->garbageBetween = true;
            continue;
        }
        if (option == "--silent") {
            options->silent = true;
            continue;
        }
        if (at + 1 >= argc) {
            std::cerr << "picl-fault-server: unknown option or missing value: " << option << "\n"
                      << kUsage;
            return 2;
        }
        const std::string value = argv[++at];
        uint64_t number = 0;
        if (option == "--socket") {
            options->socketPath = value;
        } else if (option == "--model") {
            options->model = value;
        } else if (option == "--set") {
            options->sets.push_back(value);
        } else if (option == "--unlisted") {
            options->unlisted.push_back(value);
        } else if (option == "--flip") {
            options->flips.push_back(value);
        } else if (option == "--late-answers" && ParseCount(value, &number)) {
            options->lateAnswersMs = static_cast<uint32_t>(number);
        } else if (option == "--huge-frame-after" && ParseCount(value, &number)) {
            options->hugeFrameAfter = number;
        } else if (option == "--ones-frame-after" && ParseCount(value, &number)) {
            options->onesFrameAfter = number;
        } else if (option == "--die-after-requests" && ParseCount(value, &number)) {
            options->dieAfterRequests = true;
            options->requestsBeforeDeath = number;
        } else {
            std::cerr << "picl-fault-server: bad option " << option << " " << value << "\n"
                      << kUsage;
            return 2;
        }
    }
    if (options->socketPath.empty()) {
        std::cerr << "picl-fault-server: --socket PATH is needed\n" << kUsage;
        return 2;
    }
    return 0;
}

// A valid frame of exactly the largest size whose text is an array of integers, which costs a
// client far more as a tree than as text.
std::string OnesFrame() {
    // n ones with commas between take 2n-1 characters, so ones is the most that fit between head
    // and tail. When the room is even, one character is left over, and resize fills it with a
    // blank so the text matches the announced length. For example, 10 characters of room give 5
    // ones in 9 characters plus one blank.
    const std::string head = "{\"" + std::string(PICLPropertyGetResponses) + "\": [";
    const std::string tail = "]}";
    std::string text = head;
    const size_t ones = (PICLMaxTextLength - head.size() - tail.size() + 1) / 2;
    text.reserve(PICLMaxTextLength);
    for (size_t i = 0; i < ones; ++i) text += i == 0 ? "1" : ",1";
    text += tail;
    text.resize(PICLMaxTextLength, ' ');  // blanks between tokens are skipped
    return PICLFrameHeader(PICLMaxTextLength) + text;
}

// send may write only part of the bytes, so it loops: EINTR retries, while 0 or any other error
// ends with false. MSG_NOSIGNAL makes a closed peer an error instead of a SIGPIPE.
bool WriteAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

// recv returns 0 when the peer has closed, so an end of stream, even in the middle of a frame,
// counts as failure and ends the reader.
bool ReadAll(int fd, char* buffer, size_t count) {
    size_t got = 0;
    while (got < count) {
        const ssize_t n = recv(fd, buffer + got, count - got, 0);
        if (n > 0) {
            got += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

// The options' property names resolved against the model.
struct Targets {
    // Indexes into the state's property list, as state.Resolve returns them.
    std::set<size_t> unlisted;
    std::vector<std::pair<size_t, uint64_t>> flips;  // property, how many times
};

// Accept gives each connection two threads: a reader, which parses frames and queues answers
// through Handle, and a writer, which sends the queue in order of due time. Changes to the state
// reach connections through OnChange, which the state calls under its own lock.
class FaultServer {
  public:
    FaultServer(PrinterState& state, const Options& options, Targets targets, LineOutput& output)
        : state_(state), options_(options), targets_(std::move(targets)), output_(output) {}

    bool Listen(std::string* error);
    void Start();
    void Stop();
    uint64_t GarbageFramesSent() const { return garbageSent_.load(); }

  private:
    // One frame waiting to be written; the writer holds it back until its due time.
    struct Outgoing {
        Clock::time_point due;
        std::string frame;
        bool thenSilent = false;   // the frame is the huge header: nothing may follow it
        bool startsFlips = false;  // the first answer to subscribe requests: flips follow it
    };
    // Owned through unique_ptr in connections_, so the references its threads hold stay valid when
    // the vector grows. The reader sets closing at end of stream, or Stop does, and the writer
    // returns on it.
    struct Connection {
        int fd = -1;
        uint64_t id = 0;
        std::thread reader;
        std::thread writer;
        std::mutex lock;
        std::condition_variable wake;
        std::vector<Outgoing> queue;       // guarded by lock, by due time, then in order of coming
        // Answers queued so far, compared with --huge-frame-after and --ones-frame-after.
        uint64_t answered = 0;             // guarded by lock
        bool closing = false;              // guarded by lock
        // properties holds the indexes answered to subscribe requests, and components the
        // components a subscribe-all found. OnChange pushes only changes that match them, and the
        // reader clears both when the connection ends.
        std::set<size_t> properties;       // guarded by lock
        std::set<std::string> components;  // guarded by lock
    };

    void Accept();
    void Read(Connection& connection);
    void Write(Connection& connection);
    void Handle(Connection& connection, const JSONObject& root);
    void AnswerSubscriptions(Connection& connection,
                             const std::vector<PropertySubscribeRequest>& requests);
    void AnswerSubscribeAll(Connection& connection, const std::vector<std::string>& components);
    void ApplySet(const PropertySetRequest& request);
    void OnChange(size_t index, const std::string& value);
    void Flip();
    // With connection.lock held. An answer counts towards the huge frame.
    void Enqueue(Connection& connection, std::string frame, uint32_t delayMs, bool answer,
                 bool startsFlips = false);
    std::vector<GarbageTarget> GarbageTargets() const;

    PrinterState& state_;
    const Options& options_;
    const Targets targets_;
    LineOutput& output_;
    int listener_ = -1;
    std::thread acceptor_;
    std::atomic<bool> stopping_{false};
    // Across all connections, only the first subscribe answer carries the flips and starts Flip.
    std::atomic<bool> flipsStarted_{false};
    std::thread flipper_;  // started by a writer, joined after the writers
    // Counted over all connections, for --die-after-requests.
    std::atomic<uint64_t> subscribeRequests_{0};
    std::atomic<uint64_t> garbageSent_{0};
    std::mutex connectionsLock_;  // taken after the state's lock, before a connection's
    std::vector<std::unique_ptr<Connection>> connections_;  // guarded by connectionsLock_
};

bool FaultServer::Listen(std::string* error) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path also needs room for the terminating NUL, hence the >= here and the size()+1 bytes
    // copied below.
    if (options_.socketPath.size() >= sizeof(address.sun_path)) {
        *error = options_.socketPath + ": path too long";
        return false;
    }
    std::memcpy(address.sun_path, options_.socketPath.c_str(), options_.socketPath.size() + 1);
    // A socket file left by a server that was killed is taken over.
    struct stat existing;
    // Only a socket is removed; any other file at the path stays, and bind then fails.
    if (lstat(options_.socketPath.c_str(), &existing) == 0 && S_ISSOCK(existing.st_mode)) {
        unlink(options_.socketPath.c_str());
    }
    listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0 ||
        bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listener_, 16) != 0) {
        *error = options_.socketPath + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void FaultServer::Start() {
    // The listener is installed before the first connection is accepted, so no change after a
    // subscription can be missed.
    state_.SetChangeListener(
        [this](size_t index, const std::string& value) { OnChange(index, value); });
    acceptor_ = std::thread([this] { Accept(); });
}

void FaultServer::Stop() {
    // The order matters. stopping_ ends the acceptor and Flip loops, removing the change listener
    // stops new pushes, and shutting the listener down makes the blocked accept4 fail, so the
    // acceptor can be joined.
    stopping_ = true;
    state_.SetChangeListener(nullptr);
    shutdown(listener_, SHUT_RDWR);
    if (acceptor_.joinable()) acceptor_.join();
    close(listener_);
    unlink(options_.socketPath.c_str());
    // The list is swapped out under its lock, so from then on OnChange finds no connection to
    // queue to.
    std::vector<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard<std::mutex> hold(connectionsLock_);
        connections.swap(connections_);
    }
    for (auto& connection : connections) {
        {
            std::lock_guard<std::mutex> hold(connection->lock);
            connection->closing = true;
        }
        connection->wake.notify_all();
        // shutdown wakes the reader from recv. Both threads are joined before close, so neither
        // can use the descriptor once it is closed or reused.
        shutdown(connection->fd, SHUT_RDWR);
        connection->reader.join();
        connection->writer.join();
        close(connection->fd);
    }
    // Joined last because a writer may have started it; it checks stopping_ every round.
    if (flipper_.joinable()) flipper_.join();
}

void FaultServer::Flip() {
    // Runs as many rounds as the largest count, each round flipping every boolean not yet done and
    // then sleeping 1 ms. Counts of 3 and 5 give five rounds: the first three flip both
    // properties, the last two only the second. Round 0 moves the state to the toggled value that
    // the first subscribe answer already carried.
    uint64_t most = 0;
    for (const auto& flip : targets_.flips) most = std::max(most, flip.second);
    for (uint64_t round = 0; round < most && !stopping_; ++round) {
        for (const auto& [index, count] : targets_.flips) {
            if (round >= count) continue;
            static_cast<void>(state_.Set(index, state_.Value(index) == "True" ? "False" : "True"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (const auto& [index, count] : targets_.flips) {
        output_.Line("flipped " + state_.Identity(index).Path() + " " + std::to_string(count) +
                     " times");
    }
}

void FaultServer::Accept() {
    uint64_t nextId = 1;
    // EINTR and ECONNABORTED just retry; any other error, such as the one Stop's shutdown causes,
    // ends the acceptor.
    while (!stopping_) {
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            return;
        }
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->id = nextId++;
        Connection& added = *connection;
        output_.Line("connection " + std::to_string(added.id) + " opened");
        // The connection joins the list and its threads start under connectionsLock_. Stop swaps
        // the list under the same lock, so it sees either no connection or one whose threads exist
        // to be joined.
        std::lock_guard<std::mutex> hold(connectionsLock_);
        connections_.push_back(std::move(connection));
        added.reader = std::thread([this, &added] { Read(added); });
        added.writer = std::thread([this, &added] { Write(added); });
    }
}

void FaultServer::Read(Connection& connection) {
    for (;;) {
        char header[PICLFrameHeaderSize];
        if (!ReadAll(connection.fd, header, sizeof header)) break;
        const uint32_t length = PICLFrameTextLength(header);
        // A zero or oversized length cannot start a frame, so the reader gives up on the
        // connection rather than try to find the next frame.
        if (length == 0 || length > PICLMaxTextLength) {
            output_.Line("connection " + std::to_string(connection.id) + ": refused a frame of " +
                         std::to_string(length) + " bytes");
            break;
        }
        // The header goes back in front of the text so the importer reads a whole frame; a message
        // that fails to import is skipped, and reading goes on.
        std::string frame(header, sizeof header);
        frame.resize(sizeof header + length);
        if (!ReadAll(connection.fd, &frame[sizeof header], length)) break;
        BufferByteStream stream(std::move(frame));
        JSONImporterExporter message;
        if (message.Import(&stream)) Handle(connection, message.root);
    }
    output_.Line("connection " + std::to_string(connection.id) + " closed");
    {
        // Once closing is set and the subscriptions are empty, OnChange queues nothing more for
        // this connection, and the woken writer returns.
        std::lock_guard<std::mutex> hold(connection.lock);
        connection.closing = true;
        connection.properties.clear();
        connection.components.clear();
    }
    connection.wake.notify_all();
}

void FaultServer::Write(Connection& connection) {
    bool oversizeSent = false;
    uint32_t round = 0;
    std::unique_lock<std::mutex> hold(connection.lock);
    for (;;) {
        // The lock is held except while bytes are written, so a slow or stalled peer never blocks
        // Enqueue callers, among them OnChange under the state's lock.
        if (connection.closing) return;
        if (connection.queue.empty()) {
            connection.wake.wait(hold);
            continue;
        }
        // A copy: the queue may grow, and move its elements, while this waits.
        const Clock::time_point due = connection.queue.front().due;
        if (due > Clock::now()) {
            connection.wake.wait_until(hold, due);
            continue;
        }
        Outgoing next = std::move(connection.queue.front());
        connection.queue.erase(connection.queue.begin());
        hold.unlock();

        std::string bytes;
        // Garbage goes only before frames other than the huge header: an oversize frame once per
        // connection, then a fresh set before every frame. Each set is seeded with id*1000 plus a
        // running round, so connection 2's third frame gets seed 2002.
        if (options_.garbageBetween && !next.thenSilent) {
            const std::vector<GarbageTarget> targets = GarbageTargets();
            if (!oversizeSent) {
                bytes += OversizeFrame(targets);
                garbageSent_++;
                oversizeSent = true;
            }
            for (const std::string& garbage :
                 GarbageFrames(targets, static_cast<uint32_t>(connection.id * 1000 + round++))) {
                bytes += garbage;
                garbageSent_++;
            }
        }
        bytes += next.frame;
        // The garbage and the frame go out together in one WriteAll.
        const bool written = WriteAll(connection.fd, bytes);
        // The updates start as the client takes in its answer and goes on building.
        if (written && next.startsFlips) flipper_ = std::thread([this] { Flip(); });
        // After the huge header or a failed write, the writer only waits for closing, so Stop can
        // still join it; the reader keeps reading meanwhile.
        if (next.thenSilent) {
            output_.Line("connection " + std::to_string(connection.id) + ": announced a " +
                         std::to_string(PICLMaxTextLength) + "-byte frame and went silent");
            // Still reading (and serving others), never writing again.
            hold.lock();
            while (!connection.closing) connection.wake.wait(hold);
            return;
        }
        hold.lock();
        if (!written) {
            while (!connection.closing) connection.wake.wait(hold);
            return;
        }
    }
}

void FaultServer::Enqueue(Connection& connection, std::string frame, uint32_t delayMs, bool answer,
                          bool startsFlips) {
    // A closing connection's queue no longer grows.
    if (connection.closing) return;
    const auto byDue = [](const Outgoing& a, const Outgoing& b) { return a.due < b.due; };
    Outgoing item;
    item.due = Clock::now() + std::chrono::milliseconds(delayMs);
    item.frame = std::move(frame);
    item.startsFlips = startsFlips;
    const Clock::time_point due = item.due;
    // upper_bound inserts after every item with an equal due time, so frames due at the same
    // moment keep the order in which they came.
    connection.queue.insert(
        std::upper_bound(connection.queue.begin(), connection.queue.end(), item, byDue),
        std::move(item));
    if (answer) ++connection.answered;
    // The frame of ones and the huge header take the due time of the answer that reached the
    // count, so they follow right behind it; with both counts equal, the ones go first and then
    // the header. With --huge-frame-after 2, the header is queued just behind the second answer.
    if (answer && options_.onesFrameAfter > 0 && connection.answered == options_.onesFrameAfter) {
        Outgoing ones;
        ones.due = due;
        ones.frame = OnesFrame();
        connection.queue.insert(
            std::upper_bound(connection.queue.begin(), connection.queue.end(), ones, byDue),
            std::move(ones));
        output_.Line("connection " + std::to_string(connection.id) + ": sending a " +
                     std::to_string(PICLMaxTextLength) + "-byte frame of ones");
    }
    if (answer && options_.hugeFrameAfter > 0 && connection.answered == options_.hugeFrameAfter) {
        Outgoing huge;
        huge.due = due;
        huge.frame = PICLFrameHeader(PICLMaxTextLength);
        huge.thenSilent = true;
        connection.queue.insert(
            std::upper_bound(connection.queue.begin(), connection.queue.end(), huge, byDue),
            std::move(huge));
    }
    connection.wake.notify_all();
}

void FaultServer::Handle(Connection& connection, const JSONObject& root) {
    // In silent mode every message, set requests included, is logged and dropped.
    if (options_.silent) {
        output_.Line("connection " + std::to_string(connection.id) + ": message left unanswered");
        return;
    }
    const JSONValue* member = nullptr;
    if (root.Find(PICLPropertySubscribeRequests, &member)) {
        const uint64_t number = ++subscribeRequests_;
        // number starts at 1, so with N the (N+1)th subscribe request message kills the server,
        // and N=0 kills it at the first.
        if (options_.dieAfterRequests && number > options_.requestsBeforeDeath) {
            output_.Line("exiting abruptly at subscribe request message " + std::to_string(number));
            // Killed, not exited: a sanitizer's exit handlers would hold the sockets open.
            raise(SIGKILL);
        }
        // One message can hold subscribe requests, a subscribe-all and set requests; the answers
        // are queued before the sets are applied.
        AnswerSubscriptions(connection, ReadPropertySubscribeRequests(root));
    }
    if (root.Find(PICLSubscribeAllCurrentAndNewProperties, &member)) {
        AnswerSubscribeAll(connection, ReadSubscribeAllRequests(root));
    }
    for (const PropertySetRequest& request : ReadPropertySetRequests(root)) ApplySet(request);
}

void FaultServer::AnswerSubscriptions(Connection& connection,
                                      const std::vector<PropertySubscribeRequest>& requests) {
    // Under the state's lock, so that no change falls between the answer and the subscription.
    state_.Inspect([&](const std::vector<std::string>& values) {
        // found collects the answered indexes; they join the connection's subscriptions while the
        // state's lock is still held.
        std::vector<size_t> found;
        std::vector<ComponentPropertyResponse> entries =
            AnswerPropertyRequests(state_, values, requests, &found);
        // The first flip rides in the first answer's frame, so that the client takes it in
        // the moment its request is answered.
        const bool startsFlips = !targets_.flips.empty() && !flipsStarted_.exchange(true);
        // A flip with a count of 0 adds nothing to the frame.
        for (const auto& [index, count] : targets_.flips) {
            if (!startsFlips || count == 0) continue;
            ComponentPropertyResponse entry;
            entry.Component = state_.Identity(index).componentGuid;
            entry.Response =
                DescribeProperty(state_, index, values[index] == "True" ? "False" : "True");
            entries.push_back(std::move(entry));
        }
        std::string frame = RenderFrame(MakePropertyGetResponses(entries));
        std::lock_guard<std::mutex> hold(connection.lock);
        connection.properties.insert(found.begin(), found.end());
        // Only subscribe answers take the --late-answers delay; subscribe-all answers and pushes
        // go out at once.
        Enqueue(connection, std::move(frame), options_.lateAnswersMs, true, startsFlips);
    });
    if (options_.lateAnswersMs > 0) {
        output_.Line("connection " + std::to_string(connection.id) + ": answering " +
                     std::to_string(requests.size()) + " subscriptions " +
                     std::to_string(options_.lateAnswersMs) + " ms late");
    }
}

void FaultServer::AnswerSubscribeAll(Connection& connection,
                                     const std::vector<std::string>& components) {
    state_.Inspect([&](const std::vector<std::string>& values) {
        std::vector<ComponentPropertiesResponse> entries;
        for (const std::string& component : components) {
            ComponentPropertiesResponse entry;
            entry.Component = component;
            // An unknown component still gets an entry, with status PropertyNotFound, and only
            // successful components are recorded for pushes.
            entry.Status =
                state_.HasComponent(component) ? PICLStatusSuccessful : PICLStatusPropertyNotFound;
            for (size_t index : state_.ComponentProperties(component)) {
                // Unlisted properties are left out here and out of pushes to subscribe-all
                // clients, so only a subscribe request for one of them brings its changes.
                if (targets_.unlisted.count(index) == 0) {
                    entry.Properties.push_back(DescribeProperty(state_, index, values[index]));
                }
            }
            entries.push_back(std::move(entry));
        }
        std::string frame = RenderFrame(MakeGetAllPropertiesResponse(entries));
        std::lock_guard<std::mutex> hold(connection.lock);
        for (const ComponentPropertiesResponse& entry : entries) {
            if (entry.Status == PICLStatusSuccessful) connection.components.insert(entry.Component);
        }
        Enqueue(connection, std::move(frame), 0, true);
    });
}

void FaultServer::ApplySet(const PropertySetRequest& request) {
    size_t index = 0;
    // An unknown target or a value the state refuses is only logged.
    if (!state_.Find(request.Component, request.GroupGuid, request.PropertyGuid, &index)) {
        output_.Line("set-request for an unknown property rejected");
        return;
    }
    const Result<PrinterState::Applied> applied = state_.Set(index, request.Value);
    output_.Line("set-request " + state_.Identity(index).Path() + " = " + OneLine(request.Value) +
                 (applied ? "" : " rejected: " + applied.Problem()));
}

// Called with the state's lock held.
void FaultServer::OnChange(size_t index, const std::string& value) {
    // The frame is rendered once and queued to every matching connection. An unlisted property
    // goes only to connections that asked for its index; a listed one also goes to those
    // subscribed to all of its component.
    ComponentPropertyResponse entry;
    entry.Component = state_.Identity(index).componentGuid;
    entry.Response = DescribeProperty(state_, index, value);
    const std::string frame = RenderFrame(MakePropertyGetResponses({entry}));
    const bool listed = targets_.unlisted.count(index) == 0;
    std::lock_guard<std::mutex> hold(connectionsLock_);
    for (auto& connection : connections_) {
        std::lock_guard<std::mutex> guard(connection->lock);
        if (connection->properties.count(index) != 0 ||
            (listed && connection->components.count(entry.Component) != 0)) {
            Enqueue(*connection, frame, 0, false);
        }
    }
}

// Builds one target per property, with a wrongValue that differs from the current value. A boolean
// toggles, and a UInt32 goes up by one, with 4294967295 wrapping to 0. A UInt64 becomes 0, or 1
// when it was 0, and a string gains a "?". The list is built anew for each frame, so it follows
// the current values.
std::vector<GarbageTarget> FaultServer::GarbageTargets() const {
    std::vector<GarbageTarget> targets;
    for (size_t index = 0; index < state_.Count(); ++index) {
        const SimulatedProperty& property = state_.Identity(index);
        GarbageTarget target;
        target.component = property.componentGuid;
        target.groupGuid = property.groupGuid;
        target.propertyGuid = property.guid;
        target.kind = KindName(property.kind);
        const std::string current = state_.Value(index);
        switch (property.kind) {
            case PropertyKind::Bool:
                target.wrongValue = current == "True" ? "False" : "True";
                break;
            case PropertyKind::UInt32:
                target.wrongValue =
                    current == "4294967295" ? "0" : std::to_string(std::stoull(current) + 1);
                break;
            case PropertyKind::UInt64:
                target.wrongValue = current == "0" ? "1" : "0";
                break;
            case PropertyKind::String:
                target.wrongValue = current + "?";
                break;
        }
        targets.push_back(std::move(target));
    }
    return targets;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    // Help (-1) exits with 0; an error code is returned as it is.
    if (const int code = ParseOptions(argc, argv, &options)) return code < 0 ? 0 : code;
    // A write to a closed peer then fails with EPIPE instead of ending the process.
    signal(SIGPIPE, SIG_IGN);

    const Result<PrinterModel> model = LoadPrinterModel(options.model);
    if (!model) {
        std::cerr << "picl-fault-server: " << model.Problem() << "\n";
        return 2;
    }
    PrinterState state(model.Value());
    for (const std::string& assignment : options.sets) {
        // --set splits at the first '=', so the value may itself hold '='; an assignment without
        // '=' is refused.
        const size_t equals = assignment.find('=');
        std::string problem;
        if (equals != std::string::npos) {
            const Result<size_t> index = state.Resolve(assignment.substr(0, equals));
            const Result<PrinterState::Applied> set =
                index ? state.Set(index.Value(), assignment.substr(equals + 1)) : index.Forward();
            if (set) continue;
            problem = set.Problem();
        }
        std::cerr << "picl-fault-server: --set " << assignment << ": " << problem << "\n";
        return 2;
    }
    Targets targets;
    for (const std::string& name : options.unlisted) {
        const Result<size_t> index = state.Resolve(name);
        if (!index) {
            std::cerr << "picl-fault-server: --unlisted " << name << ": " << index.Problem()
                      << "\n";
            return 2;
        }
        targets.unlisted.insert(index.Value());
    }
    for (const std::string& flip : options.flips) {
        // --flip splits at the last '=', so a name may hold '=' but COUNT may not.
        const size_t equals = flip.rfind('=');
        uint64_t count = 0;
        Result<size_t> index = Fail("give NAME=COUNT");
        if (equals != std::string::npos && ParseCount(flip.substr(equals + 1), &count)) {
            index = state.Resolve(flip.substr(0, equals));
        }
        // Only boolean properties can be flipped.
        if (!index || state.Identity(index.Value()).kind != PropertyKind::Bool) {
            std::cerr << "picl-fault-server: --flip " << flip << ": "
                      << (index ? std::string("give NAME=COUNT") : index.Problem())
                      << " (a boolean property)\n";
            return 2;
        }
        targets.flips.emplace_back(index.Value(), count);
    }

    // Every thread started from here on leaves the termination signals to sigwait below.
    sigset_t stopSignals;
    // A mask set here is inherited by every thread the server starts.
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    LineOutput output(std::cout, std::cerr);
    FaultServer server(state, options, std::move(targets), output);
    std::string error;
    if (!server.Listen(&error)) {
        std::cerr << "picl-fault-server: " << error << "\n";
        return 1;
    }
    server.Start();
    output.Line("listening on " + options.socketPath);
    int received = 0;
    // Blocks until SIGTERM or SIGINT arrives, then stops the server and reports the garbage count.
    sigwait(&stopSignals, &received);
    server.Stop();
    output.Line("stopped; garbage frames sent: " + std::to_string(server.GarbageFramesSent()));
    return 0;
}
