#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "json/json_escape.h"
#include "picl/client_options.h"
#include "picl/picl_server_agent.h"
#include "picl/rendezvous.h"
#include "properties/property.h"
#include "properties/property_table.h"

// A typed handle on one property of an application component (usually the printer), bound
// once at construction: to the component's own property (held weakly; the agent's table or the
// manager owns it) when it exists, otherwise to a fallback of the same kind published in the
// manager's table under the composite GUID component GUID + "-" + property GUID. A property
// found under the GUIDs but of another kind counts as not found. Bound to nothing, it reads
// V{} and ignores writes and subscriptions.
template <class T, class V>
class ExternalAppProperty {
  public:
    // Finds what exists already; never requests, creates or publishes anything.
    ExternalAppProperty(std::shared_ptr<PICLServerAgent> agent,
                        const std::shared_ptr<PropertyTable>& table, std::string componentGuid,
                        std::string propertyGuid, std::string groupGuid)
        : componentGuid_(std::move(componentGuid)), agent_(std::move(agent)) {
        std::shared_ptr<T> found = FindComponentProperty(table, propertyGuid, groupGuid, false);
        if (found) {
            component_ = found;
            return;
        }
        if (table) fallback_ = AsT(table->Find(CompositeGuid(propertyGuid), groupGuid));
    }

    // Finds, asks the component (waiting at most the client options' reply timeout), and
    // otherwise takes or creates and publishes the fallback with value as its initial value.
    ExternalAppProperty(const V& value, std::shared_ptr<PICLServerAgent> agent,
                        const std::shared_ptr<PropertyTable>& table, std::string componentGuid,
                        std::string propertyGuid, std::string propertyName, std::string groupGuid,
                        std::string groupName)
        : componentGuid_(std::move(componentGuid)), agent_(std::move(agent)) {
        std::shared_ptr<T> found = FindComponentProperty(table, propertyGuid, groupGuid, true);
        if (found) {
            component_ = found;
            return;
        }
        const std::string composite = CompositeGuid(propertyGuid);
        if (table) fallback_ = AsT(table->Find(composite, groupGuid));
        if (fallback_) return;
        fallback_ = std::make_shared<T>(value, composite, std::move(propertyName),
                                        std::move(groupGuid), std::move(groupName));
        if (table) table->Add(fallback_);
    }

    ExternalAppProperty(const ExternalAppProperty&) = delete;
    ExternalAppProperty& operator=(const ExternalAppProperty&) = delete;

    V GetValue() const {
        if (auto component = component_.lock()) return component->GetValue();
        if (fallback_) return fallback_->GetValue();
        return V{};
    }

    // Sets the local copy; for another component's property the component is asked to take the
    // value too, every time, even when it did not change here.
    void SetValue(V value) {
        if (auto component = component_.lock()) {
            component->SetValue(value);
            if (agent_ && componentGuid_ != ClientOptions().ownComponentGuid) {
                agent_->SetProperty(componentGuid_, component->GetGroupGuid(), component->GetGuid(),
                                    EscapeJSONString(component->ToString()));
            }
            return;
        }
        if (fallback_) fallback_->SetValue(value);
    }

    void Subscribe(PropertyCallback callback) {
        if (auto component = component_.lock()) {
            component->Subscribe(std::move(callback));
        } else if (fallback_) {
            fallback_->Subscribe(std::move(callback));
        }
    }

    // Whether the component property is bound and still alive; the fallback, if any.
    bool IsBoundToComponent() const { return !component_.expired(); }
    std::shared_ptr<T> GetFallback() const { return fallback_; }

  private:
    static std::shared_ptr<T> AsT(std::shared_ptr<Property> property) {
        return std::dynamic_pointer_cast<T>(std::move(property));
    }

    std::string CompositeGuid(const std::string& propertyGuid) const {
        return componentGuid_ + "-" + propertyGuid;
    }

    std::shared_ptr<T> FindComponentProperty(const std::shared_ptr<PropertyTable>& table,
                                             const std::string& propertyGuid,
                                             const std::string& groupGuid, bool request) const {
        if (componentGuid_ == ClientOptions().ownComponentGuid) {
            return table ? AsT(table->Find(propertyGuid, groupGuid)) : nullptr;
        }
        if (!agent_) return nullptr;
        if (!request)
            return AsT(FindKnownProperty(*agent_, componentGuid_, groupGuid, propertyGuid));
        try {
            return AsT(::Subscribe<T>(*agent_, componentGuid_, groupGuid, propertyGuid,
                                      ClientOptions().replyTimeout));
        } catch (const std::invalid_argument&) {
            // The component answered with a value its kind cannot take: use the fallback rather
            // than fail the whole start-up.
        } catch (const std::out_of_range&) {
        }
        return nullptr;
    }

    std::weak_ptr<T> component_;
    std::shared_ptr<T> fallback_;
    const std::string componentGuid_;
    const std::shared_ptr<PICLServerAgent> agent_;
};
