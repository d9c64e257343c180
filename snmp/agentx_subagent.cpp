#include "snmp/agentx_subagent.h"

#include <errno.h>
#include <sys/eventfd.h>
#include <sys/select.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

// net-snmp's headers must come in this order.
// clang-format off
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>
#include <net-snmp/agent/agent_callbacks.h>
// clang-format on

#include "snmp/printer_mib_values.h"

namespace {

constexpr char kAppName[] = "vorel-host";
std::atomic<bool> subagentRunning{false};

std::vector<oid> ToOids(const MibOid& name) {
    return std::vector<oid>(name.begin(), name.end());
}

// A name the master sent, of at most MAX_OID_LEN parts; parts beyond 32 bits cannot be ours,
// so they compare as the largest part we could serve.
MibOid FromOids(const oid* name, size_t length) {
    MibOid result;
    for (size_t i = 0; i < length; ++i) {
        result.push_back(name[i] > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(name[i]));
    }
    return result;
}

void SetValue(netsnmp_variable_list* variable, const MibValue& value) {
    switch (value.type) {
        case MibValue::Type::Integer: {
            const long number = static_cast<long>(value.number);
            snmp_set_var_typed_value(variable, ASN_INTEGER, &number, sizeof(number));
            return;
        }
        case MibValue::Type::TimeTicks:
        case MibValue::Type::Counter32: {
            const u_long number = static_cast<u_long>(value.number);
            snmp_set_var_typed_value(
                variable, value.type == MibValue::Type::TimeTicks ? ASN_TIMETICKS : ASN_COUNTER,
                &number, sizeof(number));
            return;
        }
        case MibValue::Type::OctetString:
            snmp_set_var_typed_value(variable, ASN_OCTET_STR, value.octets.data(),
                                     value.octets.size());
            return;
        case MibValue::Type::ObjectId: {
            const std::vector<oid> target = ToOids(value.objectId);
            snmp_set_var_typed_value(variable, ASN_OBJECT_ID, target.data(),
                                     target.size() * sizeof(oid));
            return;
        }
    }
}

u_long AgentUptime() {
    return static_cast<u_long>(netsnmp_get_agent_uptime());
}

// One handler for every registration: each request is answered from the values as they stand.
int HandleRequests(netsnmp_mib_handler* handler, netsnmp_handler_registration* registration,
                   netsnmp_agent_request_info* info, netsnmp_request_info* requests) {
    (void)handler;
    const auto* table = static_cast<const PrinterAlertTable*>(registration->my_reg_void);
    if (info->mode != MODE_GET && info->mode != MODE_GETNEXT) {
        // Everything is read-only; the master refuses sets before they get here, but a
        // subagent must not rely on its master.
        for (netsnmp_request_info* request = requests; request; request = request->next) {
            netsnmp_set_request_error(info, request, SNMP_ERR_NOTWRITABLE);
        }
        return SNMP_ERR_NOERROR;
    }
    const std::vector<MibValue> values = PrinterMibValues(
        *table, static_cast<uint32_t>(AgentUptime()), std::chrono::system_clock::now());
    const MibOid subtree = FromOids(registration->rootoid, registration->rootoid_len);
    for (netsnmp_request_info* request = requests; request; request = request->next) {
        if (request->processed) continue;
        netsnmp_variable_list* variable = request->requestvb;
        const MibOid name = FromOids(variable->name, variable->name_length);
        if (info->mode == MODE_GET) {
            const MibValue* value = FindMibValue(values, name);
            if (value == nullptr) {
                netsnmp_set_request_error(info, request, SNMP_NOSUCHINSTANCE);
                continue;
            }
            SetValue(variable, *value);
            continue;
        }
        const MibValue* next = NextMibValue(values, name, subtree);
        // Nothing left here: the agent goes on to the next subtree.
        if (next == nullptr) continue;
        const std::vector<oid> nextName = ToOids(next->name);
        snmp_set_var_objid(variable, nextName.data(), nextName.size());
        SetValue(variable, *next);
    }
    return SNMP_ERR_NOERROR;
}

int OnIndexEvent(int major, int minor, void* serverArgument, void* clientArgument) {
    (void)major;
    (void)serverArgument;
    auto* subagent = static_cast<AgentxSubagent*>(clientArgument);
    if (minor == SNMPD_CALLBACK_INDEX_START) subagent->Connected();
    if (minor == SNMPD_CALLBACK_INDEX_STOP) subagent->Disconnected();
    return 0;
}

int OnLogLine(int major, int minor, void* serverArgument, void* clientArgument) {
    (void)major;
    (void)minor;
    const auto* message = static_cast<const snmp_log_message*>(serverArgument);
    auto* subagent = static_cast<AgentxSubagent*>(clientArgument);
    if (message != nullptr && message->msg != nullptr) {
        std::string line = message->msg;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        subagent->LibraryLine(message->priority, line);
    }
    return 0;
}

}  // namespace

AgentxSubagent::AgentxSubagent(Settings settings, const PrinterAlertTable& table, Log log)
    : settings_(std::move(settings)), table_(table), log_(std::move(log)) {}

AgentxSubagent::~AgentxSubagent() {
    Stop();
}

Status AgentxSubagent::Start() {
    if (subagentRunning.exchange(true))
        return Fail("an SNMP subagent already runs in this process");
    wakeFd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        subagentRunning = false;
        return Fail(std::string("cannot make the SNMP subagent's wake-up: ") +
                    std::strerror(errno));
    }
    thread_ = std::thread([this] { Run(); });
    return Done();
}

void AgentxSubagent::Announce(const std::vector<PrinterAlertRow>& rows) {
    if (rows.empty()) return;
    std::lock_guard<std::mutex> hold(queueLock_);
    // The session may tell of changes after the subagent stopped.
    if (wakeFd_ < 0) return;
    queue_.insert(queue_.end(), rows.begin(), rows.end());
    const uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof(one));
}

void AgentxSubagent::Stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    {
        std::lock_guard<std::mutex> hold(queueLock_);
        const uint64_t one = 1;
        (void)!::write(wakeFd_, &one, sizeof(one));
    }
    thread_.join();
    {
        std::lock_guard<std::mutex> hold(queueLock_);
        ::close(wakeFd_);
        wakeFd_ = -1;
        queue_.clear();
    }
    subagentRunning = false;
}

void AgentxSubagent::Connected() {
    connected_ = true;
    everConnected_ = true;
    log_(Severity::Info, "snmp: registered with the master agent at " + settings_.socket);
}

void AgentxSubagent::Disconnected() {
    if (!connected_) return;
    connected_ = false;
    log_(Severity::Warning, "snmp: lost the master agent at " + settings_.socket +
                                "; trying again every " + std::to_string(settings_.pingSeconds) +
                                " s");
}

void AgentxSubagent::LibraryLine(int priority, const std::string& line) {
    // The library's notes and warnings repeat at every attempt while the master is away, and
    // at start it misses the MIB files it is not given; the subagent's own lines say what
    // matters.
    if (starting_ || priority > LOG_ERR || line.empty()) return;
    log_(Severity::Warning, "snmp: " + line);
}

void AgentxSubagent::SendQueued() {
    std::vector<PrinterAlertRow> rows;
    {
        std::lock_guard<std::mutex> hold(queueLock_);
        rows.swap(queue_);
    }
    if (!connected_) return;
    static const oid kSnmpTrapOid[] = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
    const std::vector<oid> alert = ToOids(PrinterV2AlertOid());
    for (const PrinterAlertRow& row : rows) {
        netsnmp_variable_list* varbinds = nullptr;
        snmp_varlist_add_variable(&varbinds, kSnmpTrapOid, OID_LENGTH(kSnmpTrapOid), ASN_OBJECT_ID,
                                  alert.data(), alert.size() * sizeof(oid));
        for (const MibValue& value : PrinterV2AlertVarbinds(row)) {
            const std::vector<oid> name = ToOids(value.name);
            netsnmp_variable_list* added = snmp_varlist_add_variable(
                &varbinds, name.data(), name.size(), ASN_NULL, nullptr, 0);
            if (added != nullptr) SetValue(added, value);
        }
        send_v2trap(varbinds);
        snmp_free_varbind(varbinds);
    }
}

void AgentxSubagent::Run() {
    // Alarms run from this loop, not from SIGALRM; no configuration or state files of net-snmp
    // are read or written, and no MIB files: every OID is numeric.
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_ALARM_DONT_USE_SIG, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_READ_CONFIGS, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DONT_PERSIST_STATE, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_LOAD, 1);
    netsnmp_ds_set_boolean(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_DISABLE_PERSISTENT_SAVE, 1);
    netsnmp_ds_set_string(NETSNMP_DS_LIBRARY_ID, NETSNMP_DS_LIB_MIBDIRS, "");
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
    netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET,
                          settings_.socket.c_str());
    snmp_disable_log();
    netsnmp_register_loghandler(NETSNMP_LOGHANDLER_CALLBACK, LOG_DEBUG);
    snmp_register_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, OnLogLine, this);
    snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_INDEX_START, OnIndexEvent,
                           this);
    snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_INDEX_STOP, OnIndexEvent,
                           this);

    init_agent(kAppName);
    // After init_agent, which sets its own default.
    netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_PING_INTERVAL,
                       settings_.pingSeconds);
    for (const MibOid& root : PrinterMibRegistrations()) {
        const std::vector<oid> name = ToOids(root);
        netsnmp_handler_registration* registration = netsnmp_create_handler_registration(
            "vorel-printer", HandleRequests, name.data(), name.size(), HANDLER_CAN_RONLY);
        if (registration == nullptr) continue;
        registration->my_reg_void = const_cast<PrinterAlertTable*>(&table_);
        if (netsnmp_register_handler(registration) != MIB_REGISTERED_OK) {
            log_(Severity::Error, "snmp: cannot register " + OidText(root));
        }
    }
    init_snmp(kAppName);
    starting_ = false;
    if (!everConnected_) {
        log_(Severity::Warning, "snmp: no master agent at " + settings_.socket +
                                    " yet; trying every " + std::to_string(settings_.pingSeconds) +
                                    " s");
    }

    while (!stopping_) {
        int count = 0;
        fd_set readable;
        FD_ZERO(&readable);
        timeval timeout = {1, 0};
        int block = 0;
        snmp_select_info(&count, &readable, &timeout, &block);
        FD_SET(wakeFd_, &readable);
        if (wakeFd_ >= count) count = wakeFd_ + 1;
        int ready = ::select(count, &readable, nullptr, nullptr, block ? nullptr : &timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            log_(Severity::Error, std::string("snmp: select failed: ") + std::strerror(errno));
            break;
        }
        const bool woken = ready > 0 && FD_ISSET(wakeFd_, &readable);
        if (woken) {
            uint64_t wakes = 0;
            (void)!::read(wakeFd_, &wakes, sizeof(wakes));
            FD_CLR(wakeFd_, &readable);
            --ready;
        }
        if (ready > 0) {
            snmp_read(&readable);
        } else if (!woken) {
            snmp_timeout();
        }
        run_alarms();
        netsnmp_check_outstanding_agent_requests();
        SendQueued();
    }
    // net-snmp frees the client argument of every callback still registered when it shuts
    // down; ours is this object.
    snmp_unregister_callback(SNMP_CALLBACK_LIBRARY, SNMP_CALLBACK_LOGGING, OnLogLine, this, 1);
    snmp_unregister_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_INDEX_START, OnIndexEvent,
                             this, 1);
    snmp_unregister_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_INDEX_STOP, OnIndexEvent,
                             this, 1);
    snmp_shutdown(kAppName);
}
