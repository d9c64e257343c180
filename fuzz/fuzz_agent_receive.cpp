// The PICL client's receiving side fed with arbitrary server traffic while a request waits for
// its answer: a PICLServerAgent on one end of a socket pair, a subscribe or subscribe-all request
// on another thread, the fuzzer's bytes from the other end, then a closing answer that fails the
// request (so that an unanswered run does not wait out its time-out), the connection closed and
// the agent destroyed.
//
// Input: one byte of options, then the traffic. Bit 0: 0 = framed (the traffic is split at NUL
// bytes and each piece sent as one frame), 1 = raw bytes. Bits 1-2: the request, Subscribe of a
// Bool, UInt32 or UInt64 property, or SubscribeAllCurrentAndNewProperties.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "picl/json_importer_exporter.h"
#include "picl/picl_frame.h"
#include "picl/picl_server_agent.h"
#include "picl/rendezvous.h"
#include "picl/socket_byte_stream.h"
#include "properties/bool_property.h"
#include "properties/property_table.h"
#include "properties/uint32_property.h"
#include "properties/uint64_property.h"

namespace {

const std::string kComponent = "B80EB2EA-4F49-423A-875C-8ACB1ACB9734";
const std::string kGroup = "2EBF9DEF-D51C-47FE-935E-5EDCC530B867";
const std::string kProperty = "33A0B25B-1660-4F29-9AF3-40B70CE291B2";
// Framed traffic always ends with the closing answer, so its time-out is seldom waited out. Raw
// traffic mostly leaves a frame that never ends, so its requests wait the time-out in full.
constexpr uint32_t kFramedTimeoutMs = 20;
constexpr uint32_t kRawTimeoutMs = 5;
// Raw traffic that leaves a frame unfinished is completed with blanks up to this many bytes, so
// that the closing answer is read in step; longer frames are left to the time-out.
constexpr uint64_t kMaxPadding = 64 * 1024;

enum class Request { Bool, UInt32, UInt64, All };

// Completes the last frame of raw traffic, as the receiver counts frames: a cut header with
// zero bytes, a cut text with blanks when it lacks no more than kMaxPadding bytes.
void CompleteLastFrame(std::string& traffic) {
    uint64_t position = 0;
    while (position < traffic.size()) {
        const uint64_t left = traffic.size() - position;
        if (left < PICLFrameHeaderSize) traffic.append(PICLFrameHeaderSize - left, '\0');
        const uint64_t length = PICLFrameTextLength(&traffic[position]);
        position += PICLFrameHeaderSize;
        const uint64_t present = traffic.size() - position;
        if (present < length) {
            if (length - present <= kMaxPadding) traffic.append(length - present, ' ');
            return;
        }
        position += length;
    }
}

std::string ClosingAnswer() {
    return "{\"GetAllPropertiesResponse\": [{\"Component\": \"" + kComponent +
           "\",\"Properties\": [],\"Status\": \"Property Not Found\"}],"
           "\"PropertyGetResponses\": [{\"Component\": \"" +
           kComponent + "\",\"GUID\": \"" + kGroup + ":" + kProperty +
           "\",\"Status\": \"Property Not Found\"}]}";
}

std::shared_ptr<Property> SubscribeOne(PICLServerAgent& agent, Request request, uint32_t timeout) {
    switch (request) {
        case Request::Bool:
            return Subscribe<BoolProperty>(agent, kComponent, kGroup, kProperty, timeout);
        case Request::UInt32:
            return Subscribe<UInt32Property>(agent, kComponent, kGroup, kProperty, timeout);
        case Request::UInt64:
            return Subscribe<UInt64Property>(agent, kComponent, kGroup, kProperty, timeout);
        case Request::All:
            break;
    }
    return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const bool raw = (data[0] & 1) != 0;
    const Request request = static_cast<Request>((data[0] >> 1) & 3);
    const uint32_t timeout = raw ? kRawTimeoutMs : kFramedTimeoutMs;
    const std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::unique_ptr<SocketByteStream> agentEnd;
    std::unique_ptr<SocketByteStream> serverEnd;
    if (!SocketByteStream::CreatePair(&agentEnd, &serverEnd)) __builtin_trap();
    auto agent = std::make_unique<PICLServerAgent>();
    if (!agent->Attach(std::move(agentEnd))) __builtin_trap();

    std::shared_ptr<Property> property;
    bool subscribedAll = false;
    std::thread requester([&] {
        if (request == Request::All) {
            subscribedAll = agent->SubscribeAllCurrentAndNewProperties(kComponent, timeout);
            return;
        }
        property = SubscribeOne(*agent, request, timeout);
        // Later values arrive on the receiving thread; read them as a detector would.
        if (property) property->Subscribe([](std::shared_ptr<Property> p) { (void)p->ToString(); });
    });

    // The request goes out after it is registered, so answers sent after it can match it.
    char header[PICLFrameHeaderSize];
    if (serverEnd->Read(header, PICLFrameHeaderSize) == PICLFrameHeaderSize) {
        const uint32_t length = PICLFrameTextLength(header);
        std::string text(length, '\0');
        if (length > 0) serverEnd->Read(&text[0], static_cast<int>(length));
    }

    std::string traffic;
    if (raw) {
        traffic = input;
        CompleteLastFrame(traffic);
    } else {
        size_t start = 0;
        for (;;) {
            const size_t end = input.find('\0', start);
            traffic += PICLFrame(input.substr(start, end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    traffic += PICLFrame(ClosingAnswer());
    serverEnd->Write(traffic.data(), static_cast<int>(traffic.size()));
    serverEnd->Close();
    requester.join();

    // Whatever came, only the property asked for can be the answer.
    if (property && (property->GetGuid() != kProperty || property->GetGroupGuid() != kGroup)) {
        __builtin_trap();
    }
    if (subscribedAll && agent->GetComponentTable(kComponent) == nullptr) __builtin_trap();
    agent.reset();
    return 0;
}
