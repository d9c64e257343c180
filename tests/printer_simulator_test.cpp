/*
 * Tests a printer simulator: a SimulatorServer serves a PrinterState, built from the shipped model
 * plus one text property, over Unix and loopback TCP sockets, and is checked through
 * PICLServerAgent clients and through a client that speaks raw frames. The fixture builds captured
 * output streams, the state, a LineOutput and the server, listens and starts in SetUp, and stops
 * in TearDown. Tests change the state directly with Set and poll until clients have seen the
 * pushed values. The later tests run the simulator program as a child process and judge it by its
 * exit code, standard output, standard error and socket file.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "json/json_escape.h"
#include "picl/json_importer_exporter.h"
#include "picl/picl_frame.h"
#include "picl/picl_property_kind.h"
#include "picl/picl_protocol.h"
#include "picl/picl_server_agent.h"
#include "picl/picl_vocabulary.h"
#include "picl/rendezvous.h"
#include "properties/bool_property.h"
#include "properties/string_property.h"
#include "properties/uint32_property.h"
#include "properties/uint64_property.h"
#include "simulator/buffer_byte_stream.h"
#include "simulator/line_output.h"
#include "simulator/printer_model.h"
#include "simulator/printer_state.h"
#include "simulator/property_answers.h"
#include "simulator/simulator_server.h"
#include "tests/child_process.h"
#include "tests/result_assertions.h"

// GCC and clang name their sanitizers differently.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define VOREL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define VOREL_SANITIZED 1
#endif
#endif
#ifndef VOREL_SANITIZED
// Defaults to 0, so the #if in MayLimitMemory always tests a defined value.
#define VOREL_SANITIZED 0
#endif

namespace {

using std::chrono::milliseconds;

const char kPrinter[] = "B80EB2EA-4F49-423A-875C-8ACB1ACB9734";
const char kController[] = "15C182D3-7F25-40AE-AF4E-36DAAD1DA4A4";
const char kError[] = "2EBF9DEF-D51C-47FE-935E-5EDCC530B867";
const char kPrintOperations[] = "6883533A-B81A-40AD-8F1A-722A99A3AB41";
const char kGeneral[] = "99A61D40-20CE-41EA-A579-EB92C6ED94C6";
const char kHeadOpen[] = "33A0B25B-1660-4F29-9AF3-40B70CE291B2";
const char kCancelPrinting[] = "384575EE-548C-4BD7-9F3C-32100870E609";
const char kCounter[] = "8AF3864D-CD14-42EA-8782-F796BAE36AB1";
const char kDivisor[] = "890AF444-4F6B-44E9-B3F6-EA0239DE6317";
// The GUID that TestModel gives the text property it adds to the General group.
const char kLabelGuid[] = "0B0B0B0B-0000-4000-8000-000000000001";
// The wait passed to Subscribe and SubscribeAllCurrentAndNewProperties in these tests.
const uint32_t kWait = 3000;

// Polls done every 2 ms. A condition that is already true returns at once, and done is checked
// again after each sleep, so the default 5000 ms allows roughly 2500 polls before it gives false.
bool WaitUntil(const std::function<bool()>& done, milliseconds timeout = milliseconds(5000)) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
}

// An output stream other threads write while the test reads it.
class CapturedOutput : public std::streambuf {
  public:
    // A streambuf with no put area, so every character the ostream writes arrives through overflow
    // or xsputn under lock_. Text returns a copy, so a test reads a snapshot while server threads
    // keep writing.
    std::string Text() {
        std::lock_guard<std::mutex> hold(lock_);
        return text_;
    }
    bool Holds(const std::string& piece) { return Text().find(piece) != std::string::npos; }

  protected:
    // Reached for single characters, because no buffer is ever set up. An eof argument adds
    // nothing.
    int_type overflow(int_type c) override {
        if (c != traits_type::eof()) {
            std::lock_guard<std::mutex> hold(lock_);
            text_ += static_cast<char>(c);
        }
        return c;
    }
    // A put of n characters is appended under one hold of the lock, so Text never sees it half
    // written.
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::lock_guard<std::mutex> hold(lock_);
        text_.append(s, static_cast<size_t>(n));
        return n;
    }

  private:
    std::mutex lock_;
    std::string text_;
};

// A scratch directory under /tmp. The destructor unlinks every path that File handed out, whether
// or not a file was made there, and then removes the directory, which works only once it is empty.
class TempDir {
  public:
    TempDir() {
        char pattern[] = "/tmp/simulator-test.XXXXXX";
        // mkdtemp rewrites the X's of pattern in place, so the rewritten pattern is the
        // directory's name. It is kept only when the call succeeds.
        path_ = mkdtemp(pattern) != nullptr ? pattern : "";
    }
    ~TempDir() {
        for (const std::string& file : files_) unlink(file.c_str());
        if (!path_.empty()) rmdir(path_.c_str());
    }
    // Only records the name and returns the full path. Creating the file is left to the caller, or
    // to a bind, mkfifo or symlink.
    std::string File(const std::string& name) {
        files_.push_back(path_ + "/" + name);
        return files_.back();
    }
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = File(name);
        std::ofstream(path) << text;
        return path;
    }

  private:
    std::string path_;
    std::vector<std::string> files_;
};

// A client speaking raw bytes, for what the agent never sends and for reading answers as sent.
class RawClient {
  public:
    // Connects at once to a Unix socket path. Connected reports whether connect succeeded.
    explicit RawClient(const std::string& path) {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // The address is zeroed and at most size - 1 bytes are copied, so sun_path always ends in
        // a zero byte.
        std::strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    }
    ~RawClient() { close(fd_); }
    bool Connected() const { return connected_; }

    // MSG_NOSIGNAL makes a closed peer return an error instead of raising SIGPIPE in the test. A
    // short send counts as failure, because only a single call is made.
    bool Send(const std::string& bytes) {
        return send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    // The next frame's message; false when none came in time or it did not import.
    bool ReadMessage(JSONObject* message) {
        // Reads the fixed-size header, takes the text length from it, then reads exactly that many
        // bytes. Each read has its own 5 s deadline.
        std::string header;
        if (!ReadExactly(PICLFrameHeaderSize, &header)) return false;
        std::string text;
        if (!ReadExactly(PICLFrameTextLength(header.data()), &text)) return false;
        // Header and text are joined again because the importer reads a whole frame, header
        // included.
        BufferByteStream stream(header + text);
        JSONImporterExporter document;
        if (!document.Import(&stream)) return false;
        *message = document.root;
        return true;
    }

    // True once the server has closed the connection (whatever it sent before is skipped).
    bool WaitForEnd() {
        // Polls in 100 ms steps for up to 5 s. Bytes still arriving are read and dropped, so
        // output sent before the close cannot hold up the check.
        const auto deadline = std::chrono::steady_clock::now() + milliseconds(5000);
        char buffer[4096];
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd watched{fd_, POLLIN, 0};
            if (poll(&watched, 1, 100) <= 0) continue;
            const ssize_t n = recv(fd_, buffer, sizeof(buffer), 0);
            // A recv of 0 is an orderly close, and below 0 is an error. Both count as the end.
            if (n <= 0) return true;
        }
        return false;
    }

  private:
    // Asks recv for no more than is still missing, so bytes of the next frame stay in the socket
    // for the next call. With count 0 the loop never runs and true comes back at once, as for a
    // frame with empty text.
    bool ReadExactly(size_t count, std::string* out) {
        const auto deadline = std::chrono::steady_clock::now() + milliseconds(5000);
        while (out->size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd watched{fd_, POLLIN, 0};
            if (poll(&watched, 1, 100) <= 0) continue;
            char buffer[4096];
            const ssize_t n = recv(fd_, buffer, std::min(sizeof(buffer), count - out->size()), 0);
            // A closed or failed socket ends the read at once, without waiting for the deadline.
            if (n <= 0) return false;
            out->append(buffer, static_cast<size_t>(n));
        }
        return out->size() == count;
    }

    int fd_ = -1;
    bool connected_ = false;
};

// Builds {key: [{Component, GUID}]}. Callers pass the GUID as "group:property", the form the
// server splits; the bad-frame test shows that a GUID without a colon is refused as malformed.
JSONObject SubscribeMessage(const std::string& key, const std::string& component,
                            const std::string& guid) {
    JSONObject entry;
    entry[PICLEntryComponent] = JSONValue(component);
    entry[PICLEntryGUID] = JSONValue(guid);
    JSONArray list;
    list.Append(JSONValue(std::move(entry)));
    JSONObject message;
    message[key] = JSONValue(std::move(list));
    return message;
}

// The shipped printer.
PrinterModel ShippedModel() {
    // VOREL_SOURCE_DIR is joined to the path by string-literal pasting, so it must expand to a
    // literal.
    Result<PrinterModel> model =
        LoadPrinterModel(VOREL_SOURCE_DIR "/simulator/models/printer.json");
    EXPECT_TRUE(Succeeded(model));
    // On failure the error is recorded and an empty model comes back, so the fixture still builds
    // and the lookups that follow fail.
    return model ? std::move(model).Value() : PrinterModel();
}

// The shipped printer, plus one text property so that every kind travels.
PrinterModel TestModel() {
    // Only component kPrinter's group kGeneral gets the String property, so every kind the shipped
    // model has, plus String, travels in these tests.
    PrinterModel model = ShippedModel();
    for (ModelComponent& component : model.components) {
        if (component.guid != kPrinter) continue;
        for (ModelGroup& group : component.groups) {
            if (group.guid == kGeneral) {
                group.properties.push_back(
                    ModelProperty{kLabelGuid, "Label Text", PropertyKind::String, "plain"});
            }
        }
    }
    return model;
}

class PrinterSimulator : public ::testing::Test {
  protected:
    // The initializers follow the declaration order of the members below, which is the order of
    // construction.
    PrinterSimulator()
        : out(&outBuffer),
          err(&errBuffer),
          state(TestModel()),
          output(out, err),
          server(state, output),
          socketPath(directory.File("printer.sock")) {}

    // An ASSERT in SetUp stops the test before its body runs.
    void SetUp() override {
        ASSERT_TRUE(Succeeded(server.ListenUnix(socketPath)));
        ASSERT_TRUE(Succeeded(server.Start()));
    }
    void TearDown() override { server.Stop(); }

    // Uses EXPECT rather than ASSERT, so an agent that did not connect is still returned and the
    // test fails on its later calls.
    std::unique_ptr<PICLServerAgent> Connect() {
        auto agent = std::make_unique<PICLServerAgent>();
        EXPECT_TRUE(agent->ConnectUnix(socketPath));
        return agent;
    }

    // On a miss, the failure names the GUID and 0 is returned.
    size_t Index(const char* component, const char* group, const char* guid) {
        size_t index = 0;
        EXPECT_TRUE(state.Find(component, group, guid, &index)) << guid;
        return index;
    }

    // Writes straight into the state, so any push the clients see comes from the state change and
    // not from a client's set request.
    void Set(const char* group, const char* guid, const std::string& value) {
        EXPECT_TRUE(Succeeded(state.Set(Index(kPrinter, group, guid), value)));
    }

    // Members are built in this order and destroyed in reverse: the buffers before the streams
    // that write to them, directory before socketPath, and state and output before the server,
    // which is destroyed first.
    CapturedOutput outBuffer;
    CapturedOutput errBuffer;
    std::ostream out;
    std::ostream err;
    TempDir directory;
    PrinterState state;
    LineOutput output;
    SimulatorServer server;
    std::string socketPath;
};

}  // namespace

// Two known properties answer with their name, group and model value. An unknown GUID and a known
// property asked of the wrong component both make Subscribe fail.
TEST_F(PrinterSimulator, AnswersSubscriptionsForKnownAndUnknownProperties) {
    auto agent = Connect();
    std::shared_ptr<Property> open =
        Subscribe<BoolProperty>(*agent, kPrinter, kError, kHeadOpen, kWait);
    ASSERT_TRUE(open);
    EXPECT_EQ(open->GetName(), "Printhead Open Error");
    EXPECT_EQ(open->GetGroupName(), "Error");
    EXPECT_EQ(open->ToString(), "False");
    std::shared_ptr<Property> divisor =
        Subscribe<UInt32Property>(*agent, kPrinter, kGeneral, kDivisor, kWait);
    ASSERT_TRUE(divisor);
    EXPECT_EQ(divisor->ToString(), "300");

    // Unknown property; a known property asked of the wrong component.
    EXPECT_FALSE(Subscribe<BoolProperty>(*agent, kPrinter, kError,
                                         "00000000-0000-0000-0000-000000000000", kWait));
    EXPECT_FALSE(Subscribe<BoolProperty>(*agent, kController, kError, kHeadOpen, kWait));

    // The answers as they travel.
    RawClient raw(socketPath);
    ASSERT_TRUE(raw.Connected());
    // The same subscription written by hand, so the answer can be checked field by field as it
    // arrives.
    ASSERT_TRUE(raw.Send(RenderFrame(SubscribeMessage(PICLPropertySubscribeRequests, kPrinter,
                                                      std::string(kError) + ":" + kHeadOpen))));
    JSONObject message;
    ASSERT_TRUE(raw.ReadMessage(&message));
    std::vector<ComponentPropertyResponse> found = ReadPropertyGetResponses(message);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].Component, kPrinter);
    EXPECT_EQ(found[0].Response.Status, "Successful");
    EXPECT_EQ(found[0].Response.GroupName, "Error");
    EXPECT_EQ(found[0].Response.PropertyName, "Printhead Open Error");
    EXPECT_EQ(found[0].Response.Value, "False");
    EXPECT_EQ(found[0].Response.Kind, "Bool");

    // For an unknown component the answer echoes the component and splits "g:p" into group g and
    // property p. The status is Property Not Found, and the names, value and kind are empty.
    ASSERT_TRUE(raw.Send(
        RenderFrame(SubscribeMessage(PICLPropertySubscribeRequests, "no-such-component", "g:p"))));
    ASSERT_TRUE(raw.ReadMessage(&message));
    std::vector<ComponentPropertyResponse> missing = ReadPropertyGetResponses(message);
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].Component, "no-such-component");
    EXPECT_EQ(missing[0].Response.GroupGuid, "g");
    EXPECT_EQ(missing[0].Response.PropertyGuid, "p");
    EXPECT_EQ(missing[0].Response.Status, "Property Not Found");
    EXPECT_EQ(missing[0].Response.GroupName, "");
    EXPECT_EQ(missing[0].Response.PropertyName, "");
    EXPECT_EQ(missing[0].Response.Value, "");
    EXPECT_EQ(missing[0].Response.Kind, "");
}

TEST_F(PrinterSimulator, SubscribeAllGivesEveryPropertyWithItsKindAndPushesItsChanges) {
    auto agent = Connect();
    // The table must hold exactly the component's properties, each with the kind, name and value
    // the state has for it.
    ASSERT_TRUE(agent->SubscribeAllCurrentAndNewProperties(kPrinter, kWait));
    PropertyTable* table = agent->GetComponentTable(kPrinter);
    ASSERT_NE(table, nullptr);
    const std::vector<size_t> expected = state.ComponentProperties(kPrinter);
    EXPECT_EQ(table->GetProperties().size(), expected.size());
    for (size_t index : expected) {
        const SimulatedProperty& identity = state.Identity(index);
        SCOPED_TRACE(identity.Path());
        std::shared_ptr<Property> property = table->Find(identity.guid, identity.groupGuid);
        ASSERT_TRUE(property);
        EXPECT_EQ(KindOf(*property), identity.kind);
        EXPECT_EQ(property->GetName(), identity.name);
        EXPECT_EQ(property->ToString(), state.Value(index));
    }

    // 5000000000 is above 4294967295, the largest UInt32, so the counter's push shows that 64-bit
    // values arrive whole.
    Set(kGeneral, kCounter, "5000000000");
    std::shared_ptr<Property> counter = table->Find(kCounter, kGeneral);
    ASSERT_TRUE(counter);
    EXPECT_TRUE(WaitUntil([&] { return counter->ToString() == "5000000000"; }));

    // For an unknown component the agent reports failure, and the raw answer carries a status
    // other than Successful with no properties.
    EXPECT_FALSE(agent->SubscribeAllCurrentAndNewProperties("no-such-component", kWait));
    RawClient raw(socketPath);
    JSONObject entry;
    entry[PICLEntryComponent] = JSONValue("no-such-component");
    JSONArray list;
    list.Append(JSONValue(std::move(entry)));
    JSONObject request;
    request[PICLSubscribeAllCurrentAndNewProperties] = JSONValue(std::move(list));
    ASSERT_TRUE(raw.Send(RenderFrame(request)));
    JSONObject message;
    ASSERT_TRUE(raw.ReadMessage(&message));
    std::vector<ComponentPropertiesResponse> answers = ReadGetAllPropertiesResponses(message);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_NE(answers[0].Status, "Successful");
    EXPECT_TRUE(answers[0].Properties.empty());
}

// onlyCounter subscribes to the counter alone; the check below shows that head-open pushes reach
// only the clients that asked for it.
TEST_F(PrinterSimulator, PushesEveryChangeToEverySubscribedClientInOrder) {
    auto first = Connect();
    auto second = Connect();
    auto onlyCounter = Connect();
    std::shared_ptr<Property> openFirst =
        Subscribe<BoolProperty>(*first, kPrinter, kError, kHeadOpen, kWait);
    std::shared_ptr<Property> openSecond =
        Subscribe<BoolProperty>(*second, kPrinter, kError, kHeadOpen, kWait);
    std::shared_ptr<Property> counterFirst =
        Subscribe<UInt64Property>(*first, kPrinter, kGeneral, kCounter, kWait);
    std::shared_ptr<Property> counterOther =
        Subscribe<UInt64Property>(*onlyCounter, kPrinter, kGeneral, kCounter, kWait);
    ASSERT_TRUE(openFirst && openSecond && counterFirst && counterOther);
    std::atomic<int> otherNotified{0};
    counterOther->Subscribe([&otherNotified](std::shared_ptr<Property>) { ++otherNotified; });

    Set(kError, kHeadOpen, "True");
    EXPECT_TRUE(WaitUntil([&] { return openFirst->ToString() == "True"; }));
    EXPECT_TRUE(WaitUntil([&] { return openSecond->ToString() == "True"; }));
    EXPECT_EQ(onlyCounter->GetComponentTable(kPrinter)->Find(kHeadOpen, kError), nullptr);

    // Many changes from two threads: every client ends on the state's last value.
    std::thread other([this] {
        for (int value = 0; value < 200; ++value)
            Set(kError, kHeadOpen, value % 2 ? "True" : "False");
    });
    for (int value = 1; value <= 300; ++value) Set(kGeneral, kCounter, std::to_string(value));
    other.join();
    const std::string lastOpen = state.Value(Index(kPrinter, kError, kHeadOpen));
    EXPECT_TRUE(WaitUntil([&] { return counterFirst->ToString() == "300"; }));
    EXPECT_TRUE(WaitUntil([&] { return counterOther->ToString() == "300"; }));
    EXPECT_TRUE(WaitUntil([&] { return openFirst->ToString() == lastOpen; }));
    EXPECT_TRUE(WaitUntil([&] { return openSecond->ToString() == lastOpen; }));
    // Only one notification at the least is asserted, not one for each of the 300 sets.
    EXPECT_GE(otherNotified.load(), 1);
}

// A set from one client is applied to the state, logged on standard output as "set-request
// Component/Group/Property = value", and pushed to another client that subscribed.
TEST_F(PrinterSimulator, AppliesSetRequestsLogsThemAndPushesTheChange) {
    auto watcher = Connect();
    auto setter = Connect();
    std::shared_ptr<Property> cancel =
        Subscribe<BoolProperty>(*watcher, kPrinter, kPrintOperations, kCancelPrinting, kWait);
    ASSERT_TRUE(cancel);

    ASSERT_TRUE(setter->SetProperty(kPrinter, kPrintOperations, kCancelPrinting, "True"));
    EXPECT_TRUE(WaitUntil([&] { return cancel->ToString() == "True"; }));
    EXPECT_EQ(state.Value(Index(kPrinter, kPrintOperations, kCancelPrinting)), "True");
    EXPECT_TRUE(WaitUntil([&] {
        return outBuffer.Holds("set-request Printer/Print Operations/Cancel Printing = True\n");
    }));

    // A text with quotes and a line break arrives as it was before escaping.
    const std::string text = "say \"hi\"\nnow";
    // The value is escaped for JSON before sending. The state ends up holding the plain text,
    // while the log shows it escaped, so that the log entry stays on a single line.
    ASSERT_TRUE(setter->SetProperty(kPrinter, kGeneral, kLabelGuid, EscapeJSONString(text)));
    EXPECT_TRUE(
        WaitUntil([&] { return state.Value(Index(kPrinter, kGeneral, kLabelGuid)) == text; }));
    EXPECT_TRUE(WaitUntil([&] {
        return outBuffer.Holds("set-request Printer/General/Label Text = say \\\"hi\\\"\\nnow\n");
    }));

    // The printer refuses what its property cannot hold, and what it does not have.
    ASSERT_TRUE(setter->SetProperty(kPrinter, kGeneral, kDivisor, "abc"));
    ASSERT_TRUE(
        setter->SetProperty(kPrinter, kGeneral, "00000000-0000-0000-0000-000000000000", "1"));
    EXPECT_TRUE(WaitUntil([&] {
        return outBuffer.Holds(
            "set-request Printer/General/Printhead Usage Counter Divisor = abc rejected: ");
    }));
    EXPECT_TRUE(WaitUntil([&] { return outBuffer.Holds("rejected: no such property\n"); }));
    EXPECT_EQ(state.Value(Index(kPrinter, kGeneral, kDivisor)), "300");
}

TEST_F(PrinterSimulator, DropsABadFrameAndKeepsReadingFromItsClient) {
    // Each case holds a bad frame's text and the part of the message the server must log to
    // standard error for it.
    const struct {
        const char* label;
        std::string text;
        const char* logged;
    } cases[] = {
        {"not JSON", "{\"PropertySubscribeRequests\": [", "text is not a JSON object"},
        {"JSON array", "[1,2]", "text is not a JSON object"},
        {"empty frame", "", "an empty frame"},
        {"list of the wrong type", "{\"PropertySubscribeRequests\": \"all\"}",
         "\"PropertySubscribeRequests\" is not a list"},
        {"entry of the wrong type", "{\"PropertySetRequests\": [42]}", "malformed message"},
        {"GUID of the wrong type",
         "{\"PropertySubscribeRequests\": [{\"Component\": \"c\",\"GUID\": 7}]}",
         "malformed message"},
        {"GUID without a colon",
         "{\"PropertySubscribeRequests\": [{\"Component\": \"c\",\"GUID\": \"g\"}]}",
         "malformed message"},
        {"set request without a value",
         "{\"PropertySetRequests\": [{\"Component\": \"c\",\"GUID\": \"g:p\"}]}",
         "malformed message"},
        // Refused whole: its good subscription is not served either.
        {"good list beside a bad one",
         "{\"PropertySetRequests\": 1,\"PropertySubscribeRequests\": [{\"Component\": \"" +
             std::string(kPrinter) + "\",\"GUID\": \"" + kError + ":" + kHeadOpen + "\"}]}",
         "\"PropertySetRequests\" is not a list"},
    };
    // One connection serves every case, so each case also checks that the earlier bad frames left
    // the stream readable.
    RawClient client(socketPath);
    ASSERT_TRUE(client.Connected());
    const std::string request = RenderFrame(SubscribeMessage(
        PICLPropertySubscribeRequests, kPrinter, std::string(kGeneral) + ":" + kDivisor));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The bad frame and a good one in one write: the good one is answered, and is the
        // only answer.
        ASSERT_TRUE(client.Send(PICLFrame(c.text) + request));
        JSONObject message;
        // The only frame read back must be the divisor's answer, which shows that the bad frame
        // got no reply and that the frame boundaries stayed in step.
        ASSERT_TRUE(client.ReadMessage(&message));
        const std::vector<ComponentPropertyResponse> answers = ReadPropertyGetResponses(message);
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(answers[0].Response.PropertyGuid, kDivisor);
        EXPECT_EQ(answers[0].Response.Value, "300");
        EXPECT_TRUE(WaitUntil([&] { return errBuffer.Holds(c.logged); })) << errBuffer.Text();
        // The raw client is the only client and is still connected after each bad frame.
        EXPECT_EQ(server.ClientCount(), 1u);
    }
    EXPECT_FALSE(errBuffer.Holds("disconnected")) << errBuffer.Text();
}

TEST_F(PrinterSimulator, DropsAClientWhoseFrameHeaderIsBrokenWhileOthersKeepWorking) {
    auto good = Connect();
    std::shared_ptr<Property> counter =
        Subscribe<UInt64Property>(*good, kPrinter, kGeneral, kCounter, kWait);
    ASSERT_TRUE(counter);

    std::string wrongMagic = RenderFrame(SubscribeMessage(PICLPropertySubscribeRequests, kPrinter,
                                                          std::string(kError) + ":" + kHeadOpen));
    // Overwriting the first header byte breaks the magic while leaving the rest of the frame as it
    // was.
    wrongMagic[0] = '\x5A';
    // The header of an empty frame, with its length bytes raised past the 4194304-byte limit. No
    // text follows it.
    std::string oversize = PICLFrame("");
    oversize[16] = '\x01';
    oversize[18] = '\x40';  // 4,194,305 bytes announced
    const struct {
        const char* label;
        std::string bytes;
        const char* logged;
    } cases[] = {
        {"wrong magic", wrongMagic, "sent a frame header without the PICL magic"},
        {"frame too long", oversize, "announced a frame of 4194305 bytes (at most 4194304)"},
    };
    int value = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RawClient bad(socketPath);
        ASSERT_TRUE(bad.Connected());
        // The server must count the bad client before it sends, so that the later count of 1 shows
        // the drop and not a connection that was never accepted.
        ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == 2; }));
        ASSERT_TRUE(bad.Send(c.bytes));
        EXPECT_TRUE(bad.WaitForEnd());
        EXPECT_TRUE(WaitUntil([&] { return server.ClientCount() == 1; }));
        EXPECT_TRUE(WaitUntil([&] { return errBuffer.Holds(c.logged); })) << errBuffer.Text();

        // The value grows in each case, so the good client has to receive a fresh push after every
        // drop.
        Set(kGeneral, kCounter, std::to_string(++value));
        EXPECT_TRUE(WaitUntil([&] { return counter->ToString() == std::to_string(value); }));
    }
    EXPECT_TRUE(good->IsConnected());
}

TEST_F(PrinterSimulator, DropsAClientThatLeavesTooMuchOutputUnread) {
    auto good = Connect();
    std::shared_ptr<Property> counter =
        Subscribe<UInt64Property>(*good, kPrinter, kGeneral, kCounter, kWait);
    ASSERT_TRUE(counter);
    // The sleeper subscribes to the counter and then never reads, so pushes to it pile up on the
    // server.
    RawClient sleeper(socketPath);
    ASSERT_TRUE(sleeper.Send(RenderFrame(SubscribeMessage(
        PICLPropertySubscribeRequests, kPrinter, std::string(kGeneral) + ":" + kCounter))));
    ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == 2; }));

    // Each push is a few hundred bytes; well before this many the sleeper passes the bound.
    int value = 0;
    // Sets stop once the server drops the sleeper or after 200000 sets. A 1 ms pause every 1000
    // sets gives the server threads time to send.
    while (server.ClientCount() == 2 && value < 200000) {
        Set(kGeneral, kCounter, std::to_string(++value));
        if (value % 1000 == 0) std::this_thread::sleep_for(milliseconds(1));
    }
    EXPECT_LT(value, 200000) << "the client that does not read was never dropped";
    EXPECT_TRUE(WaitUntil([&] { return errBuffer.Holds("bytes unread"); })) << errBuffer.Text();
    // The good client may still be catching up on many queued pushes, so it gets 20 s to reach the
    // last value.
    EXPECT_TRUE(WaitUntil([&] { return counter->ToString() == std::to_string(value); },
                          milliseconds(20000)));
}

TEST_F(PrinterSimulator, DropClientsClosesEveryConnectionAndAcceptsNewOnes) {
    auto first = Connect();
    auto second = Connect();
    std::atomic<int> ended{0};
    first->SetDisconnectHandler([&ended] { ++ended; });
    second->SetDisconnectHandler([&ended] { ++ended; });
    ASSERT_TRUE(Subscribe<BoolProperty>(*first, kPrinter, kError, kHeadOpen, kWait));
    ASSERT_TRUE(WaitUntil([&] { return server.ClientCount() == 2; }));

    // Both disconnect handlers must run, the count must fall to 0, and a new connection must still
    // be served afterwards.
    server.DropClients();
    EXPECT_TRUE(WaitUntil([&] { return ended.load() == 2; }));
    EXPECT_EQ(server.ClientCount(), 0u);
    EXPECT_FALSE(first->IsConnected());

    auto again = Connect();
    EXPECT_TRUE(Subscribe<BoolProperty>(*again, kPrinter, kError, kHeadOpen, kWait));
}

TEST_F(PrinterSimulator, ServesLoopbackTcpToo) {
    SimulatorServer tcp(state, output);
    // Port 0 lets the system pick a free port, and Addresses reports the one that was chosen.
    ASSERT_TRUE(Succeeded(tcp.ListenTcp("127.0.0.1:0")));
    ASSERT_TRUE(Succeeded(tcp.Start()));
    ASSERT_EQ(tcp.Addresses().size(), 1u);
    const std::string address = tcp.Addresses()[0];
    ASSERT_EQ(address.rfind("127.0.0.1:", 0), 0u) << address;
    const int port = std::stoi(address.substr(10));
    EXPECT_GT(port, 0);
    PICLServerAgent agent;
    ASSERT_TRUE(agent.ConnectTcp("127.0.0.1", static_cast<uint16_t>(port)));
    EXPECT_TRUE(Subscribe<BoolProperty>(agent, kPrinter, kError, kHeadOpen, kWait));
    agent.Disconnect();
    tcp.Stop();
}

// "@name" serves an abstract socket: the client reaches it by the same name, a second server
// cannot take the name while it is served, and it is free again once the server stops.
TEST(SimulatorServerSocket, AbstractAddressIsServedAndFreedWithoutAnyFile) {
    // The state and the sink are shared by every server in this test. The block below ends first
    // and second before third listens on the same name.
    PrinterState state(ShippedModel());
    std::ostringstream sink;
    LineOutput output(sink, sink);
    const std::string name = "@picl-simulator-test-" + std::to_string(getpid());
    {
        SimulatorServer first(state, output);
        ASSERT_TRUE(Succeeded(first.ListenUnix(name)));
        ASSERT_TRUE(Succeeded(first.Start()));
        EXPECT_EQ(first.Addresses(), std::vector<std::string>{name});
        SimulatorServer second(state, output);
        // A second server cannot listen on the name while first holds it.
        EXPECT_FALSE(second.ListenUnix(name));

        PICLServerAgent agent;
        ASSERT_TRUE(agent.ConnectUnix(name));
        EXPECT_TRUE(Subscribe<BoolProperty>(agent, kPrinter, kError, kHeadOpen, kWait));
        struct stat none;
        // No file exists under the name, with or without its leading '@'.
        EXPECT_NE(lstat(name.c_str(), &none), 0);
        EXPECT_NE(lstat(name.substr(1).c_str(), &none), 0);
    }
    SimulatorServer third(state, output);
    // With first gone, the name can be listened on again. third listens but never starts, so
    // connecting to another name fails.
    EXPECT_TRUE(Succeeded(third.ListenUnix(name)));
    PICLServerAgent agent;
    EXPECT_FALSE(agent.ConnectUnix(name + "-other"));
}

TEST(SimulatorServerSocket, ReplacesAStaleSocketButNeverALiveOneOrAFile) {
    PrinterState state(ShippedModel());
    std::ostringstream sink;
    LineOutput output(sink, sink);
    TempDir directory;

    const std::string stale = directory.File("stale.sock");
    {
        // Bound and closed without listening, which leaves a socket file that no server answers.
        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, stale.c_str(), sizeof(address.sun_path) - 1);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        close(fd);  // the file stays, nobody listens
    }
    SimulatorServer first(state, output);
    // The stale socket file is replaced.
    EXPECT_TRUE(Succeeded(first.ListenUnix(stale)));
    ASSERT_TRUE(Succeeded(first.Start()));

    SimulatorServer second(state, output);
    // A socket file with a live server behind it is refused, and the problem mentions another
    // server.
    const Status live = second.ListenUnix(stale);
    EXPECT_FALSE(live);
    EXPECT_NE(live.Problem().find("another server"), std::string::npos) << live.Problem();

    // A path that holds a regular file is refused as not a socket.
    const std::string file = directory.Write("plain.txt", "not a socket");
    const Status plain = second.ListenUnix(file);
    EXPECT_FALSE(plain);
    EXPECT_NE(plain.Problem().find("not a socket"), std::string::npos) << plain.Problem();

    first.Stop();
    struct stat gone;
    EXPECT_NE(lstat(stale.c_str(), &gone), 0) << "the socket file is removed on stop";

    // A server that never starts, because its second listener fails, leaves no file either.
    SimulatorServer busy(state, output);
    // busy is never started, but once ListenTcp has succeeded the port is already taken, which
    // makes third's ListenTcp fail.
    ASSERT_TRUE(Succeeded(busy.ListenTcp("127.0.0.1:0")));
    const std::string taken = busy.Addresses()[0];
    {
        SimulatorServer third(state, output);
        EXPECT_TRUE(Succeeded(third.ListenUnix(stale)));
        EXPECT_FALSE(third.ListenTcp(taken));
    }
    // third bound the Unix path before its TCP listen failed; after it is destroyed the path must
    // be gone.
    EXPECT_NE(lstat(stale.c_str(), &gone), 0);
}

namespace {

// The simulator program run as a child (tests/child_process.h), with pipes on its standard
// streams.
class SimulatorProcess {
  public:
    // Runs the simulator binary with the given arguments. A memory limit is passed only when
    // MayLimitMemory allows it, and 0 otherwise.
    explicit SimulatorProcess(const std::vector<std::string>& arguments)
        : process_(Arguments(arguments), true,
                   MayLimitMemory(VOREL_SIMULATOR_BINARY) ? kMemoryLimit : 0) {}

    void Write(const std::string& text) {
        if (!process_.WriteInput(text)) ADD_FAILURE() << "write to stdin";
    }
    void CloseInput() { process_.CloseInput(); }
    void Signal(int number) { process_.Signal(number); }

    // Standard output until it holds piece; false at the deadline.
    bool WaitForOutput(const std::string& piece) {
        // The output is copied into Out and Err even when the wait fails, so a failure message can
        // show it.
        const bool seen = process_.WaitForOutput(piece, milliseconds(10000));
        Take();
        return seen;
    }

    // The exit code (128 and the signal for one that killed it), or -1 when it did not exit
    // within timeout; the rest of the output is read.
    int Wait(milliseconds timeout = milliseconds(10000)) {
        // A process killed by a signal reports 128 plus the signal's number, as a shell would;
        // SIGTERM, for example, gives 143.
        const bool ended = process_.WaitExit(timeout);
        Take();
        if (!ended) return -1;
        return process_.TermSignal() != 0 ? 128 + process_.TermSignal() : process_.ExitCode();
    }
    bool Running() { return process_.Running(); }

    // What it wrote up to the last wait.
    const std::string& Out() const { return out_; }
    const std::string& Err() const { return err_; }

  private:
    // 1 shifted left by 30, which is one GiB.
    static constexpr rlim_t kMemoryLimit = rlim_t{1} << 30;

    // Sanitizers and an emulator (the program is then a script starting it) reserve far more
    // address space than they use, so there the limit is left off.
    static bool MayLimitMemory(const std::string& program) {
#if VOREL_SANITIZED
        (void)program;
        return false;
#else
        // A program that starts with "#!" is a script. A file that cannot be read leaves start
        // zeroed, so the limit is kept.
        char start[2] = {};
        std::ifstream(program, std::ios::binary).read(start, 2);
        return !(start[0] == '#' && start[1] == '!');
#endif
    }

    static std::vector<std::string> Arguments(const std::vector<std::string>& arguments) {
        // The binary comes first, as the program's name, before the arguments.
        std::vector<std::string> all = {VOREL_SIMULATOR_BINARY};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return all;
    }

    // Called after every wait, so Out and Err hold what was written up to the most recent wait.
    void Take() {
        out_ = process_.Output();
        err_ = process_.Errors();
    }

    TestProcess process_;
    std::string out_;
    std::string err_;
};

}  // namespace

TEST(PrinterSimulatorProgram, RefusesBadInputsOnOneLineEachAndStartsNothing) {
    TempDir directory;
    const std::string socket = directory.File("never.sock");
    // The bad token "x" is on the third line of this text, which is why the expected message
    // points at :3.
    const std::string model = directory.Write("bad.json", "{\"Components\": [\n  {}\n  x]}\n");
    const std::string script = directory.Write(
        "run.txt", "# ok\nset Cutter Error maybe\nlist\nbogus\nsleep soon\nshow Cutter Error\n");
    const std::string fifo = directory.File("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string zero = directory.File("zero");
    // /dev/zero reached through a symbolic link is still refused as not a regular file.
    ASSERT_EQ(symlink("/dev/zero", zero.c_str()), 0);
    const std::string folder = directory.File("folder");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    const std::string missing = directory.File("missing.json");
    const std::string tryHelp = "Try 'printer-simulator --help'.\n";
    const struct {
        const char* label;
        std::vector<std::string> arguments;
        std::string errors;
    } cases[] = {
        {"model is a directory",
         {"--model", folder, "--socket", socket},
         "printer-simulator: --model " + folder + ": is a directory, not a file\n" + tryHelp},
        {"model is a FIFO",
         {"--model", fifo, "--socket", socket},
         "printer-simulator: --model " + fifo + ": not a regular file\n" + tryHelp},
        {"model is a device",
         {"--model", zero, "--socket", socket},
         "printer-simulator: --model " + zero + ": not a regular file\n" + tryHelp},
        {"script is a device",
         {"--socket", socket, "--script", zero},
         "printer-simulator: --script " + zero + ": not a regular file\n" + tryHelp},
        {"model is missing",
         {"--model", missing, "--socket", socket},
         "printer-simulator: --model " + missing + ": No such file or directory\n" + tryHelp},
        {"model does not parse",
         {"--model", model, "--socket", socket},
         "printer-simulator: " + model + ":3: JSON syntax error"},
        {"every bad script line",
         {"--socket", socket, "--script", script},
         "printer-simulator: " + script + ":2: Printer/Error/Cutter Error: \"maybe\" is neither " +
             "True nor False (kind Bool)\n" + "printer-simulator: " + script +
             ":4: unknown command \"bogus\" (known: set, show, list, sleep, drop-clients, quit)\n" +
             "printer-simulator: " + script +
             ":5: sleep: \"soon\" is not a number of milliseconds\n" + tryHelp},
        {"repeated option",
         {"--model", model, "--socket", socket, "--model", model},
         "printer-simulator: --model given twice\n" + tryHelp},
        {"repeated flag",
         {"--socket", socket, "--script", script, "--exit-after-script", "--exit-after-script"},
         "printer-simulator: --exit-after-script given twice\n" + tryHelp},
        {"unknown option",
         {"--sockets", socket},
         "printer-simulator: unknown option \"--sockets\" (did you mean \"--socket\"?)\n" +
             tryHelp},
        {"option without its value",
         {"--socket", socket, "--script"},
         "printer-simulator: --script needs a value\n" + tryHelp},
        {"address",
         {"--tcp", "10.0.0.1:0"},
         "printer-simulator: --tcp takes a loopback address only (127.0.0.0/8, [::1] or "
         "localhost), not \"10.0.0.1\"\n" +
             tryHelp},
        {"bare IPv6 address",
         {"--tcp", "::1:0"},
         "printer-simulator: --tcp: an IPv6 address is written in brackets, [ADDRESS]:PORT, not "
         "\"::1:0\"\n" +
             tryHelp},
        {"option given with its value inline",
         {"--socket=" + socket, "--tcp=127.0.0.1:99999"},
         "printer-simulator: --tcp needs a port from 0 to 65535, not \"99999\"\n" + tryHelp},
        {"nothing to serve on",
         {},
         "printer-simulator: give --socket PATH and/or --tcp 127.0.0.1:PORT\n" + tryHelp},
    };
    // Every case must exit with code 2, write nothing on standard output, and create no socket
    // file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        SimulatorProcess process(c.arguments);
        EXPECT_EQ(process.Wait(), 2) << process.Err();
        // An expected text that ends in a newline is the whole of standard error. Any other
        // expected text is only its start, which the parser's message follows, and standard error
        // must then hold exactly two line breaks.
        if (c.errors.back() == '\n') {
            EXPECT_EQ(process.Err(), c.errors);
        } else {
            // The parser's message follows; that it stays on one line is the model tests' part.
            EXPECT_EQ(process.Err().rfind(c.errors, 0), 0u) << process.Err();
            EXPECT_EQ(std::count(process.Err().begin(), process.Err().end(), '\n'), 2)
                << process.Err();
        }
        EXPECT_EQ(process.Out(), "") << "no usage, nothing started";
        struct stat unused;
        EXPECT_NE(lstat(socket.c_str(), &unused), 0) << "nothing was started";
    }
    // TempDir only unlinks the paths it handed out, and unlink cannot remove a directory, so
    // folder is removed here to let TempDir's rmdir succeed.
    rmdir(folder.c_str());
}

TEST(PrinterSimulatorProgram, PrintsItsVersionAndHelpOnStandardOutput) {
    SimulatorProcess version({"--version"});
    EXPECT_EQ(version.Wait(), 0);
    EXPECT_EQ(version.Out(), "printer-simulator " VOREL_VERSION "\n");
    EXPECT_EQ(version.Err(), "");

    // The help names where the default model is looked for: next to the program first.
    SimulatorProcess help({"--socket", "unused.sock", "--help"});
    EXPECT_EQ(help.Wait(), 0);
    EXPECT_EQ(help.Out().rfind("usage: printer-simulator ", 0), 0u) << help.Out();
    EXPECT_NE(help.Out().find("/simulator/models/printer.json\n"), std::string::npos) << help.Out();
    EXPECT_NE(help.Out().find("/simulator/../share/vorel/models/printer.json"), std::string::npos)
        << help.Out();
    EXPECT_EQ(help.Err(), "");
}

TEST(PrinterSimulatorProgram, RunsAScriptThenQuitsWhenAsked) {
    TempDir directory;
    const std::string socket = directory.File("printer.sock");
    const std::string script =
        directory.Write("run.txt", "set Cutter Error True\nshow Error/Cutter Error\nsleep 10\n");
    // --exit-after-script makes the program exit 0 once the script's last line, sleep 10, has run.
    SimulatorProcess process(
        {"--socket", socket, "--tcp", "127.0.0.1:0", "--script", script, "--exit-after-script"});
    EXPECT_EQ(process.Wait(), 0) << process.Err();
    EXPECT_NE(process.Out().find("listening on " + socket + "\n"), std::string::npos)
        << process.Out();
    EXPECT_NE(process.Out().find("listening on 127.0.0.1:"), std::string::npos) << process.Out();
    // With port 0, the port actually chosen is printed, never 0 itself.
    EXPECT_EQ(process.Out().find("listening on 127.0.0.1:0\n"), std::string::npos)
        << "the chosen port is printed";
    EXPECT_NE(process.Out().find("Printer/Error/Cutter Error [Bool "), std::string::npos);
    EXPECT_NE(process.Out().find("] = True\n"), std::string::npos) << process.Out();
}

TEST(PrinterSimulatorProgram, KeepsServingAfterInputEndsAndStopsOnSignals) {
    // SIGHUP too: a simulator whose terminal went away removes its socket file as on SIGTERM.
    for (int number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(number);
        TempDir directory;
        const std::string socket = directory.File("printer.sock");
        SimulatorProcess process({"--socket", socket});
        ASSERT_TRUE(process.WaitForOutput("listening on " + socket + "\n")) << process.Out();
        process.CloseInput();
        // Gives a program that wrongly quits at the end of its input 200 ms to do so before the
        // check.
        std::this_thread::sleep_for(milliseconds(200));
        EXPECT_TRUE(process.Running()) << "the end of input is no quit";
        PICLServerAgent agent;
        ASSERT_TRUE(agent.ConnectUnix(socket));
        EXPECT_TRUE(Subscribe<BoolProperty>(agent, kPrinter, kError, kHeadOpen, kWait));
        process.Signal(number);
        // Each of these signals ends the program with code 0 and removes its socket file.
        EXPECT_EQ(process.Wait(), 0) << process.Err();
        struct stat gone;
        EXPECT_NE(lstat(socket.c_str(), &gone), 0);
    }
}

TEST(PrinterSimulatorProgram, TakesCommandsOnStandardInput) {
    TempDir directory;
    const std::string socket = directory.File("printer.sock");
    SimulatorProcess process({"--socket", socket});
    ASSERT_TRUE(process.WaitForOutput("listening on"));
    PICLServerAgent agent;
    ASSERT_TRUE(agent.ConnectUnix(socket));
    std::shared_ptr<Property> open =
        Subscribe<BoolProperty>(agent, kPrinter, kError, kHeadOpen, kWait);
    ASSERT_TRUE(open);
    process.Write("bogus\nset Printhead Open Error True\n");
    EXPECT_TRUE(WaitUntil([&] { return open->ToString() == "True"; }));
    // drop-clients disconnects the agent, and quit then ends the program with code 0.
    process.Write("drop-clients\n");
    EXPECT_TRUE(WaitUntil([&] { return !agent.IsConnected(); }));
    process.Write("quit\n");
    EXPECT_EQ(process.Wait(), 0);
    EXPECT_NE(process.Err().find("stdin: line 1: unknown command \"bogus\""), std::string::npos)
        << process.Err();
}
