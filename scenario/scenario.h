#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One step of a scenario as read from its line; names are resolved later, against the live
// property tables, because only the running printer and plugin know them.
enum class StepKind {
    SetPrinter,      // set [printer] NAME [=] VALUE
    SetApp,          // set app NAME [=] VALUE
    Answer,          // answer ERROR WORD
    Write,           // write ERROR VALUE
    Wait,            // wait MS
    Timeout,         // timeout MS
    ExpectError,     // expect error ERROR [=] STATE [within MS] [for MS]
    ExpectPrinter,   // expect printer NAME [=] VALUE [within MS] [for MS]
    ExpectApp,       // expect app NAME [=] VALUE [within MS] [for MS]
    ExpectRequest,   // expect request NAME [=] VALUE [within MS]
    RestartPrinter,  // restart printer [with model FILE]
};

struct ScenarioStep {
    StepKind kind = StepKind::Wait;
    int line = 0;               // 1-based line in its source
    std::string text;           // the line as written, without its comment, for messages
    std::string target;         // property or error name
    std::string value;          // value, state, answer word or written text
    uint32_t milliseconds = 0;  // Wait, Timeout
    bool hasWithin = false;     // expectations: own time-out instead of the current default
    uint32_t within = 0;
    uint32_t holdFor = 0;  // expectations: how long the state must keep holding once seen
    std::string model;     // RestartPrinter: the model the printer comes back with (empty: same)
};

struct Scenario {
    std::string source;  // file name used in messages
    std::vector<ScenarioStep> steps;
};

bool IsExpectation(StepKind kind);
