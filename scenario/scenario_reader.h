#pragma once

#include <cstddef>
#include <string>
#include <vector>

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

enum class LineOutcome { Step, Nothing, Bad };

// Nothing for a blank or comment line; Bad with *problem for a malformed one.
LineOutcome ReadScenarioLine(const std::string& line, int lineNumber, ScenarioStep* step,
                             std::string* problem);

// Reads every line; false when any is malformed, with one "<sourceName>:<line>: <problem>"
// entry per malformed line in *errors. *scenario is filled only on success. A model that a
// step names by a relative path is taken from the folder of sourceName.
bool ReadScenario(const std::string& text, const std::string& sourceName, Scenario* scenario,
                  std::vector<std::string>* errors);
// The same for a file, which must be a regular one of at most kMaxScenarioBytes; otherwise one
// line says why ("PATH: not a regular file", "PATH: No such file or directory"): in *unreadable
// when given, so that a caller can tell it from malformed lines, else as the one entry of
// *errors.
bool LoadScenario(const std::string& path, Scenario* scenario, std::vector<std::string>* errors,
                  std::string* unreadable = nullptr);
