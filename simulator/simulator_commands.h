#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/result.h"
#include "simulator/line_output.h"
#include "simulator/printer_state.h"

// The simulator's commands, one a line, from a script file or typed while it runs:
//   set <property> <value>    (also: set <property> = <value>; quote either with "..." when
//                              it holds blanks: set "Error/Cutter Error" True)
//   show <property>   list   sleep <milliseconds>   drop-clients   quit
//   # comment, and blank lines
// A property is named as PrinterState::Resolve accepts. Values are checked against the
// property's kind when the line is read, so a script is wholly checked before it runs.
enum class CommandKind { Set, Show, List, Sleep, DropClients, Quit };

struct Command {
    CommandKind kind = CommandKind::List;
    size_t property = 0;        // Set, Show
    std::string value;          // Set: the canonical value
    uint32_t milliseconds = 0;  // Sleep
    int line = 0;               // where it was read, for messages
};

// The command of a line, nothing for a blank or comment line, or why the line is malformed.
Result<std::optional<Command>> ParseCommandLine(const std::string& line, const PrinterState& state);

// The largest script file read; a script is typed or generated commands, far below this.
const size_t kLargestScript = 1024 * 1024;

// Reads every line; any bad line fails the whole script. A failure's problem is the first bad
// line as "<sourceName>:<line>: ...", and *malformed (when given) gets every one, so that one
// run shows everything to fix.
Result<std::vector<Command>> ParseScript(const std::string& text, const std::string& sourceName,
                                         const PrinterState& state,
                                         std::vector<std::string>* malformed = nullptr);

// What commands ask of the running simulator.
class SimulatorControl {
  public:
    virtual ~SimulatorControl() = default;
    virtual void DropClients() = 0;
    virtual void Quit() = 0;
    // Waits; false when a quit cut the wait short.
    virtual bool Sleep(uint32_t milliseconds) = 0;
};

class CommandExecutor {
  public:
    CommandExecutor(PrinterState& state, LineOutput& output, SimulatorControl& control)
        : state_(state), output_(output), log_(output.AsLog()), control_(control) {}

    // False once the simulator is to stop (quit, or a sleep cut short by it).
    bool Execute(const Command& command);

  private:
    std::string Describe(size_t index, const std::string& value) const;

    PrinterState& state_;
    LineOutput& output_;
    const Log log_;
    SimulatorControl& control_;
};
