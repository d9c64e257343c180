#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "errors/state_vocabulary.h"
#include "host/publishing_property_manager.h"
#include "picl/picl_server_agent.h"
#include "properties/property_table.h"
#include "properties/string_property.h"

// An agent that is never connected: it only remembers the set requests it was given.
class RecordingAgent : public PICLServerAgent {
  public:
    struct SetCall {
        std::string component;
        std::string groupGuid;
        std::string propertyGuid;
        std::string escapedValue;
    };

    bool SetProperty(const std::string& component, const std::string& groupGuid,
                     const std::string& propertyGuid, const std::string& escapedValue) override {
        std::lock_guard<std::mutex> guard(callsLock_);
        calls_.push_back({component, groupGuid, propertyGuid, escapedValue});
        return true;
    }

    std::vector<SetCall> Calls() {
        std::lock_guard<std::mutex> guard(callsLock_);
        return calls_;
    }

  private:
    std::mutex callsLock_;
    std::vector<SetCall> calls_;
};

// A manager, a recording agent and helpers to play the printer and the host.
class DetectorFixture : public ::testing::Test {
  protected:
    std::shared_ptr<PublishingPropertyManager> manager =
        std::make_shared<PublishingPropertyManager>();
    std::shared_ptr<PropertyTable> table = manager;
    std::shared_ptr<RecordingAgent> recorder = std::make_shared<RecordingAgent>();
    std::shared_ptr<PICLServerAgent> agent = recorder;

    // Puts a property into the agent's table of the component, as if the component had sent
    // it. P is BoolProperty, UInt32Property, UInt64Property or StringProperty.
    template <class P, class V>
    std::shared_ptr<P> AddComponentProperty(V value, const std::string& guid,
                                            const std::string& groupGuid,
                                            const std::string& name = "test property",
                                            const std::string& groupName = "test group",
                                            const std::string& component = kPrinterComponentGuid) {
        auto property = std::make_shared<P>(value, guid, name, groupGuid, groupName);
        std::lock_guard<VorelMutex> guard(agent->componentTablesLock);
        auto& componentTable = agent->componentTables[component];
        if (!componentTable) componentTable = std::make_unique<PropertyTable>();
        EXPECT_TRUE(componentTable->Add(property));
        return property;
    }

    // The published state property of an error, or empty.
    std::shared_ptr<StringProperty> State(const std::string& errorGuid) {
        return std::dynamic_pointer_cast<StringProperty>(
            table->Find(errorGuid, kGroupPrinterErrorGuid));
    }

    std::string StateValue(const std::string& errorGuid) {
        auto state = State(errorGuid);
        return state ? state->GetValue() : "<no state property>";
    }

    // The host writes into a state property.
    void HostWrites(const std::string& errorGuid, const std::string& text) {
        auto state = State(errorGuid);
        ASSERT_TRUE(state);
        state->FromString(text);
    }
};
