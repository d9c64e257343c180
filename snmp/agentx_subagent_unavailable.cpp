// The subagent of a host built without net-snmp's agent library: it refuses to start.
#include "snmp/agentx_subagent.h"

AgentxSubagent::AgentxSubagent(Settings settings, const PrinterAlertTable& table, Log log)
    : settings_(std::move(settings)), table_(table), log_(std::move(log)) {}

AgentxSubagent::~AgentxSubagent() = default;

Status AgentxSubagent::Start() {
    return Fail(
        "this vorel-host was built without net-snmp's agent library (libsnmp-dev); "
        "rebuild it with that library to serve SNMP");
}

void AgentxSubagent::Announce(const std::vector<PrinterAlertRow>& rows) {
    (void)rows;
}
void AgentxSubagent::Stop() {}
void AgentxSubagent::Connected() {}
void AgentxSubagent::Disconnected() {}
void AgentxSubagent::LibraryLine(int priority, const std::string& line) {
    (void)priority;
    (void)line;
}
