#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "scenario/scenario.h"

// Reads the scenario format (docs/scenarios.md): one step per line, blanks between words,
// double quotes around a word that holds blanks (\" and \\ inside), "#" starting a comment
// outside quotes. Only unquoted words are keywords, so a quoted name never is one. Every check
// that needs no live printer is made here, so a scenario that reads cleanly fails later only
// on names and values the printer or the plugin does not know.

// Longest wait, time-out or hold a step may ask for, in milliseconds (one hour).
constexpr uint32_t kMaxStepMilliseconds = 3600000;

// Larger files are surely not scenarios; refusing them keeps a wrong path from eating memory.
constexpr size_t kMaxScenarioBytes = 1024 * 1024;

// The step of a line, nothing for a blank or comment line, or why the line is malformed.
Result<std::optional<ScenarioStep>> ReadScenarioLine(const std::string& line, int lineNumber);

// Reads every line. A model that a step names by a relative path is taken from the folder of
// sourceName. Fails when any line is malformed: the problem is the first of them as
// "<sourceName>:<line>: <problem>", and *malformed (when given) gets every one, so that one run
// shows everything to fix.
Result<Scenario> ReadScenario(const std::string& text, const std::string& sourceName,
                              std::vector<std::string>* malformed = nullptr);
// The same for a file, which must be a regular one of at most kMaxScenarioBytes; otherwise the
// one line says why ("PATH: not a regular file", "PATH: No such file or directory") and
// *malformed stays empty.
Result<Scenario> LoadScenario(const std::string& path,
                              std::vector<std::string>* malformed = nullptr);
