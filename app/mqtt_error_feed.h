#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "fleet/mqtt_credentials.h"
#include "session/host_options.h"
#include "session/host_session.h"

class AlarmJournal;
class ErrorWatch;
class EventRelay;
class MqttBridge;
class TimelinePrinter;

// The host on the MQTT broker. Started before the session waits for its printer, so that the
// broker hears that the host is up and how its link to the printer stands; once the plugin is
// up, every state the watch shows goes to the broker, and an answer from the broker is written
// into the error's state property as the touch screen's button does. Stops the bridge (with
// its "offline") before the watch may go.
class MqttErrorFeed {
  public:
    MqttErrorFeed(const HostOptions& options, const MqttCredentials* credentials,
                  TimelinePrinter& timeline);
    MqttErrorFeed(const MqttErrorFeed&) = delete;
    MqttErrorFeed& operator=(const MqttErrorFeed&) = delete;
    ~MqttErrorFeed();

    // False with *problem when the bridge could not be started.
    bool Start(std::string* problem);
    // From any thread.
    void PrinterLinkChanged(HostSession::PrinterLink link);
    // The errors of the running plugin, once, and with a journal its events; watch and
    // journal must outlive Stop. False with *problem when the journal cannot be read.
    bool Attach(ErrorWatch& watch, AlarmJournal* journal, std::string* problem);
    void Stop();

  private:
    ErrorWatch* watch_ = nullptr;
    std::optional<uint64_t> following_;  // the watch's id of this follower
    std::unique_ptr<MqttBridge> bridge_;
    std::unique_ptr<EventRelay> events_;
    std::string printerId_;
    TimelinePrinter& timeline_;
};
