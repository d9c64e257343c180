/*
 * Keeps a second agent connection to the session's printer server, beside the host's own, through
 * which scenario steps set printer properties and read back what the printer holds. The
 * constructor wires the agent's disconnect handler to a reconnect loop. That loop's connect
 * callback reconnects through the session, and its after-connect callback subscribes again to
 * every component. Start registers the connection and makes the first attempt, handing a failure
 * to the loop. Shutdown stops the loop before dropping the connection; the destructor calls it
 * too, and the shutDown_ flag makes it act only once.
 */
#include "scenario/printer_control.h"

#include "json/json_escape.h"
#include "picl/json_picl.h"
#include "picl/picl_server_agent.h"
#include "picl/rendezvous.h"
#include "session/host_session.h"
#include "session/reconnect_loop.h"

namespace {

// How long a restart may take until this connection is back, once the host's is.
constexpr uint32_t kReconnectWaitMs = 15000;

}  // namespace

PrinterControl::PrinterControl(HostSession& session)
    : session_(session), agent_(std::make_shared<PICLServerAgent>()) {
    // The second callback runs after each reconnection and ignores its argument; it subscribes
    // again just as Start does after its first connect.
    loop_ = std::make_unique<ReconnectLoop>([this] { return session_.Connect(*agent_); },
                                            [this](int) { session_.SubscribeAll(*agent_, false); });
    // A lost connection is only reported to the loop here; reconnecting and resubscribing happen
    // through the loop's callbacks.
    agent_->SetDisconnectHandler([this] { loop_->ConnectionLost(); });
}

PrinterControl::~PrinterControl() {
    Shutdown();
}

void PrinterControl::Start() {
    session_.AddConnection(agent_);
    if (session_.ConnectWithin(*agent_, session_.Options().connectTimeout)) {
        session_.SubscribeAll(*agent_, false);
    } else {
        loop_->ConnectionLost();
    }
}

void PrinterControl::Shutdown() {
    // Guards against a second run when the destructor follows an explicit Shutdown.
    if (shutDown_) return;
    shutDown_ = true;
    // The loop first, so that nothing connects again; then the connection.
    loop_->Stop();
    // Cleared before Disconnect so that dropping the connection reports no loss to the loop that
    // was just stopped.
    agent_->SetDisconnectHandler(nullptr);
    agent_->Disconnect();
}

bool PrinterControl::WaitConnected(uint32_t timeout) {
    if (agent_->IsConnected()) return true;
    // The loop's wait and a fresh check of the agent must both succeed.
    return loop_->WaitUntilConnected(timeout) && agent_->IsConnected();
}

std::vector<PropertyCandidate> PrinterControl::PrinterProperties() {
    std::vector<PropertyCandidate> candidates;
    for (const char* component : PrinterConnection::kPrinterComponents) {
        PropertyTable* table = agent_->GetComponentTable(component);
        // A component without a table is skipped, so the list is empty while nothing is
        // subscribed; the runner reads that as an unreachable server.
        if (!table) continue;
        for (std::shared_ptr<Property>& property : table->GetProperties()) {
            candidates.push_back(PropertyCandidate{component, std::move(property)});
        }
    }
    return candidates;
}

std::shared_ptr<Property> PrinterControl::PrinterView(const std::string& component,
                                                      const std::string& groupGuid,
                                                      const std::string& propertyGuid) {
    PropertyTable* table = agent_->GetComponentTable(component);
    return table ? table->Find(propertyGuid, groupGuid) : nullptr;
}

bool PrinterControl::Set(const std::string& component, const std::string& groupGuid,
                         const std::string& propertyGuid, const std::string& value) {
    // The value is JSON-escaped here, so callers pass plain text.
    return agent_->SetProperty(component, groupGuid, propertyGuid, EscapeJSONString(value));
}

bool PrinterControl::WaitHandled(const std::string& component, const std::string& groupGuid,
                                 const std::string& propertyGuid, uint32_t timeout) {
    // A subscription: the connection knows the property already, so nothing changes by it.
    PropertySubscribeRequest request{component, groupGuid, propertyGuid};
    // The slot is registered before the document is sent, so an answer that arrives quickly finds
    // it.
    std::shared_ptr<AnswerSlot> slot = RegisterPendingRequest(*agent_, request);
    JSONPICL document;
    document.AddPropertySubscribeRequest(std::move(request));
    const bool answered = SendAndWait(*agent_, document, slot->event.get(), component, groupGuid,
                                      propertyGuid, timeout) &&
                          !slot->answers.empty();
    // The answer is only a sign: the property it names is kept current by the pushed values.
    std::lock_guard<VorelMutex> hold(agent_->componentTablesLock);
    // Under the tables' lock, the answer entry for this property is removed whether or not the
    // wait succeeded.
    agent_->unclaimedAnswers.erase(
        std::make_pair(component, PropertyTable::PropertyKey(groupGuid, propertyGuid)));
    return answered;
}

Status PrinterControl::RestartPrinter(const std::string& model) {
    // Counted before the restart, so a reconnection that happens while the simulator restarts
    // still counts as the awaited one.
    const uint64_t before = loop_->Reconnections();
    if (const Status restarted = session_.RestartSimulator(model); !restarted) return restarted;
    if (!loop_->WaitForReconnection(before, kReconnectWaitMs)) {
        return Fail("the control connection to the restarted printer did not come back within " +
                    std::to_string(kReconnectWaitMs) + " ms");
    }
    return Done();
}
