#include "fleet/home_assistant_discovery.h"

#include <cstdint>
#include <cstdio>

#include "errors/transition_kind.h"
#include "json/json_object_writer.h"

const std::vector<std::string> kAlarmEventTypes = [] {
    std::vector<std::string> types;
    for (TransitionKind kind : kTransitionKinds) types.push_back(TransitionKindName(kind));
    return types;
}();

namespace {

// One member of an entity's own, of the three kinds they have.
struct Member {
    enum class Kind { Text, Texts, Flag };
    std::string name;
    Kind kind;
    std::string text;
    std::vector<std::string> texts;
    bool flag;

    void Write(JsonObjectWriter& out) const {
        out.Key(name);
        switch (kind) {
            case Kind::Text:
                out.String(text);
                break;
            case Kind::Texts:
                out.Strings(texts);
                break;
            case Kind::Flag:
                out.Bool(flag);
                break;
        }
    }
};

Member Text(const std::string& name, const std::string& text) {
    return {name, Member::Kind::Text, text, {}, false};
}

Member Texts(const std::string& name, const std::vector<std::string>& texts) {
    return {name, Member::Kind::Texts, "", texts, false};
}

Member Flag(const std::string& name, bool flag) {
    return {name, Member::Kind::Flag, "", {}, flag};
}

// The JSON answer a button sends, so that the journal names the hub as who answered.
std::string HubAnswer(const std::string& word) {
    JsonObjectWriter payload;
    payload.BeginObject();
    payload.Key("answer").String(word);
    payload.Key("by").String("Home Assistant");
    return payload.EndObject().Text();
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
    std::vector<Member> own;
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
    const std::string summary = topics_.Summary();
    const std::string answer = topics_.PrinterAnswer();
    const std::vector<Entity> entities = {
        {"binary_sensor",
         "printer_link",
         "Printer link",
         {Text("state_topic", topics_.Printer()),
          Text("value_template", "{{ 'ON' if value == 'connected' else 'OFF' }}"),
          Text("device_class", "connectivity"), Text("entity_category", "diagnostic")}},
        {"binary_sensor",
         "problem",
         "Problem",
         {Text("state_topic", summary),
          Text("value_template", "{{ 'ON' if value_json.faults_raised > 0 else 'OFF' }}"),
          Text("device_class", "problem")}},
        {"sensor",
         "raised_faults",
         "Raised faults",
         {Text("state_topic", summary), Text("value_template", "{{ value_json.faults_raised }}"),
          Text("state_class", "measurement"), Text("icon", "mdi:alert-circle-outline"),
          Text("json_attributes_topic", summary),
          Text("json_attributes_template",
               "{{ {'faults': value_json.faults, 'newest': value_json.newest} | tojson }}")}},
        {"binary_sensor",
         "maintenance_due",
         "Maintenance due",
         {Text("state_topic", summary),
          Text("value_template", "{{ 'ON' if value_json.maintenance_due > 0 else 'OFF' }}"),
          Text("icon", "mdi:wrench-clock"), Text("json_attributes_topic", summary),
          Text("json_attributes_template",
               "{{ {'maintenance': value_json.maintenance} | tojson }}")}},
        {"event",
         "alarm",
         "Alarm",
         {Text("state_topic", topics_.Events()), Texts("event_types", kAlarmEventTypes),
          Text("icon", "mdi:bell-alert-outline")}},
        {"button",
         "answer_ok",
         "OK",
         {Text("command_topic", answer), Text("payload_press", HubAnswer("OK")),
          Flag("retain", false), Text("icon", "mdi:check")}},
        {"button",
         "check_again",
         "Check again",
         {Text("command_topic", answer), Text("payload_press", HubAnswer("Reactivate")),
          Flag("retain", false), Text("icon", "mdi:refresh")}},
    };
    std::vector<Message> configs;
    for (const Entity& entity : entities) {
        JsonObjectWriter out;
        out.BeginObject();
        out.Key("name").String(entity.name);
        out.Key("unique_id").String(nodeId_ + "_" + entity.object);
        for (const Member& member : entity.own) member.Write(out);
        out.Key("availability").BeginArray().BeginObject();
        out.Key("topic").String(topics_.Status());
        out.Key("payload_available").String("online");
        out.Key("payload_not_available").String("offline");
        out.EndObject().EndArray();
        out.Key("qos").Integer(1);
        out.Key("device").BeginObject();
        out.Key("identifiers").Strings({nodeId_});
        out.Key("name").String(printerId_);
        out.Key("model").String("Thermal label printer");
        out.Key("sw_version").String(version_);
        out.EndObject();
        out.Key("origin").BeginObject();
        out.Key("name").String("vorel-host");
        out.Key("sw_version").String(version_);
        out.EndObject();
        configs.push_back({discoveryPrefix_ + "/" + entity.component + "/" + nodeId_ + "/" +
                               entity.object + "/config",
                           out.EndObject().Text()});
    }
    return configs;
}

std::vector<std::string> HomeAssistantDiscovery::ConfigTopics() const {
    std::vector<std::string> topics;
    for (const Message& config : Configs()) topics.push_back(config.topic);
    return topics;
}
