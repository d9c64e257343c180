// The event path, from a printer update on the socket to the error's published state, against
// anchors measured in the same run: a same-size socket hand-off between two threads, a minimal
// client built on RapidJSON, a hash map and a set, and a bare Bool -> String property chain.
// Also the heap the host side holds after Init.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QPluginLoader>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "base/child_process.h"
#include "bench/allocation_counter.h"
#include "host/publishing_property_manager.h"
#include "host/vq_plugin_interface.h"
#include "picl/json_importer_exporter.h"
#include "picl/picl_frame.h"
#include "picl/picl_server_agent.h"
#include "picl/socket_byte_stream.h"
#include "properties/bool_property.h"
#include "properties/string_property.h"
#include "properties/uint32_property.h"
#include "properties/uint64_property.h"
#include "simulator/line_output.h"
#include "simulator/printer_model.h"
#include "simulator/printer_state.h"
#include "simulator/simulator_server.h"

#ifdef VOREL_BENCH_RAPIDJSON
#include <rapidjson/document.h>
#endif

namespace {

// Identifiers that the benchmarks look up in the agent's printer table and in the manager. SetUp
// and BM_Burst both subscribe to the printer and system components.
const char kPrinterComponent[] = "B80EB2EA-4F49-423A-875C-8ACB1ACB9734";
const char kSystemComponent[] = "15C182D3-7F25-40AE-AF4E-36DAAD1DA4A4";
const char kErrorGroup[] = "2EBF9DEF-D51C-47FE-935E-5EDCC530B867";
const char kCutterError[] = "79D1573E-0B53-4C5B-9DC2-C9105D9C7FF5";
const char kCutterErrorState[] = "9FB14D87-6D7E-482C-A5C6-2C82EB087F28";
const char kPrinterErrorGroup[] = "8731C104-D28B-4819-8D2E-548758FE7B75";
const char kAppMessagingGroup[] = "DDBEF7F4-B738-4AAB-8B04-91C603752F24";
// No printer input has this identifier until its first update creates it. The absorb benchmarks
// then use its UInt32 value as an end marker, so a client is known to have read every frame
// written before it.
const char kSentinel[] = "0BE4C4BE-0000-4000-8000-000000000001";
// Bool properties, all starting false, that SetUp and BM_Burst add to the manager before Init, in
// the app messaging group.
const char* const kFlags[] = {
    "B0F6D128-F9CD-4785-ABCC-E694805C5529", "8942A664-67B9-4D59-8990-EA8968F7848F",
    "CC0143BF-6F9E-4621-BCAB-2749A7C51DCF", "B0296346-C55E-4815-A036-4BCFB50EFA9B"};

// Monotonic nanoseconds, so differences between readings cannot go negative. Stamps use 0 for "not
// yet", so callers treat a reading of 0 as unset.
int64_t Now() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Taken by value so that sorting leaves the caller's samples alone. For an even count it returns
// the upper middle: {1, 2, 3, 4} gives samples[2] = 3. Empty input gives 0, which the ratio
// counters guard against with std::max.
double Median(std::vector<double> samples) {
    if (samples.empty()) return 0;
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

// One entry of a PropertyGetResponses frame. group and guid are written joined as "group:guid" in
// the GUID field.
struct Update {
    std::string group;
    std::string guid;
    std::string kind;
    std::string value;
};

// Values are pasted in without JSON escaping, so callers pass only text with no quotes or
// backslashes. The Component field is always kPrinterComponent. For example, {kErrorGroup,
// kCutterError, "Bool", "True"} yields "GUID": "<error group>:<cutter error>", "Kind": "Bool",
// "Value": "True".
std::string Entry(const Update& update) {
    return std::string("{\"Component\": \"") + kPrinterComponent + "\",\"GUID\": \"" +
           update.group + ":" + update.guid + "\",\"GroupString\": \"Group\",\"Kind\": \"" +
           update.kind + "\",\"NameString\": \"Name\",\"Status\": \"Successful\",\"Value\": \"" +
           update.value + "\"}";
}

// Entries are joined by commas inside {"PropertyGetResponses": [...]}, and PICLFrame adds the
// frame header. The reference client reads that header back with PICLFrameHeaderSize and
// PICLFrameTextLength. An empty vector gives an empty array.
std::string UpdateFrame(const std::vector<Update>& updates) {
    std::string text = "{\"PropertyGetResponses\": [";
    for (size_t i = 0; i < updates.size(); ++i) {
        if (i) text += ',';
        text += Entry(updates[i]);
    }
    return PICLFrame(text + "]}");
}

// A stream socket may take fewer bytes than asked, so send is repeated from the first unsent byte.
// MSG_NOSIGNAL turns a closed peer into a failed send instead of SIGPIPE. On false, part of the
// bytes may already have gone out.
bool SendAll(int fd, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Waits until the stamp is set; 0 after ten seconds without it. The stamp is taken by the
// thread that sets it, so this thread sleeps between looks rather than take a processor from it.
int64_t AwaitStamp(std::atomic<int64_t>& stamp) {
    // Ten seconds in nanoseconds.
    const int64_t deadline = Now() + 10000000000;
    int64_t seen;
    // The acquire load pairs with the setter's release store, so whatever the setter wrote before
    // the stamp, such as sentinelValue, is visible once the stamp is seen.
    while ((seen = stamp.load(std::memory_order_acquire)) == 0) {
        if (Now() > deadline) return 0;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return seen;
}

// The host around the plugin: the simulator in this process answers the subscriptions and Init;
// then the client is moved onto one end of a socket pair whose other end the benchmarks write.
class Host {
  public:
    // A function-local static, so SetUp runs once, on the first benchmark that asks. Every
    // benchmark then shares this connection, plugin and table.
    static Host& Get() {
        static Host host;
        return host;
    }

    bool ready = false;
    std::string problem;
    std::shared_ptr<PICLServerAgent> agent;
    std::shared_ptr<PublishingPropertyManager> manager;
    int serverFd = -1;
    size_t heapAfterInit = 0;     // held by Init and what it started, once settled
    size_t heapAfterConnect = 0;  // held by connecting, subscribing and Init
    std::shared_ptr<Property> cutterError;
    std::shared_ptr<StringProperty> cutterState;
    std::shared_ptr<Property> sentinel;
    // Set to Now() by the cutterState subscriber while stampState is on. It is cleared to 0 before
    // each update, so an old stamp cannot be taken for the new one.
    std::atomic<int64_t> stateStamp{0};
    std::atomic<bool> stampState{false};  // off in process, where reading the clock would count
    // The sentinel's latest value, stored before sentinelStamp so a waiter that sees the stamp
    // also sees the value.
    std::atomic<uint32_t> sentinelValue{0};
    std::atomic<int64_t> sentinelStamp{0};
    // Kept on the host rather than per run, because the sentinel property keeps its value between
    // the absorb cases. Starting again at 1 would repeat a value already held, which is no change
    // and so brings no notification.
    uint32_t sentinelMark = 0;
    std::vector<std::shared_ptr<Property>> inputs;  // every printer input but the sentinel
    // Owned by loader_. BM_Burst calls Init on it again for a second client.
    VQPluginInterface* plugin = nullptr;

  private:
    // A failure leaves ready false and the reason in problem; each benchmark then skips with that
    // reason.
    Host() { ready = SetUp(); }

    // Stops the child printer at any stage and returns false, so each failing step can end with
    // return Fail(...).
    bool Fail(const std::string& why) {
        problem = why;
        StopPrinter();
        return false;
    }

    // The printer of the heap measurement runs in a child process, so that only the host
    // side's allocations are counted. Forked while this program has one thread.
    bool StartPrinter(const std::string& path) {
        // Stdout is piped to carry the ready byte, and stderr is discarded. SIGTERM reaches the
        // child if this process dies, so it does not outlive the benchmark.
        ChildProcess::Settings settings;
        settings.output = ChildProcess::Stream::Pipe;
        settings.errors = ChildProcess::Stream::Null;
        settings.parentDeathSignal = SIGTERM;
        Result<std::unique_ptr<ChildProcess>> started = ChildProcess::Fork(
            [&path]() -> int {
                // This runs in the child, which exits with 1 before the ready byte on any failure.
                // The parent then reads end of file instead of the byte.
                const Result<PrinterModel> model = LoadPrinterModel(VOREL_PRINTER_MODEL);
                if (!model) return 1;
                PrinterState printer(model.Value());
                std::ostringstream out;
                std::ostringstream err;
                LineOutput output(out, err);
                SimulatorServer server(printer, output);
                if (!server.ListenUnix(path) || !server.Start()) return 1;
                // One byte, written only after the socket listens and the server has started, so
                // the parent connects only once the path accepts.
                const char yes = 1;
                if (::write(STDOUT_FILENO, &yes, 1) != 1) return 1;
                // Serves on its threads until the parent ends it, or ends.
                for (;;) ::pause();
            },
            settings);
        if (!started) return Fail(started.Problem());
        printer_ = std::move(started).Value();
        // This read blocks until the byte comes or the child's end of the pipe closes; a closed
        // pipe makes read return 0 and fails the start.
        const int ready = printer_->TakeOutput();
        char byte = 0;
        const bool ok = ::read(ready, &byte, 1) == 1;
        ::close(ready);
        return ok ? true : Fail("the printer did not start");
    }

    // Does nothing when no printer runs, so Fail may call it before the fork or after the printer
    // has already been stopped.
    void StopPrinter() {
        if (printer_) printer_->Stop(SIGTERM, std::chrono::seconds(10));
        printer_.reset();
    }

    bool SetUp() {
        // mkdtemp replaces the X's in place, so the array must be writable and is reused below as
        // the folder's name.
        char dir[] = "/tmp/vorel-event-bench-XXXXXX";
        if (!mkdtemp(dir)) return Fail("no temporary folder");
        const std::string path = std::string(dir) + "/printer.sock";
        if (!StartPrinter(path)) return false;

        // Counting starts before the agent exists, so heapAfterConnect covers the agent, its
        // connection, the subscriptions and Init.
        allocation_counter::Start();
        agent = std::make_shared<PICLServerAgent>();
        if (!agent->ConnectUnix(path)) return Fail("cannot connect");
        if (!agent->SubscribeAllCurrentAndNewProperties(kPrinterComponent, 3000) ||
            !agent->SubscribeAllCurrentAndNewProperties(kSystemComponent, 3000)) {
            return Fail("subscribing failed");
        }
        // The flags are in the manager before Init, so the plugin finds them when it starts.
        manager = std::make_shared<PublishingPropertyManager>();
        for (const char* guid : kFlags) {
            manager->Add(std::make_shared<BoolProperty>(false, guid, std::string("flag ") + guid,
                                                        kAppMessagingGroup, "App messaging"));
        }
        // instance() loads the library and creates its root object. It returns null on failure,
        // and errorString then holds the loader's reason.
        loader_ = std::make_unique<QPluginLoader>(QString::fromUtf8(VOREL_PLUGIN_FILE));
        QObject* instance = loader_->instance();
        auto* plugin = instance ? qobject_cast<VQPluginInterface*>(instance) : nullptr;
        if (!plugin) return Fail(loader_->errorString().toStdString());
        this->plugin = plugin;
        const size_t beforeInit = allocation_counter::InUse();
        plugin->Init(manager, agent);
        // The answers to Init's subscriptions arrive on the receiving thread, which then falls
        // idle; what is counted is what the host side holds at rest.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        // InUse is measured from Start. For example, 40,000 bytes before Init and 65,000 after
        // leave 25,000 charged to Init and what it started.
        heapAfterInit = allocation_counter::InUse() - beforeInit;
        heapAfterConnect = allocation_counter::InUse();
        // The peak that Stop returns is not reported; only the settled figures are.
        allocation_counter::Stop();

        // The agent keeps the tables it filled from the real printer, and the same agent is then
        // attached to a socket pair. The benchmarks can write frames to it without a printer
        // answering.
        agent->Disconnect();
        StopPrinter();
        ::unlink(path.c_str());
        rmdir(dir);
        int fds[2];
        // fds[0] becomes the agent's stream, and fds[1] is where the benchmarks write frames as if
        // they were the printer.
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return Fail("pair");
        serverFd = fds[1];
        if (!agent->Attach(std::make_unique<SocketByteStream>(fds[0]))) return Fail("attach");
        // Requests the detectors send are read and dropped.
        drain_ = std::thread([fd = serverFd] {
            char sink[4096];
            while (::recv(fd, sink, sizeof sink, 0) > 0) {
            }
        });
        drain_.detach();

        PropertyTable* table = agent->GetComponentTable(kPrinterComponent);
        if (!table) return Fail("no printer table");
        // cutterError is the raw printer input, while cutterState is the plugin's published state
        // in the manager. The dynamic cast gives null if that state is not a StringProperty.
        cutterError = table->Find(kCutterError, kErrorGroup);
        cutterState = std::dynamic_pointer_cast<StringProperty>(
            manager->Find(kCutterErrorState, kPrinterErrorGroup));
        if (!cutterError || !cutterState) return Fail("no cutter error or its state");
        // The stamp is taken only while stampState is on, so BM_InputToState does not pay for a
        // clock reading in its timed loop.
        cutterState->Subscribe([this](const std::shared_ptr<Property>&) {
            if (stampState.load(std::memory_order_relaxed)) stateStamp.store(Now());
        });
        // Taken before the sentinel exists, which is why the sentinel is not among the inputs.
        inputs = table->GetProperties();

        // A property of the component no detector watches, created by its first update.
        if (!SendAll(serverFd, UpdateFrame({{kErrorGroup, kSentinel, "UInt32", "0"}})))
            return Fail("send");
        // Polls at most 200 times 5 ms, one second in all.
        for (int i = 0; i < 200 && !sentinel; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            sentinel = table->Find(kSentinel, kErrorGroup);
        }
        if (!sentinel) return Fail("the sentinel property was not created");
        sentinel->Subscribe([this](const std::shared_ptr<Property>& property) {
            // std::stoul throws on text that is not a number. The benchmarks only send the
            // sentinel decimal marks.
            sentinelValue.store(static_cast<uint32_t>(std::stoul(property->GetValueString())));
            sentinelStamp.store(Now(), std::memory_order_release);
        });
        return true;
    }

    std::unique_ptr<ChildProcess> printer_;
    std::unique_ptr<QPluginLoader> loader_;
    std::thread drain_;
};

// Update: a printer input changes and the error's state follows. Each iteration times one
// floor hand-off (the same number of bytes between two threads over a socket pair) and one
// real update, interleaved, so that load swings fall on both.
void BM_UpdateToState(benchmark::State& state) {
    Host& host = Host::Get();
    if (!host.ready) return state.SkipWithError(host.problem.c_str());
    // The two frames differ by one byte ("True" versus "False"). The floor always sends raise, and
    // the reader thread reads exactly raise.size() bytes per hand-off.
    const std::string raise = UpdateFrame({{kErrorGroup, kCutterError, "Bool", "True"}});
    const std::string clear = UpdateFrame({{kErrorGroup, kCutterError, "Bool", "False"}});

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return state.SkipWithError("pair");
    std::atomic<int64_t> handedOff{0};
    // Reads one whole frame, stamps, and repeats. The shutdown after the loop makes recv return 0,
    // which ends the thread.
    std::thread reader([&] {
        std::vector<char> frame(raise.size());
        for (;;) {
            size_t got = 0;
            while (got < frame.size()) {
                const ssize_t n = ::recv(pair[1], frame.data() + got, frame.size() - got, 0);
                if (n <= 0) return;
                got += static_cast<size_t>(n);
            }
            handedOff.store(Now(), std::memory_order_release);
        }
    });

    std::vector<double> floor;
    std::vector<double> real;
    host.stampState.store(true);
    // Starting from the current state makes the first flip a real change. If the state is
    // "Active", raised starts true and the first send is clear.
    bool raised = host.cutterState->GetValue() == "Active";
    for (auto _ : state) {
        // Cleared before each send, so AwaitStamp waits for this frame's hand-off and not for the
        // last one.
        handedOff.store(0);
        int64_t start = Now();
        SendAll(pair[0], raise);
        int64_t stop = AwaitStamp(handedOff);
        floor.push_back(static_cast<double>(stop - start));

        raised = !raised;
        host.stateStamp.store(0);
        start = Now();
        SendAll(host.serverFd, raised ? raise : clear);
        stop = AwaitStamp(host.stateStamp);
        if (stop == 0) {
            state.SkipWithError("the state did not change");
            break;
        }
        real.push_back(static_cast<double>(stop - start));
        // Only the real update counts as iteration time. The floor goes only into its own counter.
        state.SetIterationTime(static_cast<double>(stop - start) * 1e-9);
    }
    // Turned off before the next benchmark, whose in-process loop must not pay for clock readings.
    host.stampState.store(false);
    ::shutdown(pair[0], SHUT_RDWR);
    reader.join();
    ::close(pair[0]);
    ::close(pair[1]);
    state.counters["floor_ns"] = Median(floor);
    state.counters["update_ns"] = Median(real);
    // std::max keeps the ratio finite when the floor median is 0, for example with no samples. A
    // floor of 20,000 ns and an update of 50,000 ns give a ratio of 2.5.
    state.counters["ratio"] = Median(real) / std::max(1.0, Median(floor));
    state.counters["frame_bytes"] = static_cast<double>(raise.size());
}
// A fixed 4000 iterations, timed manually from the real update alone.
BENCHMARK(BM_UpdateToState)->UseManualTime()->Iterations(4000)->Unit(benchmark::kMicrosecond);

// Frames of updates over every input of the printer, each entry a change, then the sentinel.
std::string AbsorbStream(const std::vector<std::shared_ptr<Property>>& inputs, size_t frames,
                         size_t entries, uint32_t* counter) {
    std::string bytes;
    std::vector<Update> batch;
    size_t at = 0;
    for (size_t f = 0; f < frames; ++f) {
        batch.clear();
        for (size_t e = 0; e < entries; ++e, ++at) {
            const Property& input = *inputs[at % inputs.size()];
            Update update{input.GetGroupGuid(), input.GetGuid(), "", ""};
            const uint32_t n = ++*counter;
            if (dynamic_cast<const BoolProperty*>(&input)) {
                update.kind = "Bool";
                update.value = (at / inputs.size()) % 2 ? "False" : "True";
            } else if (dynamic_cast<const UInt32Property*>(&input)) {
                update.kind = "UInt32";
                update.value = std::to_string(n % 1000 + 2000);
            } else if (dynamic_cast<const UInt64Property*>(&input)) {
                update.kind = "UInt64";
                update.value = std::to_string(n % 1000 + 2000);
            } else {
                update.kind = "String";
                update.value = "Value " + std::to_string(n % 1000);
            }
            batch.push_back(std::move(update));
        }
        bytes += UpdateFrame(batch);
    }
    return bytes;
}

// frames frames of entries updates each. Register uses 20000 frames of 1 update and 5 frames of
// 4000.
struct AbsorbCase {
    size_t frames;
    size_t entries;
};

// The frames both clients absorb: updates of every input but the sentinel and the error the
// latency benchmark watches.
std::string AbsorbStream(const Host& host, AbsorbCase shape) {
    // Copies of the host's inputs without the sentinel and the cutter error, so the absorb runs
    // leave those two as the other benchmarks need them.
    std::vector<std::shared_ptr<Property>> inputs;
    for (const auto& input : host.inputs) {
        if (input->GetGuid() != kSentinel && input->GetGuid() != kCutterError)
            inputs.push_back(input);
    }
    // Starts at 0 on every call, so both clients receive byte-for-byte the same stream for the
    // same shape.
    uint32_t counter = 0;
    return AbsorbStream(inputs, shape.frames, shape.entries, &counter);
}

// Each iteration writes the frames, then a sentinel update, and stops when the client applied
// the sentinel. Time is per iteration, items are entries.
void BM_AbsorbOurs(benchmark::State& state, AbsorbCase shape) {
    Host& host = Host::Get();
    if (!host.ready) return state.SkipWithError(host.problem.c_str());
    const std::string stream = AbsorbStream(host, shape);
    // Marks only grow, so that each one is a change.
    uint32_t& mark = host.sentinelMark;
    for (auto _ : state) {
        ++mark;
        host.sentinelStamp.store(0);
        // Built before start, so formatting the end frame is not timed.
        const std::string end =
            UpdateFrame({{kErrorGroup, kSentinel, "UInt32", std::to_string(mark)}});
        const int64_t start = Now();
        SendAll(host.serverFd, stream);
        SendAll(host.serverFd, end);
        int64_t stop;
        // A stamp for an earlier mark is cleared and waited past. The loop ends only on this
        // iteration's mark, or on a timeout, which gives 0.
        while ((stop = AwaitStamp(host.sentinelStamp)) != 0 && host.sentinelValue.load() != mark) {
            host.sentinelStamp.store(0);
        }
        if (stop == 0) {
            std::fprintf(stderr, "sentinel %s, wanted %u\n",
                         host.sentinel->GetValueString().c_str(), mark);
            return state.SkipWithError("the sentinel did not arrive");
        }
        state.SetIterationTime(static_cast<double>(stop - start) * 1e-9);
    }
    // Items are updates: the 5 x 4000 case counts 20,000 per iteration.
    state.SetItemsProcessed(state.iterations() *
                            static_cast<int64_t>(shape.frames * shape.entries));
}

#ifdef VOREL_BENCH_RAPIDJSON
// The reference: reads frames through a 64 KiB buffer, parses each with RapidJSON and keeps the
// values in a hash map by "group:property" key, with a set of the keys that changed.
void BM_AbsorbReference(benchmark::State& state, AbsorbCase shape) {
    Host& host = Host::Get();
    if (!host.ready) return state.SkipWithError(host.problem.c_str());
    const std::string stream = AbsorbStream(host, shape);
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return state.SkipWithError("pair");

    // Keyed the way Entry writes the GUID field, "group:guid", and seeded with the inputs' current
    // values. Updates for keys not in the map are skipped.
    std::unordered_map<std::string, std::string> values;
    for (const auto& input : host.inputs) {
        values[input->GetGroupGuid() + ":" + input->GetGuid()] = input->GetValueString();
    }
    const std::string sentinelKey = std::string(kErrorGroup) + ":" + kSentinel;
    // Seeded with "0", the sentinel's first value in SetUp. The marks of this run start again at
    // 1, so each is a change.
    values[sentinelKey] = "0";
    std::atomic<uint32_t> seenMark{0};
    std::atomic<int64_t> stamp{0};
    std::thread client([&] {
        std::unordered_set<std::string> changed;
        // [begin, end) holds the bytes received but not yet parsed.
        std::vector<char> buffer(64 * 1024);
        size_t begin = 0;
        size_t end = 0;
        rapidjson::Document document;
        for (;;) {
            // Once a full header is in the window, it gives the length of the JSON text that
            // follows.
            if (end - begin >= static_cast<size_t>(PICLFrameHeaderSize)) {
                const size_t length = PICLFrameTextLength(&buffer[begin]);
                const size_t frame = PICLFrameHeaderSize + length;
                // Parsed in place only when the whole frame is in the window; otherwise more bytes
                // are read first.
                if (end - begin >= frame) {
                    document.Parse(&buffer[begin + PICLFrameHeaderSize], length);
                    begin += frame;
                    const auto answers = document.FindMember("PropertyGetResponses");
                    // Frames without a PropertyGetResponses array are consumed and skipped.
                    if (answers == document.MemberEnd() || !answers->value.IsArray()) continue;
                    for (const auto& entry : answers->value.GetArray()) {
                        const auto guid = entry.FindMember("GUID");
                        const auto value = entry.FindMember("Value");
                        if (guid == entry.MemberEnd() || value == entry.MemberEnd()) continue;
                        const std::string key(guid->value.GetString(),
                                              guid->value.GetStringLength());
                        const auto found = values.find(key);
                        if (found == values.end()) continue;
                        const char* text = value->value.GetString();
                        const size_t size = value->value.GetStringLength();
                        // An equal value is not a change. It neither rewrites the map nor enters
                        // changed, matching a property that notifies only on change.
                        if (found->second.compare(0, std::string::npos, text, size) == 0) continue;
                        found->second.assign(text, size);
                        changed.insert(key);
                        if (key == sentinelKey) {
                            // The value is stored before the release of the stamp, for the same
                            // pairing as the host's sentinel.
                            seenMark.store(static_cast<uint32_t>(std::stoul(found->second)));
                            stamp.store(Now(), std::memory_order_release);
                        }
                    }
                    // Tries the next frame already buffered before calling recv again.
                    continue;
                }
                // A frame can be larger than the whole buffer. One of the 4000-entry frames, a few
                // hundred bytes per entry, is far over 64 KiB. The buffer then grows to exactly
                // that frame, with the window moved to the front, and it never shrinks.
                if (frame > buffer.size()) {
                    std::vector<char> bigger(frame);
                    std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(begin),
                              buffer.begin() + static_cast<std::ptrdiff_t>(end), bigger.begin());
                    buffer.swap(bigger);
                    end -= begin;
                    begin = 0;
                }
            }
            // An empty window goes back to the start, so later reads get the whole buffer.
            if (begin == end) {
                begin = end = 0;
            } else if (buffer.size() - end < 4096) {
                std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(begin),
                          buffer.begin() + static_cast<std::ptrdiff_t>(end), buffer.begin());
                end -= begin;
                begin = 0;
            }
            const ssize_t n = ::recv(pair[1], &buffer[end], buffer.size() - end, 0);
            // A return of 0 comes after the shutdown below, and that ends the client thread.
            if (n <= 0) return;
            end += static_cast<size_t>(n);
        }
    });

    // Starts at 0 on every run, because the map is rebuilt with the sentinel at "0" each time.
    uint32_t mark = 0;
    for (auto _ : state) {
        ++mark;
        stamp.store(0);
        const std::string end =
            UpdateFrame({{kErrorGroup, kSentinel, "UInt32", std::to_string(mark)}});
        const int64_t start = Now();
        SendAll(pair[0], stream);
        SendAll(pair[0], end);
        int64_t stop;
        while ((stop = AwaitStamp(stamp)) != 0 && seenMark.load() != mark) stamp.store(0);
        if (stop == 0) {
            state.SkipWithError("the sentinel did not arrive");
            break;
        }
        state.SetIterationTime(static_cast<double>(stop - start) * 1e-9);
    }
    ::shutdown(pair[0], SHUT_RDWR);
    client.join();
    ::close(pair[0]);
    ::close(pair[1]);
    state.SetItemsProcessed(state.iterations() *
                            static_cast<int64_t>(shape.frames * shape.entries));
}
#endif

// In process: an input's FromString down to the error state's notification, against the bare
// chain of a Bool property whose subscriber writes a String property, interleaved per iteration.
void BM_InputToState(benchmark::State& state) {
    Host& host = Host::Get();
    if (!host.ready) return state.SkipWithError(host.problem.c_str());
    // A bare chain that stands outside the plugin, with placeholder identifiers.
    auto input = std::make_shared<BoolProperty>(false, "G", "N", "GG", "GN");
    auto output = std::make_shared<StringProperty>("Inactive", "S", "N", "SG", "SN");
    // Input's subscriber holds output weakly, so input's subscriber list does not keep output
    // alive. Once output is gone, the write is skipped.
    std::weak_ptr<StringProperty> weakOutput = output;
    input->Subscribe([weakOutput](const std::shared_ptr<Property>& changed) {
        // The cast relies on this subscriber being registered only on input, a BoolProperty.
        const bool on = static_cast<BoolProperty&>(*changed).GetValue();
        if (auto target = weakOutput.lock()) target->SetValue(on ? "Active" : "Inactive");
    });
    std::atomic<int64_t> told{0};
    // Gives output one subscriber, as cutterState has one; its stamp is off here.
    output->Subscribe([&told](const std::shared_ptr<Property>&) { told.store(1); });

    const std::string texts[2] = {"True", "False"};
    // Each timing covers 200 changes and is divided by 200: a 1,000,000 ns batch gives 5,000 ns
    // per change.
    constexpr int kRun = 200;
    std::vector<double> ours;
    std::vector<double> bare;
    // Flipped before each use, starting from the published state, so every FromString is a change.
    bool on = host.cutterState->GetValue() == "Active";
    for (auto _ : state) {
        int64_t start = Now();
        for (int i = 0; i < kRun; ++i) {
            on = !on;
            host.cutterError->FromString(texts[on ? 0 : 1]);
        }
        const int64_t middle = Now();
        // With an even kRun, each batch ends on "False" and the next begins with "True", so each
        // call here is a change as well.
        for (int i = 0; i < kRun; ++i) input->FromString(texts[i & 1]);
        const int64_t stop = Now();
        ours.push_back(static_cast<double>(middle - start) / kRun);
        bare.push_back(static_cast<double>(stop - middle) / kRun);
        // Only the plugin path counts as iteration time; the bare chain goes into its own counter.
        state.SetIterationTime(static_cast<double>(middle - start) * 1e-9 / kRun);
    }
    // After all flips, the published state must match the last value written, or the run is marked
    // failed.
    if (host.cutterState->GetValue() != (on ? "Active" : "Inactive"))
        state.SkipWithError("the state did not follow");
    state.counters["input_to_state_ns"] = Median(ours);
    state.counters["bare_chain_ns"] = Median(bare);
    state.counters["ratio"] = Median(ours) / std::max(1e-3, Median(bare));
}
BENCHMARK(BM_InputToState)->UseManualTime()->Iterations(2000)->Unit(benchmark::kNanosecond);

// Reports the figures SetUp measured once; the loop only satisfies the library's iteration.
void BM_HeapAfterInit(benchmark::State& state) {
    Host& host = Host::Get();
    if (!host.ready) return state.SkipWithError(host.problem.c_str());
    for (auto _ : state) benchmark::DoNotOptimize(host.heapAfterInit);
    state.counters["init_bytes"] = static_cast<double>(host.heapAfterInit);
    state.counters["connect_and_init_bytes"] = static_cast<double>(host.heapAfterConnect);
}
BENCHMARK(BM_HeapAfterInit)->Iterations(1);

// The simulator (in this process, on its own thread) pushes 100,000 changes of printer inputs
// at full speed to a client with the plugin's detectors; reported: how often it dropped the
// client for leaving more than its bound unread, and whether the last values came through.
// Run last: it builds the detectors again on a client of its own.
void BM_Burst(benchmark::State& state) {
    Host& host = Host::Get();
    if (!host.ready) return state.SkipWithError(host.problem.c_str());
    const Result<PrinterModel> model = LoadPrinterModel(VOREL_PRINTER_MODEL);
    if (!model) return state.SkipWithError(model.Problem().c_str());
    PrinterState printer(model.Value());
    std::ostringstream out;
    std::ostringstream err;
    LineOutput output(out, err);
    // Runs in this process on its own threads, so the changes set below reach the client through
    // the server as fast as it can send them.
    SimulatorServer server(printer, output);
    char dir[] = "/tmp/vorel-event-burst-XXXXXX";
    if (!mkdtemp(dir)) return state.SkipWithError("no temporary folder");
    const std::string path = std::string(dir) + "/printer.sock";
    Status serving = server.ListenUnix(path);
    if (serving) serving = server.Start();
    if (!serving) return state.SkipWithError(serving.Problem().c_str());
    auto agent = std::make_shared<PICLServerAgent>();
    std::atomic<int> drops{0};
    // Counts each drop. It then reconnects, trying up to 200 times 10 ms, resubscribes both
    // components and refreshes what is known, so the detectors can catch up.
    agent->SetDisconnectHandler([&] {
        ++drops;
        for (int attempt = 0; attempt < 200 && !agent->ConnectUnix(path); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        agent->SubscribeAllCurrentAndNewProperties(kPrinterComponent, 3000);
        agent->SubscribeAllCurrentAndNewProperties(kSystemComponent, 3000);
        agent->RefreshKnownProperties(3000);
    });
    if (!agent->ConnectUnix(path) ||
        !agent->SubscribeAllCurrentAndNewProperties(kPrinterComponent, 3000) ||
        !agent->SubscribeAllCurrentAndNewProperties(kSystemComponent, 3000)) {
        return state.SkipWithError("cannot connect");
    }
    auto manager = std::make_shared<PublishingPropertyManager>();
    for (const char* guid : kFlags) {
        manager->Add(std::make_shared<BoolProperty>(false, guid, std::string("flag ") + guid,
                                                    kAppMessagingGroup, "App messaging"));
    }
    // The same plugin instance is started again on this client's manager and agent.
    host.plugin->Init(manager, agent);
    auto cutter = std::dynamic_pointer_cast<StringProperty>(
        manager->Find(kCutterErrorState, kPrinterErrorGroup));
    // Resolves the inputs by name once, and the rounds then set them by index.
    const Result<size_t> cutterInput = printer.Resolve("Cutter Error");
    const Result<size_t> remainingInput = printer.Resolve("Substrate Remaining");
    if (!cutter || !cutterInput || !remainingInput) return state.SkipWithError("no cutter error");
    bool settled = false;
    for (auto _ : state) {
        const int64_t start = Now();
        // 50,000 rounds of two changes; the last round raises the cutter error.
        for (int round = 0; round < 50000; ++round) {
            // Odd rounds set the cutter error "True" and the substrate remaining to 0; even rounds
            // set "False" and 500. Round 49999 is odd, so the burst ends with the error raised.
            const bool last = round % 2 == 1;
            static_cast<void>(printer.Set(cutterInput.Value(), last ? "True" : "False"));
            static_cast<void>(printer.Set(remainingInput.Value(), std::to_string(last ? 0 : 500)));
        }
        // The wait is capped at 30 seconds and checks every millisecond. settled stays false if
        // the final values never show.
        const int64_t deadline = Now() + 30000000000;
        while (!(settled = cutter->GetValue() == "Active") && Now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The time covers both the burst and the wait for the last values.
        state.SetIterationTime(static_cast<double>(Now() - start) * 1e-9);
    }
    // 50,000 rounds of two changes.
    state.counters["changes"] = 100000;
    state.counters["client_dropped"] = drops.load();
    state.counters["last_values_shown"] = settled ? 1 : 0;
    // Cleared first, so the deliberate disconnect below is neither counted nor reconnected.
    agent->SetDisconnectHandler(nullptr);
    agent->Disconnect();
    server.Stop();
    rmdir(dir);
}

// RegisterBenchmark passes each AbsorbCase along as an argument. Burst is registered last, after
// the BENCHMARK macros above, and so runs after every benchmark that shares the host.
int Register() {
    const AbsorbCase single{20000, 1};
    const AbsorbCase big{5, 4000};
    benchmark::RegisterBenchmark("Absorb/single/ours", BM_AbsorbOurs, single)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Absorb/4000/ours", BM_AbsorbOurs, big)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
#ifdef VOREL_BENCH_RAPIDJSON
    benchmark::RegisterBenchmark("Absorb/single/reference", BM_AbsorbReference, single)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("Absorb/4000/reference", BM_AbsorbReference, big)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
#endif
    benchmark::RegisterBenchmark("Burst", BM_Burst)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    return 0;
}
// This runs during static initialisation, in definition order after the BENCHMARK registrations
// above.
const int registered = Register();

}  // namespace
