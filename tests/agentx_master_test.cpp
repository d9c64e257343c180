// What the SNMP subagent takes from its master, with the test as a master agent of its own on
// the AgentX socket (RFC 2741): it opens the session and takes the registrations as snmpd
// would, then sends malformed and hostile PDUs. After each the host still runs, and a plain Get
// is answered with the right value, on the same session or on the one the subagent opens
// again.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/child_process.h"
#include "tests/clean_stop.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kStartLimit = 60s;
// The subagent opens its session again within its retry interval of 5 s.
constexpr auto kReopenLimit = 15s;

enum PduType : uint8_t {
    kOpen = 1,
    kClose = 2,
    kRegister = 3,
    kGet = 5,
    kGetNext = 6,
    kGetBulk = 7,
    kTestSet = 8,
    kResponse = 18,
};
constexpr uint8_t kNetworkByteOrder = 0x10;

using Bytes = std::vector<uint8_t>;

void Put32(Bytes* out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out->push_back(static_cast<uint8_t>(value >> shift));
}

void Put16(Bytes* out, uint16_t value) {
    out->push_back(static_cast<uint8_t>(value >> 8));
    out->push_back(static_cast<uint8_t>(value));
}

// In the byte order the sender's flags say: net-snmp writes its host's.
uint32_t Get32(const Bytes& in, size_t at, bool bigEndian) {
    uint32_t value = 0;
    for (size_t k = 0; k < 4; ++k) {
        value |= uint32_t{in[at + k]} << (bigEndian ? 24 - 8 * k : 8 * k);
    }
    return value;
}

uint16_t Get16(const Bytes& in, size_t at, bool bigEndian) {
    return static_cast<uint16_t>(bigEndian ? (in[at] << 8) | in[at + 1]
                                           : (in[at + 1] << 8) | in[at]);
}

// An OID without prefix compression; claimed overrides the count of parts the PDU says it has.
void PutOid(Bytes* out, const std::vector<uint32_t>& parts, int claimed = -1) {
    out->push_back(static_cast<uint8_t>(claimed >= 0 ? claimed : static_cast<int>(parts.size())));
    out->push_back(0);  // prefix
    out->push_back(0);  // include
    out->push_back(0);
    for (uint32_t part : parts) Put32(out, part);
}

const std::vector<uint32_t> kDeviceStatus = {1, 3, 6, 1, 2, 1, 25, 3, 2, 1, 5, 2000001};
const std::vector<uint32_t> kAlertEntry = {1, 3, 6, 1, 2, 1, 43, 18, 1, 1};

struct Pdu {
    uint8_t version = 1;
    uint8_t type = 0;
    uint8_t flags = kNetworkByteOrder;
    uint32_t session = 0;
    uint32_t transaction = 0;
    uint32_t packet = 0;
    Bytes payload;
    // Set to send a payload length that is not the payload's.
    int64_t claimedLength = -1;

    Bytes Encode() const {
        Bytes out = {version, type, flags, 0};
        Put32(&out, session);
        Put32(&out, transaction);
        Put32(&out, packet);
        Put32(&out, claimedLength >= 0 ? static_cast<uint32_t>(claimedLength)
                                       : static_cast<uint32_t>(payload.size()));
        out.insert(out.end(), payload.begin(), payload.end());
        return out;
    }
};

// The master's end of one AgentX connection.
class MasterSession {
  public:
    explicit MasterSession(int fd) : fd_(fd) {}
    ~MasterSession() { ::close(fd_); }

    bool Send(const Bytes& bytes) {
        return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
               static_cast<ssize_t>(bytes.size());
    }

    // The next PDU, or false when none came within limit or the subagent closed.
    bool Receive(Pdu* pdu, std::chrono::milliseconds limit) {
        Bytes header;
        if (!Read(20, &header, limit)) return false;
        pdu->version = header[0];
        pdu->type = header[1];
        pdu->flags = header[2];
        const bool bigEndian = (pdu->flags & kNetworkByteOrder) != 0;
        pdu->session = Get32(header, 4, bigEndian);
        pdu->transaction = Get32(header, 8, bigEndian);
        pdu->packet = Get32(header, 12, bigEndian);
        return Read(Get32(header, 16, bigEndian), &pdu->payload, limit);
    }

    // Answers the subagent's own request (Open, Register, ...) with success.
    bool Acknowledge(const Pdu& request, uint32_t session) {
        Pdu response;
        response.type = kResponse;
        response.session = session;
        response.transaction = request.transaction;
        response.packet = request.packet;
        Put32(&response.payload, 0);  // sysUpTime
        Put16(&response.payload, 0);  // error
        Put16(&response.payload, 0);  // index
        return Send(response.Encode());
    }

  private:
    bool Read(size_t count, Bytes* into, std::chrono::milliseconds limit) {
        into->clear();
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (into->size() < count) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd wait = {fd_, POLLIN, 0};
            if (::poll(&wait, 1, static_cast<int>(left.count())) <= 0) return false;
            uint8_t buffer[4096];
            const ssize_t got =
                ::recv(fd_, buffer, std::min(sizeof buffer, count - into->size()), 0);
            if (got <= 0) return false;
            into->insert(into->end(), buffer, buffer + got);
        }
        return true;
    }

    int fd_;
};

class AgentxMasterTest : public ::testing::Test {
  public:
    // A request of the master on the session as it stands.
    Pdu Request(uint8_t type) {
        Pdu pdu;
        pdu.type = type;
        pdu.session = sessionId_;
        pdu.transaction = ++packet_;
        pdu.packet = packet_;
        return pdu;
    }

  protected:
    void SetUp() override {
        char pattern[] = "/tmp/agentx_master_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        listener_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = folder_ + "/agentx";
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::listen(listener_, 4), 0);
        const std::string socket = "@agentx-master-test-" + std::to_string(::getpid());
        simulator_ = std::make_unique<TestProcess>(
            std::vector<std::string>{VOREL_SIMULATOR_BINARY, "--socket", socket}, true);
        ASSERT_TRUE(simulator_->WaitForOutput("listening on", kStartLimit))
            << simulator_->Describe();
        host_ = std::make_unique<TestProcess>(
            std::vector<std::string>{VOREL_HOST_BINARY, "--watch", "--socket", socket, "--plugin",
                                     VOREL_PLUGIN_FILE, "--snmp-agentx", path},
            false);
        ASSERT_TRUE(OpenSession()) << host_->Describe();
    }

    void TearDown() override {
        session_.reset();
        if (host_) ExpectCleanStop(*host_, kStartLimit);
        host_.reset();
        simulator_.reset();
        ::close(listener_);
        ASSERT_EQ(std::system(("rm -rf '" + folder_ + "'").c_str()), 0);
    }

    // Takes the subagent's connection, its Open and every registration, as snmpd does.
    bool OpenSession() {
        session_.reset();
        pollfd wait = {listener_, POLLIN, 0};
        if (::poll(&wait, 1, static_cast<int>(std::chrono::milliseconds(kReopenLimit).count())) <=
            0) {
            return false;
        }
        session_ = std::make_unique<MasterSession>(::accept(listener_, nullptr, nullptr));
        ++sessionId_;
        Pdu pdu;
        if (!session_->Receive(&pdu, kStartLimit) || pdu.type != kOpen) return false;
        if (!session_->Acknowledge(pdu, sessionId_)) return false;
        // Registrations (and whatever else it asks) until it has nothing more to say.
        while (session_->Receive(&pdu, 1s)) {
            if (!session_->Acknowledge(pdu, sessionId_)) return false;
        }
        return true;
    }

    // A Get of hrDeviceStatus.2000001 on the session as it stands: the value, or -1 when no
    // answer came.
    long DeviceStatus() {
        Pdu get = Request(kGet);
        PutOid(&get.payload, kDeviceStatus);
        PutOid(&get.payload, {});
        if (!session_->Send(get.Encode())) return -1;
        Pdu response;
        while (session_->Receive(&response, 2s)) {
            // Its pings are answered as a master does.
            if (response.type != kResponse) {
                session_->Acknowledge(response, sessionId_);
                continue;
            }
            if (response.packet != get.packet) continue;
            // sysUpTime, error, index; then the varbind: type, reserved, the name (4 octets and
            // 4 a part, prefix-compressed or not), the value.
            const Bytes& p = response.payload;
            const bool bigEndian = (response.flags & kNetworkByteOrder) != 0;
            if (p.size() < 16 || Get16(p, 4, bigEndian) != 0 || Get16(p, 8, bigEndian) != 2) {
                return -1;
            }
            const size_t value = 12 + 4 + size_t{p[12]} * 4;
            if (p.size() < value + 4) return -1;
            return static_cast<long>(Get32(p, value, bigEndian));
        }
        return -1;
    }

    std::string folder_;
    int listener_ = -1;
    uint32_t sessionId_ = 0;
    uint32_t packet_ = 100;
    std::unique_ptr<TestProcess> simulator_;
    std::unique_ptr<TestProcess> host_;
    std::unique_ptr<MasterSession> session_;
};

TEST_F(AgentxMasterTest, HostileRequestsLeaveTheSubagentServing) {
    // The printer's link is up: running (2).
    long status = -1;
    for (int i = 0; i < 50 && (status = DeviceStatus()) != 2; ++i)
        std::this_thread::sleep_for(100ms);
    ASSERT_EQ(status, 2) << host_->Describe();

    const std::vector<uint32_t> tooLong(200, 1);
    struct Case {
        const char* what;
        std::function<Pdu(AgentxMasterTest&)> make;
    };
    const std::vector<Case> cases = {
        {"an unknown version",
         [](AgentxMasterTest& t) {
             Pdu pdu = t.Request(kGet);
             pdu.version = 2;
             PutOid(&pdu.payload, kDeviceStatus);
             PutOid(&pdu.payload, {});
             return pdu;
         }},
        {"an unknown PDU type",
         [](AgentxMasterTest& t) {
             Pdu pdu = t.Request(99);
             Put32(&pdu.payload, 0);
             return pdu;
         }},
        {"a name of 200 parts",
         [&tooLong](AgentxMasterTest& t) {
             Pdu pdu = t.Request(kGet);
             PutOid(&pdu.payload, tooLong);
             PutOid(&pdu.payload, {});
             return pdu;
         }},
        {"a name that claims more parts than the PDU holds",
         [](AgentxMasterTest& t) {
             Pdu pdu = t.Request(kGet);
             PutOid(&pdu.payload, {1, 3, 6}, 100);
             return pdu;
         }},
        {"a payload length that is no multiple of 4",
         [](AgentxMasterTest& t) {
             Pdu pdu = t.Request(kGet);
             PutOid(&pdu.payload, kDeviceStatus);
             PutOid(&pdu.payload, {});
             pdu.payload.push_back(0);
             return pdu;
         }},
        {"a payload length longer than what follows",
         [](AgentxMasterTest& t) {
             Pdu pdu = t.Request(kGet);
             PutOid(&pdu.payload, kDeviceStatus);
             PutOid(&pdu.payload, {});
             pdu.claimedLength = 0x7FFFFFF0;
             return pdu;
         }},
        {"a GetNext whose range ends before it starts",
         [](AgentxMasterTest& t) {
             Pdu pdu = t.Request(kGetNext);
             PutOid(&pdu.payload, kAlertEntry);
             PutOid(&pdu.payload, {1, 3, 6});
             return pdu;
         }},
        {"a GetBulk of 65535 repetitions",
         [](AgentxMasterTest& t) {
             Pdu pdu = t.Request(kGetBulk);
             Put16(&pdu.payload, 0);
             Put16(&pdu.payload, 65535);
             PutOid(&pdu.payload, kAlertEntry);
             PutOid(&pdu.payload, {});
             return pdu;
         }},
        {"a set of the device's status",
         [](AgentxMasterTest& t) {
             Pdu pdu = t.Request(kTestSet);
             Put16(&pdu.payload, 2);  // INTEGER
             Put16(&pdu.payload, 0);
             PutOid(&pdu.payload, kDeviceStatus);
             Put32(&pdu.payload, 5);
             return pdu;
         }},
        {"a response nobody asked for",
         [](AgentxMasterTest& t) {
             Pdu pdu = t.Request(kResponse);
             Put32(&pdu.payload, 0);
             Put32(&pdu.payload, 0);
             return pdu;
         }},
        {"a close of another session",
         [](AgentxMasterTest& t) {
             Pdu pdu = t.Request(kClose);
             pdu.session = 9999;
             pdu.payload = {1, 0, 0, 0};
             return pdu;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(session_->Send(c.make(*this).Encode()));
        // Whatever it answers, or whether it drops the session, it goes on serving.
        status = DeviceStatus();
        const bool kept = status == 2;
        if (!kept) {
            ASSERT_TRUE(OpenSession()) << host_->Describe();
            status = DeviceStatus();
        }
        std::printf("%s: %s\n", c.what,
                    kept ? "answered on the same session" : "session opened again");
        EXPECT_EQ(status, 2) << host_->Describe();
        ASSERT_TRUE(host_->Running()) << host_->Describe();
    }
}

}  // namespace
