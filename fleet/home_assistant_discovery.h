#pragma once

#include <string>
#include <vector>

#include "fleet/mqtt_topics.h"

// The printer as one device of a home-automation hub that follows Home Assistant's MQTT
// discovery convention: a small fixed set of entities, each a retained config under
//   DISCOVERY_PREFIX/COMPONENT/NODE/OBJECT/config
// that names the printer's own topics as its state, attributes and commands:
//   binary_sensor printer_link     connectivity, from PREFIX/ID/printer
//   binary_sensor problem          on while a fault is raised (PREFIX/ID/summary)
//   sensor        raised_faults    their count, with the faults as attributes
//   binary_sensor maintenance_due  on while a reminder is due, with them as attributes
//   event         alarm            each transition of an alarm occurrence (PREFIX/ID/events)
//   button        answer_ok        "OK" to the newest raised error (PREFIX/ID/answer)
//   button        check_again      "Reactivate" to the newest raised fault
// Every entity is available while PREFIX/ID/status says "online". The entity set stays the
// same whatever the printer does: a plant of hundreds of printers keeps the hub small.
class HomeAssistantDiscovery {
  public:
    struct Message {
        std::string topic;
        std::string payload;
    };

    // printerId and prefix as the bridge's topics use them; version is the host's.
    HomeAssistantDiscovery(const std::string& discoveryPrefix, const std::string& prefix,
                           const std::string& printerId, const std::string& version);

    // Where the hub announces itself ("online" when it starts, "offline" as its will).
    std::string HubStatus() const { return discoveryPrefix_ + "/status"; }
    // The device's and the entities' ids start with it: "vorel_" and the printer id with every
    // byte but [A-Za-z0-9_-] made "_", then eight hex digits of a hash of PREFIX/ID, so that
    // printers of the same id under other prefixes, or ids alike but for such bytes, stay
    // apart; stable across runs.
    const std::string& NodeId() const { return nodeId_; }
    // One config per entity, in the order above.
    std::vector<Message> Configs() const;
    // Their topics alone: an empty retained payload on each removes the device from the hub.
    std::vector<std::string> ConfigTopics() const;

  private:
    std::string discoveryPrefix_;
    std::string printerId_;
    std::string version_;
    MqttTopics topics_;
    std::string nodeId_;
};

// The event types of the alarm entity: what "event_type" of a PREFIX/ID/events message says.
extern const std::vector<std::string> kAlarmEventTypes;
