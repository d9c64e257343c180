#pragma once

#include <memory>
#include <string>

#include "app/host_options.h"
#include "fleet/mqtt_credentials.h"

class ErrorWatch;
class MqttBridge;
class TimelinePrinter;

// The host's errors fed to the MQTT bridge: every state the watch shows goes to the broker,
// and an answer from the broker is written into the error's state property as the touch
// screen's button does. Stops the bridge (with its "offline") before the watch may go.
class MqttErrorFeed {
  public:
    MqttErrorFeed(const HostOptions& options, const MqttCredentials* credentials, ErrorWatch& watch,
                  TimelinePrinter& timeline);
    MqttErrorFeed(const MqttErrorFeed&) = delete;
    MqttErrorFeed& operator=(const MqttErrorFeed&) = delete;
    ~MqttErrorFeed();

    // False with *problem when the bridge could not be started.
    bool Start(std::string* problem);
    void Stop();

  private:
    ErrorWatch& watch_;
    std::unique_ptr<MqttBridge> bridge_;
    bool following_ = false;
};
