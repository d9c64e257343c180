/*
 * Joins a subscribe request to the answer that the receiving side puts into a shared AnswerSlot.
 * Subscribe first looks in the client's component tables. If the property is absent, it registers
 * a pending entry under pendingLock before sending, sends under sendLock and waits on the slot's
 * event. It then builds a typed property from the first answer and caches it through Adopt under
 * componentTablesLock. A failed send or a timeout removes the pending entry again.
 */
#include "picl/rendezvous.h"

#include <mutex>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "picl/picl_server_agent.h"
#include "picl/picl_vocabulary.h"
#include "properties/bool_property.h"
#include "properties/property_table.h"
#include "properties/uint32_property.h"
#include "properties/uint64_property.h"
#include "properties/unsigned_text.h"

namespace {

// UInt64Property is built from a number, so its value text goes through ParseUnsigned64; the other
// types take the text itself. Subscribe catches invalid_argument and out_of_range thrown from this
// call.
template <class T>
std::shared_ptr<T> MakeFromAnswer(const PropertyGetResponse& answer) {
    if constexpr (std::is_same_v<T, UInt64Property>) {
        return std::make_shared<T>(ParseUnsigned64(answer.Value), answer.PropertyGuid,
                                   answer.PropertyName, answer.GroupGuid, answer.GroupName);
    } else {
        return std::make_shared<T>(answer.Value, answer.PropertyGuid, answer.PropertyName,
                                   answer.GroupGuid, answer.GroupName);
    }
}

// Caches a property built from an answer in its component's table (created when absent). A
// value the server pushed between the answer and now is applied first, quietly, since nobody
// watches the new property yet. Should the table hold that key already (a subscribe-all answer
// came first), the held property is the one kept current, so it is returned instead.
std::shared_ptr<Property> Adopt(PICLServerAgent& client, const std::string& component,
                                const std::string& groupGuid, const std::string& propertyGuid,
                                std::shared_ptr<Property> property) {
    std::lock_guard<VorelMutex> hold(client.componentTablesLock);
    auto unclaimed = client.unclaimedAnswers.find(
        std::make_pair(component, PropertyTable::PropertyKey(groupGuid, propertyGuid)));
    // An entry is keyed by component plus the group and property key; when updated is set, its
    // value replaces the answer's. A value that fails to parse is dropped, and the answer's value
    // stays.
    if (unclaimed != client.unclaimedAnswers.end()) {
        if (unclaimed->second.updated) {
            try {
                property->FromStringQuietly(unclaimed->second.value);
            } catch (const std::invalid_argument&) {
            } catch (const std::out_of_range&) {
            }
        }
        // Erased whether or not its value was applied, so no stale entry is left for a later
        // subscription of the same key.
        client.unclaimedAnswers.erase(unclaimed);
    }
    std::unique_ptr<PropertyTable>& table = client.componentTables[component];
    if (!table) table = std::make_unique<PropertyTable>();
    // False from Add means the key is held already; the held object is returned so that every
    // caller shares one instance, and the new one is dropped.
    if (table->Add(property)) return property;
    return table->Find(propertyGuid, groupGuid);
}

}  // namespace

std::shared_ptr<Property> FindKnownProperty(PICLServerAgent& client, const std::string& component,
                                            const std::string& groupGuid,
                                            const std::string& propertyGuid) {
    std::lock_guard<VorelMutex> hold(client.componentTablesLock);
    auto table = client.componentTables.find(component);
    // A map entry whose table pointer is null counts as unknown, just like a missing component.
    if (table == client.componentTables.end() || !table->second) return nullptr;
    return table->second->Find(propertyGuid, groupGuid);
}

std::shared_ptr<AnswerSlot> RegisterPendingRequest(PICLServerAgent& client,
                                                   const PropertySubscribeRequest& request) {
    auto slot = std::make_shared<AnswerSlot>();
    slot->event = std::make_shared<SimpleEvent>(true);
    // Only the push into pending needs pendingLock; the slot and its event are made before the
    // lock is taken.
    std::lock_guard<VorelMutex> hold(client.pendingLock);
    client.pending.push_back(PendingRequest{request, slot});
    return slot;
}

void ForgetPendingRequest(PICLServerAgent& client, const std::shared_ptr<AnswerSlot>& slot) {
    std::lock_guard<VorelMutex> hold(client.pendingLock);
    for (auto entry = client.pending.begin(); entry != client.pending.end(); ++entry) {
        // Matched by slot identity rather than by request fields, so two identical requests are
        // told apart.
        if (entry->slot == slot) {
            client.pending.erase(entry);
            return;
        }
    }
}

bool SendAndWait(PICLServerAgent& client, JSONPICL& document, SimpleEvent* event,
                 const std::string& component, const std::string& groupGuid,
                 const std::string& propertyGuid, uint32_t timeout) {
    bool sent;
    {
        std::lock_guard<VorelMutex> hold(client.sendLock);
        // sendLock keeps documents from different threads from interleaving on the stream, which
        // is read atomically.
        sent = document.Export(client.stream.load());
    }
    // requestCount counts only documents that went out whole.
    if (sent) ++client.requestCount;
    if (sent && event->Wait(timeout)) return true;

    // Here the match is by component, group and property rather than by slot, and only the first
    // match is erased.
    std::lock_guard<VorelMutex> hold(client.pendingLock);
    for (auto entry = client.pending.begin(); entry != client.pending.end(); ++entry) {
        const PropertySubscribeRequest& request = entry->request;
        if (request.Component == component && request.GroupGuid == groupGuid &&
            request.PropertyGuid == propertyGuid) {
            client.pending.erase(entry);
            break;
        }
    }
    return false;
}

template <class T>
std::shared_ptr<Property> Subscribe(PICLServerAgent& client, const std::string& component,
                                    const std::string& groupGuid, const std::string& propertyGuid,
                                    uint32_t timeout) {
    // A cached property is returned without any traffic.
    if (std::shared_ptr<Property> known =
            FindKnownProperty(client, component, groupGuid, propertyGuid)) {
        return known;
    }
    // With no stream nothing can be sent, so this fails before anything is registered.
    if (client.stream.load() == nullptr) return nullptr;

    PropertySubscribeRequest request{component, groupGuid, propertyGuid};
    // Registered before sending, so that an answer that arrives before SendAndWait starts waiting
    // still finds its slot.
    std::shared_ptr<AnswerSlot> slot = RegisterPendingRequest(client, request);
    JSONPICL document;
    document.AddPropertySubscribeRequest(std::move(request));
    if (!SendAndWait(client, document, slot->event.get(), component, groupGuid, propertyGuid,
                     timeout)) {
        return nullptr;
    }
    // Only the first answer counts; any other status, such as Property Not Found, gives an empty
    // result.
    if (slot->answers.empty() || slot->answers.front().Status != PICLStatusSuccessful) {
        return nullptr;
    }
    std::shared_ptr<Property> property;
    try {
        property = MakeFromAnswer<T>(slot->answers.front());
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    if (!property) {
        // Bad server input must not bring down the caller; forget the answer as if none came.
        std::lock_guard<VorelMutex> hold(client.componentTablesLock);
        client.unclaimedAnswers.erase(
            std::make_pair(component, PropertyTable::PropertyKey(groupGuid, propertyGuid)));
        return nullptr;
    }
    // Adopt may return a different object that was cached earlier for the same key.
    return Adopt(client, component, groupGuid, propertyGuid, std::move(property));
}

// Only these three instantiations are compiled here, so a call with any other T fails at link
// time.
template std::shared_ptr<Property> Subscribe<BoolProperty>(PICLServerAgent&, const std::string&,
                                                           const std::string&, const std::string&,
                                                           uint32_t);
template std::shared_ptr<Property> Subscribe<UInt32Property>(PICLServerAgent&, const std::string&,
                                                             const std::string&, const std::string&,
                                                             uint32_t);
template std::shared_ptr<Property> Subscribe<UInt64Property>(PICLServerAgent&, const std::string&,
                                                             const std::string&, const std::string&,
                                                             uint32_t);
