// The hub's device configs against the keys Home Assistant's MQTT discovery documents for each
// component: a key the hub does not know is silently ignored there (a typo costs an entity its
// state), and a missing required key drops the entity with only a line in the hub's log.
#include "fleet/home_assistant_discovery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "fleet/answer_payload.h"
#include "fleet/printer_summary.h"
#include "json/json_parser.h"
#include "json/json_writer.h"

namespace {

using Keys = std::set<std::string>;

// Documented for every MQTT entity.
const Keys kCommonKeys = {
    "availability",
    "availability_mode",
    "availability_template",
    "availability_topic",
    "default_entity_id",
    "device",
    "enabled_by_default",
    "encoding",
    "entity_category",
    "entity_picture",
    "icon",
    "json_attributes_template",
    "json_attributes_topic",
    "name",
    "object_id",
    "origin",
    "platform",
    "qos",
    "unique_id",
};

struct Component {
    Keys documented;  // besides kCommonKeys
    Keys required;
    Keys deviceClasses;
};

const std::map<std::string, Component> kComponents = {
    {"binary_sensor",
     {{"device_class", "expire_after", "force_update", "off_delay", "payload_off", "payload_on",
       "state_topic", "value_template"},
      {"state_topic"},
      {"connectivity", "problem"}}},
    {"sensor",
     {{"device_class", "expire_after", "force_update", "last_reset_value_template", "options",
       "suggested_display_precision", "state_class", "state_topic", "unit_of_measurement",
       "value_template"},
      {"state_topic"},
      {}}},
    {"event",
     {{"device_class", "event_types", "state_topic", "value_template"},
      {"state_topic", "event_types"},
      {}}},
    {"button",
     {{"command_template", "command_topic", "device_class", "payload_press", "retain"},
      {"command_topic"},
      {}}},
};

// Ours on every entity: named, identified, tied to the device and to the host's presence.
const Keys kAlwaysKeys = {"name", "unique_id", "availability", "device", "origin", "qos"};
const Keys kDeviceKeys = {"configuration_url", "connections",    "hw_version", "identifiers",
                          "manufacturer",      "model",          "model_id",   "name",
                          "serial_number",     "suggested_area", "sw_version", "via_device"};
const Keys kOriginKeys = {"name", "sw_version", "support_url"};

JSONValue Parse(const std::string& text) {
    std::lock_guard<VorelMutex> hold(JSONLock);
    Result<JSONValue> parsed = ParseJSONTextQuietly(text.c_str());
    EXPECT_TRUE(parsed.Ok()) << parsed.Problem() << "\n" << text;
    return parsed ? std::move(parsed).Value() : JSONValue();
}

// The member, or null.
const JSONValue* Member(const JSONObject& object, const std::string& name) {
    const JSONValue* member = nullptr;
    return object.Find(name, &member) ? member : nullptr;
}

std::string Text(const JSONObject& object, const std::string& name) {
    const JSONValue* member = nullptr;
    if (!object.Find(name, &member) || member->kind != JSONKind::String) return "(none)";
    return member->string.str();
}

Keys Names(const JSONObject& object) {
    Keys names;
    for (const auto& member : object) names.insert(member.first);
    return names;
}

std::string Written(const JSONValue& value) {
    std::ostringstream out;
    WriteJSON(out, value);
    return out.str();
}

TEST(HomeAssistantDiscoveryTest, EveryConfigHoldsTheDocumentedKeysOfItsComponent) {
    const HomeAssistantDiscovery discovery("homeassistant", "plant/printers", "line-4", "1.2.3");
    const std::vector<HomeAssistantDiscovery::Message> configs = discovery.Configs();
    const std::regex topicForm("homeassistant/([a-z_]+)/([A-Za-z0-9_-]+)/([A-Za-z0-9_-]+)/config");
    // The summary's members, which the templates read as value_json.NAME.
    const JSONValue summary = Parse(PrinterSummaryJson({}));
    const std::regex summaryMember("value_json\\.([a-z_]+)");
    const Keys ownTopics = {"plant/printers/line-4/printer", "plant/printers/line-4/summary",
                            "plant/printers/line-4/events", "plant/printers/line-4/answer"};
    std::set<std::string> uniqueIds;
    std::set<std::string> devices;
    std::vector<std::string> entities;
    for (const HomeAssistantDiscovery::Message& config : configs) {
        SCOPED_TRACE(config.topic);
        std::smatch parts;
        ASSERT_TRUE(std::regex_match(config.topic, parts, topicForm));
        const std::string component = parts[1];
        EXPECT_EQ(parts[2], discovery.NodeId());
        entities.push_back(component + "/" + parts[3].str());
        ASSERT_EQ(kComponents.count(component), 1u);
        const Component& expected = kComponents.at(component);

        const JSONValue root = Parse(config.payload);
        ASSERT_EQ(root.kind, JSONKind::Object);
        const JSONObject& object = root.object;
        for (const std::string& key : Names(object)) {
            EXPECT_TRUE(kCommonKeys.count(key) + expected.documented.count(key) > 0) << key;
        }
        for (const Keys* needed : {&expected.required, &kAlwaysKeys}) {
            for (const std::string& key : *needed)
                EXPECT_TRUE(Member(object, key) != nullptr) << key;
        }
        EXPECT_TRUE(uniqueIds.insert(Text(object, "unique_id")).second);
        EXPECT_EQ(Text(object, "unique_id").rfind(discovery.NodeId() + "_", 0), 0u);
        if (Member(object, "device_class") != nullptr) {
            EXPECT_EQ(expected.deviceClasses.count(Text(object, "device_class")), 1u);
        }
        if (Member(object, "entity_category") != nullptr) {
            EXPECT_TRUE(Text(object, "entity_category") == "diagnostic" ||
                        Text(object, "entity_category") == "config");
        }
        for (const char* topic : {"state_topic", "json_attributes_topic", "command_topic"}) {
            if (Member(object, topic) != nullptr) {
                EXPECT_EQ(ownTopics.count(Text(object, topic)), 1u);
            }
        }
        for (const char* name : {"value_template", "json_attributes_template"}) {
            const std::string text = Text(object, name);
            for (auto it = std::sregex_iterator(text.begin(), text.end(), summaryMember);
                 it != std::sregex_iterator(); ++it) {
                EXPECT_NE(Member(summary.object, (*it)[1].str()), nullptr) << text;
            }
        }

        // Available while the host says online.
        const JSONValue* availability = Member(object, "availability");
        ASSERT_NE(availability, nullptr);
        ASSERT_EQ(availability->kind, JSONKind::Array);
        ASSERT_EQ(availability->array.size(), 1u);
        const JSONObject& source = availability->array[0].object;
        EXPECT_EQ(Text(source, "topic"), "plant/printers/line-4/status");
        EXPECT_EQ(Text(source, "payload_available"), "online");
        EXPECT_EQ(Text(source, "payload_not_available"), "offline");

        // One device, the same in every config.
        const JSONValue* device = Member(object, "device");
        ASSERT_NE(device, nullptr);
        for (const std::string& key : Names(device->object)) EXPECT_EQ(kDeviceKeys.count(key), 1u);
        EXPECT_EQ(Text(device->object, "name"), "line-4");
        EXPECT_EQ(Text(device->object, "sw_version"), "1.2.3");
        EXPECT_EQ(Written(*Member(device->object, "identifiers")),
                  "[\"" + discovery.NodeId() + "\"]");
        devices.insert(Written(*device));
        for (const std::string& key : Names(Member(object, "origin")->object)) {
            EXPECT_EQ(kOriginKeys.count(key), 1u);
        }
        EXPECT_EQ(Text(Member(object, "origin")->object, "name"), "vorel-host");

        if (component == "event") {
            std::vector<std::string> types;
            for (const JSONValue& type : Member(object, "event_types")->array) {
                types.push_back(type.string.str());
            }
            EXPECT_EQ(types, kAlarmEventTypes);
            // Every step an occurrence can take, those of restarts and replaced journals too.
            for (const char* type :
                 {"raised", "cleared", "cleared_while_down", "journal_replaced"}) {
                EXPECT_EQ(std::count(types.begin(), types.end(), type), 1) << type;
            }
        }
        if (component == "button") {
            // The press is an answer the printer-level topic takes as it stands.
            const Result<AnswerPayload> answer = ParseAnswerPayload(Text(object, "payload_press"));
            ASSERT_TRUE(answer) << answer.Problem();
            EXPECT_TRUE(answer->word == "OK" || answer->word == "Reactivate") << answer->word;
            EXPECT_EQ(Written(*Member(object, "retain")), "false");
        }
    }
    EXPECT_EQ(devices.size(), 1u);
    // A small fixed set, whatever the printer does.
    EXPECT_EQ(entities,
              (std::vector<std::string>{"binary_sensor/printer_link", "binary_sensor/problem",
                                        "sensor/raised_faults", "binary_sensor/maintenance_due",
                                        "event/alarm", "button/answer_ok", "button/check_again"}));
    EXPECT_EQ(discovery.HubStatus(), "homeassistant/status");
    std::vector<std::string> topics;
    for (const auto& config : configs) topics.push_back(config.topic);
    EXPECT_EQ(discovery.ConfigTopics(), topics);
}

// The ids tie the hub's entities to a printer across restarts: the same for the same printer,
// apart for printers whose ids differ only in bytes a node id cannot hold, or that stand under
// another prefix.
TEST(HomeAssistantDiscoveryTest, NodeIdsAreStableAndApart) {
    const auto node = [](const std::string& prefix, const std::string& id) {
        return HomeAssistantDiscovery("homeassistant", prefix, id, "").NodeId();
    };
    EXPECT_EQ(node("printers", "line-4"), "vorel_line-4_05ed3812");
    EXPECT_EQ(node("printers", "line-4"), node("printers", "line-4"));
    const std::vector<std::string> apart = {
        node("printers", "line-4"), node("site-b/printers", "line-4"),
        node("printers", "line.4"), node("printers", "line_4"),
        node("printers", "line 4"), node("printers", "dr\xc3\xbc"),
    };
    EXPECT_EQ(std::set<std::string>(apart.begin(), apart.end()).size(), apart.size());
    for (const std::string& id : apart) {
        EXPECT_TRUE(std::regex_match(id, std::regex("[A-Za-z0-9_-]+"))) << id;
    }
    // Another discovery prefix moves the configs, not the ids.
    const HomeAssistantDiscovery other("hass/discovery", "printers", "line-4", "");
    EXPECT_EQ(other.NodeId(), node("printers", "line-4"));
    EXPECT_EQ(other.ConfigTopics().front(),
              "hass/discovery/binary_sensor/vorel_line-4_05ed3812/printer_link/config");
    EXPECT_EQ(other.HubStatus(), "hass/discovery/status");
}

}  // namespace
