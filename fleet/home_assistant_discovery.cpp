#include "fleet/home_assistant_discovery.h"

#include <cstdint>
#include <cstdio>
#include <utility>

#include "json/json_string_literal.h"

const std::vector<std::string> kAlarmEventTypes = {
    "raised",  "parameters_changed",       "answered", "reevaluation_asked", "reevaluated",
    "cleared", "acknowledgement_restored",
};

namespace {

// A JSON object from members whose values are JSON text already, in the given order.
using Members = std::vector<std::pair<std::string, std::string>>;

std::string Object(const Members& members) {
    std::string text = "{";
    for (const auto& [name, value] : members) {
        text += (text.size() == 1 ? "" : ", ") + JsonStringLiteral(name) + ": " + value;
    }
    return text + "}";
}

std::string Text(const std::string& text) {
    return JsonStringLiteral(text);
}

// 32-bit FNV-1a: short, and the same on every machine and run.
uint32_t Fnv1a(const std::string& text) {
    uint32_t hash = 2166136261u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    return hash;
}

bool AllowedInId(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// What one entity adds to the members every config has.
struct Entity {
    const char* component;
    const char* object;
    const char* name;
    Members own;
};

}  // namespace

HomeAssistantDiscovery::HomeAssistantDiscovery(const std::string& discoveryPrefix,
                                               const std::string& prefix,
                                               const std::string& printerId,
                                               const std::string& version)
    : discoveryPrefix_(discoveryPrefix),
      printerId_(printerId),
      version_(version),
      topics_(prefix, printerId) {
    std::string id;
    for (const char c : printerId) id += AllowedInId(c) ? c : '_';
    char hash[9];
    std::snprintf(hash, sizeof hash, "%08x", Fnv1a(prefix + "/" + printerId));
    nodeId_ = "vorel_" + id + "_" + hash;
}

std::vector<HomeAssistantDiscovery::Message> HomeAssistantDiscovery::Configs() const {
    const std::string summary = Text(topics_.Summary());
    const std::string answer = Text(topics_.PrinterAnswer());
    const std::vector<Entity> entities = {
        {"binary_sensor",
         "printer_link",
         "Printer link",
         {{"state_topic", Text(topics_.Printer())},
          {"value_template", Text("{{ 'ON' if value == 'connected' else 'OFF' }}")},
          {"device_class", Text("connectivity")},
          {"entity_category", Text("diagnostic")}}},
        {"binary_sensor",
         "problem",
         "Problem",
         {{"state_topic", summary},
          {"value_template", Text("{{ 'ON' if value_json.faults_raised > 0 else 'OFF' }}")},
          {"device_class", Text("problem")}}},
        {"sensor",
         "raised_faults",
         "Raised faults",
         {{"state_topic", summary},
          {"value_template", Text("{{ value_json.faults_raised }}")},
          {"state_class", Text("measurement")},
          {"icon", Text("mdi:alert-circle-outline")},
          {"json_attributes_topic", summary},
          {"json_attributes_template",
           Text("{{ {'faults': value_json.faults, 'newest': value_json.newest} | tojson }}")}}},
        {"binary_sensor",
         "maintenance_due",
         "Maintenance due",
         {{"state_topic", summary},
          {"value_template", Text("{{ 'ON' if value_json.maintenance_due > 0 else 'OFF' }}")},
          {"icon", Text("mdi:wrench-clock")},
          {"json_attributes_topic", summary},
          {"json_attributes_template",
           Text("{{ {'maintenance': value_json.maintenance} | tojson }}")}}},
        {"event",
         "alarm",
         "Alarm",
         {{"state_topic", Text(topics_.Events())},
          {"event_types", JsonStringArray(kAlarmEventTypes)},
          {"icon", Text("mdi:bell-alert-outline")}}},
        // The JSON answer, so that the journal names the hub as who answered.
        {"button",
         "answer_ok",
         "OK",
         {{"command_topic", answer},
          {"payload_press", Text("{\"answer\": \"OK\", \"by\": \"Home Assistant\"}")},
          {"retain", "false"},
          {"icon", Text("mdi:check")}}},
        {"button",
         "check_again",
         "Check again",
         {{"command_topic", answer},
          {"payload_press", Text("{\"answer\": \"Reactivate\", \"by\": \"Home Assistant\"}")},
          {"retain", "false"},
          {"icon", Text("mdi:refresh")}}},
    };
    const std::string availability = "[" +
                                     Object({{"topic", Text(topics_.Status())},
                                             {"payload_available", Text("online")},
                                             {"payload_not_available", Text("offline")}}) +
                                     "]";
    const std::string device = Object({{"identifiers", JsonStringArray({nodeId_})},
                                       {"name", Text(printerId_)},
                                       {"model", Text("Thermal label printer")},
                                       {"sw_version", Text(version_)}});
    const std::string origin =
        Object({{"name", Text("vorel-host")}, {"sw_version", Text(version_)}});
    std::vector<Message> configs;
    for (const Entity& entity : entities) {
        Members members = {{"name", Text(entity.name)},
                           {"unique_id", Text(nodeId_ + "_" + entity.object)}};
        members.insert(members.end(), entity.own.begin(), entity.own.end());
        members.insert(
            members.end(),
            {{"availability", availability}, {"qos", "1"}, {"device", device}, {"origin", origin}});
        configs.push_back({discoveryPrefix_ + "/" + entity.component + "/" + nodeId_ + "/" +
                               entity.object + "/config",
                           Object(members)});
    }
    return configs;
}

std::vector<std::string> HomeAssistantDiscovery::ConfigTopics() const {
    std::vector<std::string> topics;
    for (const Message& config : Configs()) topics.push_back(config.topic);
    return topics;
}
