// Any text as a scenario. A refused one lists each bad line as "<source>:<line>: <problem>" on
// one line, the first of them as its problem; an accepted one has steps in line order with
// times within the allowed range.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "scenario/scenario.h"
#include "scenario/scenario_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> errors;
    const Result<Scenario> read = ReadScenario(text, "fuzz.scenario", &errors);
    if (!read) {
        if (errors.empty() || read.Problem() != errors.front()) __builtin_trap();
        for (const std::string& error : errors) {
            if (error.rfind("fuzz.scenario:", 0) != 0 || error.find('\n') != std::string::npos) {
                __builtin_trap();
            }
        }
        return 0;
    }
    if (!errors.empty()) __builtin_trap();
    const Scenario& scenario = read.Value();
    const int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
    int previous = 0;
    for (const ScenarioStep& step : scenario.steps) {
        if (step.line <= previous || step.line > lines) __builtin_trap();
        previous = step.line;
        if (step.milliseconds > kMaxStepMilliseconds || step.within > kMaxStepMilliseconds ||
            step.holdFor > kMaxStepMilliseconds) {
            __builtin_trap();
        }
        if (step.text.find('\n') != std::string::npos) __builtin_trap();
    }
    return 0;
}
