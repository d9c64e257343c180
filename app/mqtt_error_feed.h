#pragma once

#include <memory>
#include <string>

#include "base/result.h"
#include "fleet/mqtt_credentials.h"
#include "session/host_options.h"
#include "session/session_observer.h"

class EventRelay;
class HostSession;
class MqttBridge;
class TimelinePrinter;

// The host on the MQTT broker, as an observer of the session. Started before the session waits
// for its printer, so that the broker hears that the host is up and how its link to the
// printer stands; once the plugin is up, every change goes to the broker from the session's
// snapshot, and with a journal its events too, and its newest occurrences to those who ask. An
// answer from the broker passes the same check as the touch screen's and is written on the
// session's answer thread, never on the MQTT client's network thread. Stops the bridge (with its
// "offline") before the session goes.
class MqttErrorFeed : public SessionObserver {
  public:
    MqttErrorFeed(const HostOptions& options, const MqttCredentials* credentials,
                  HostSession& session);
    MqttErrorFeed(const MqttErrorFeed&) = delete;
    MqttErrorFeed& operator=(const MqttErrorFeed&) = delete;
    ~MqttErrorFeed() override;

    // Fails when the bridge could not be started.
    Status Start();
    void Stop();

    void LinkChanged(const ConnectionEvent& event, const RaisedErrors& now) override;
    void ErrorsKnown(const RaisedErrors& now) override;
    void StateChanged(const ErrorNews& news, const RaisedErrors& now) override;
    void AnswerTaken(const AnswerNews& answer, const RaisedErrors& now) override;

  private:
    HostSession& session_;
    TimelinePrinter& timeline_;
    const std::string printerId_;
    std::unique_ptr<MqttBridge> bridge_;
    std::unique_ptr<EventRelay> events_;  // news thread, then Stop
};
