#include "fleet/mqtt_protocol.h"

Result<MqttProtocol> ParseMqttProtocol(const std::string& what, const std::string& text) {
    if (text == "auto") return MqttProtocol::Auto;
    if (text == "5") return MqttProtocol::V5;
    if (text == "3.1.1") return MqttProtocol::V311;
    return Fail(what + " takes 5, 3.1.1 or auto, not \"" + text + "\"");
}

std::string MqttProtocolText(MqttProtocol protocol) {
    switch (protocol) {
        case MqttProtocol::V5:
            return "MQTT 5";
        case MqttProtocol::V311:
            return "MQTT 3.1.1";
        case MqttProtocol::Auto:
            break;
    }
    return "MQTT 5, then 3.1.1";
}
