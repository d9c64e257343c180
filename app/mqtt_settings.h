#pragma once

#include "fleet/mqtt_bridge.h"
#include "fleet/mqtt_credentials.h"
#include "session/host_options.h"

// The broker, the printer's topics and the hub's discovery prefix as the options give them;
// credentials null when none were given.
MqttBridge::Settings MqttSettingsOf(const HostOptions& options, const MqttCredentials* credentials);
