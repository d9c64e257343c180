#pragma once

#include <string>

// Where an answer to an error came from, for the alarm journal: the screen's button, a
// dashboard on the broker, or a scenario step, and who sent it where the source knows.
struct AnswerOrigin {
    std::string source;   // "panel", "mqtt" or "scenario"
    std::string by;       // who answered; empty where unknown
    std::string comment;  // empty where none was given
    std::string id;       // the sender's own id of the answer; empty where none was given
};
