#include "app/mqtt_settings.h"

MqttBridge::Settings MqttSettingsOf(const HostOptions& options,
                                    const MqttCredentials* credentials) {
    MqttBridge::Settings settings;
    settings.brokers = options.mqttBrokers;
    settings.protocol = options.mqttProtocol;
    settings.printerId = options.printerId;
    settings.prefix = options.mqttPrefix;
    settings.hasCredentials = credentials != nullptr;
    if (credentials != nullptr) settings.credentials = *credentials;
    settings.caFile = options.mqttCaFile;
    settings.certFile = options.mqttCertFile;
    settings.keyFile = options.mqttKeyFile;
    settings.discoveryPrefix = options.discoveryPrefix;
    return settings;
}
