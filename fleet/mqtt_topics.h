#pragma once

#include <string>

#include "base/result.h"

// The topics of one printer on the broker:
//   PREFIX/ID/status                 "online" / "offline", retained
//   PREFIX/ID/printer                the host's link to its printer, retained
//   PREFIX/ID/errors/GUID            the error's record, retained
//   PREFIX/ID/errors/GUID/answer     answers from dashboards
//   PREFIX/ID/summary                what is raised now, retained
//   PREFIX/ID/answer                 an answer to the newest raised error that takes it
//   PREFIX/ID/results                whether each answer was taken, for senders without MQTT 5
//   PREFIX/ID/events                 every transition of the alarm journal, QoS 1, not retained
//   PREFIX/ID/history/request        requests for the newest occurrences of the journal
//   PREFIX/ID/history/results        their replies, for senders without MQTT 5
class MqttTopics {
  public:
    MqttTopics(const std::string& prefix, const std::string& printerId)
        : base_(prefix + "/" + printerId) {}

    std::string Status() const { return base_ + "/status"; }
    std::string Printer() const { return base_ + "/printer"; }
    std::string Error(const std::string& guid) const { return base_ + "/errors/" + guid; }
    std::string Answer(const std::string& guid) const { return Error(guid) + "/answer"; }
    std::string Results() const { return base_ + "/results"; }
    std::string Summary() const { return base_ + "/summary"; }
    std::string PrinterAnswer() const { return base_ + "/answer"; }
    std::string Events() const { return base_ + "/events"; }
    std::string HistoryRequest() const { return base_ + "/history/request"; }
    std::string HistoryResults() const { return base_ + "/history/results"; }
    // What the host subscribes to: the answers of all its errors.
    std::string AnswerFilter() const { return base_ + "/errors/+/answer"; }
    // The GUID level of an answer topic of this printer; false for any other topic.
    bool ParseAnswer(const std::string& topic, std::string* guid) const;

  private:
    std::string base_;
};

// Done when text may stand in a topic as the printer id (one level) or as the prefix (one or
// more levels), otherwise why not: empty, an empty level, an MQTT wildcard "+" or "#", NUL,
// invalid UTF-8, a leading "$" (the broker's own topics), or longer than 200 bytes. what names
// the option in the problem ("--printer-id").
Status CheckTopicLevels(const std::string& what, const std::string& text, bool severalLevels);
