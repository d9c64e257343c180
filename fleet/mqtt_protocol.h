#pragma once

#include <string>

#include "base/result.h"

// The MQTT protocol version the host speaks to its broker. Auto tries MQTT 5 first and goes to
// 3.1.1 when the broker refuses the version; docs/fleet.md lists what each version keeps.
enum class MqttProtocol { Auto, V5, V311 };

// "5", "3.1.1" or "auto"; anything else fails with a line that names the choices.
Result<MqttProtocol> ParseMqttProtocol(const std::string& what, const std::string& text);

// "MQTT 5" or "MQTT 3.1.1", as log lines name the version tried; "MQTT 5, then 3.1.1" for Auto.
std::string MqttProtocolText(MqttProtocol protocol);
