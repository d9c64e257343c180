#include "session/fallback_mirror.h"

#include <exception>
#include <mutex>
#include <set>

#include "picl/picl_property_kind.h"
#include "picl/picl_server_agent.h"
#include "properties/guid_text.h"
#include "properties/property.h"
#include "properties/property_table.h"
#include "session/property_names.h"

namespace {

constexpr size_t kGuidLength = 36;

bool IsFallbackGuid(const std::string& guid) {
    return guid.size() == 2 * kGuidLength + 1 && guid[kGuidLength] == '-' &&
           IsGuidText(guid.substr(0, kGuidLength)) && IsGuidText(guid.substr(kGuidLength + 1));
}

}  // namespace

std::vector<std::shared_ptr<Property>> PublishedFallbacks(PropertyTable& table) {
    std::vector<std::shared_ptr<Property>> fallbacks;
    for (const std::shared_ptr<Property>& property : table.GetProperties()) {
        if (IsFallbackGuid(property->GetGuid())) fallbacks.push_back(property);
    }
    return fallbacks;
}

// What the callbacks on the printer's properties and the agent's listener share with the mirror;
// they may outlive it (a property keeps its subscribers), and fall silent once it stopped.
struct FallbackMirror::Shared {
    Shared(PropertyTable& table, PICLServerAgent& agent, Log log)
        : table(table), agent(agent), log(std::move(log)) {}

    // Copying holds the lock, so that a printer value read on one thread never lands after a
    // newer one copied on another, and Stop waits for a copy under way.
    std::mutex lock;
    bool active = true;  // guarded by lock
    PropertyTable& table;
    PICLServerAgent& agent;
    const Log log;
    std::set<std::string> followed;  // guarded by lock: the fallbacks' keys

    void FollowKnown(const std::shared_ptr<Shared>& self);
    void Copy(const Property& printer, const std::weak_ptr<Property>& fallback);
};

void FallbackMirror::Shared::Copy(const Property& printer,
                                  const std::weak_ptr<Property>& fallback) {
    const std::shared_ptr<Property> target = fallback.lock();
    if (!target) return;
    try {
        // Notifies the detectors on the fallback when the value differs.
        target->FromString(printer.GetValueString());
    } catch (const std::exception&) {
        // Same kind on both sides: a value the printer holds parses.
    }
}

void FallbackMirror::Shared::FollowKnown(const std::shared_ptr<Shared>& self) {
    std::lock_guard<std::mutex> hold(lock);
    if (!active) return;
    for (const std::shared_ptr<Property>& fallback : PublishedFallbacks(table)) {
        const std::string guid = fallback->GetGuid();
        const std::string key = PropertyTable::PropertyKey(fallback->GetGroupGuid(), guid);
        if (followed.count(key) != 0) continue;
        PropertyTable* component = agent.GetComponentTable(guid.substr(0, kGuidLength));
        if (component == nullptr) continue;
        const std::shared_ptr<Property> printer =
            component->Find(guid.substr(kGuidLength + 1), fallback->GetGroupGuid());
        if (!printer) continue;
        followed.insert(key);
        if (KindOf(*printer) != KindOf(*fallback)) {
            log(Severity::Warning, "the printer's " + DisplayName(*printer) + " is a " +
                                       KindName(KindOf(*printer)) + ", its fallback a " +
                                       KindName(KindOf(*fallback)) + ": the fallback keeps " +
                                       fallback->GetValueString());
            continue;
        }
        const std::weak_ptr<Property> weakFallback = fallback;
        const std::weak_ptr<Shared> weakSelf = self;
        printer->Subscribe([weakSelf, weakFallback](const std::shared_ptr<Property>& changed) {
            const std::shared_ptr<Shared> shared = weakSelf.lock();
            if (!shared) return;
            std::lock_guard<std::mutex> hold(shared->lock);
            if (shared->active) shared->Copy(*changed, weakFallback);
        });
        log(Severity::Info,
            "fallback " + DisplayName(*fallback) + " = " + fallback->GetValueString() +
                " follows the printer's value from now on: " + printer->GetValueString());
        Copy(*printer, weakFallback);
    }
}

FallbackMirror::FallbackMirror(PropertyTable& table, PICLServerAgent& agent, Log log)
    : shared_(std::make_shared<Shared>(table, agent, std::move(log))) {}

FallbackMirror::~FallbackMirror() {
    Stop();
}

void FallbackMirror::Start() {
    const std::weak_ptr<Shared> weak = shared_;
    // The listener first: a property that joins meanwhile is found by one of the two.
    shared_->agent.SetNewPropertyListener([weak] {
        if (const std::shared_ptr<Shared> shared = weak.lock()) shared->FollowKnown(shared);
    });
    shared_->FollowKnown(shared_);
}

void FallbackMirror::Stop() {
    shared_->agent.SetNewPropertyListener(nullptr);
    std::lock_guard<std::mutex> hold(shared_->lock);
    shared_->active = false;
}
