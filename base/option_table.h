#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/result.h"

// A program's options said once, as a table from which its command line is read, its modes
// are checked and its --help is written. One table may serve several programs that share
// options (each row says which of them take it); a program refuses the rows of the others in
// one line, whatever their value.
//
// Reading: "--name VALUE" and "--name=VALUE"; "-h" is "--help". An unknown option (with the
// nearest known names), an option given twice, a missing or empty value, a value given to a
// flag and an argument that is no option are problems. An option never takes the next option
// as its value ("--socket --scenario F": "--socket needs a value"): a value that starts with
// "--" is given as --name=VALUE; so is an option that its row's take
// refuses. Then, unless --help or --version was given: the first refused option, then the
// modes, then what each given option needs or excludes, in the order the options were given.
//
// Modes: a row that selects a mode (watching, listing, ...) says so with a bit and a sentence
// ("runs until stopped"); the given one first in the table's precedence sets the mode, and
// every other given option must be one that applies in it ("--watch runs until stopped; it
// takes no --scenario"; two options of the same sentence: "give either A or B, not both").
// Without a mode option the program runs in its default mode, and an option that applies only
// in another one says so through a need ("--csv applies to --history").

// What a row's value is like.
enum class OptionValue {
    None,      // a flag
    Required,  // --name VALUE or --name=VALUE, not empty
    Optional,  // --name [VALUE]: the next argument unless it is an option; else valueIfLeftOut
};

// A condition on the other options given: one of anyOf must be given (a need) or none of them
// may be (an exclusion); problem is the whole line otherwise.
struct OptionRule {
    std::vector<std::string> anyOf;
    std::string problem;
};

constexpr unsigned kEveryProgram = ~0u;
constexpr unsigned kEveryMode = ~0u;

struct OptionRow {
    std::string name;  // "--tcp"
    OptionValue value = OptionValue::None;
    std::string valueName;              // "HOST:PORT", for --help
    std::string valueIfLeftOut;         // OptionValue::Optional only
    std::string help;                   // lines for --help, joined by '\n'
    unsigned programs = kEveryProgram;  // bits of the programs that take it
    std::string refusal;  // the rest of the line that refuses it elsewhere: "is an option of ..."
    unsigned selectsMode = 0;     // the mode bit this option sets, or 0
    std::string modeSentence;     // what the program does in that mode: "runs until stopped"
    unsigned modes = kEveryMode;  // the modes it applies in
    std::vector<OptionRule> needs;
    std::vector<OptionRule> excludes;
    // Reads the value ("" for a flag). Called while reading, in the order given; not called
    // for refused rows.
    std::function<Status(const std::string& value)> take;
};

struct OptionTable {
    std::string program;                  // for "usage: PROGRAM [options]"
    unsigned programBit = kEveryProgram;  // which of the rows' programs this one is
    unsigned defaultMode = 0;
    // When several mode options are given, the first of these modes wins and the other options
    // are checked against it.
    std::vector<unsigned> modePrecedence;
    // After "unexpected argument \"x\"": " (a scenario is given with --scenario FILE)".
    std::string argumentHint;
    std::vector<OptionRow> rows;
};

// Takes for the plain rows: a text kept as given, a flag set.
std::function<Status(const std::string& value)> TakeText(std::string* field);
std::function<Status(const std::string& value)> TakeFlag(bool* field);
// The --version and --help rows every table ends with; ReadCommandLine knows them by name.
std::vector<OptionRow> VersionAndHelpRows();

enum class CommandLineRequest { Run, Help, Version };

struct CommandLine {
    CommandLineRequest request = CommandLineRequest::Run;
    std::set<std::string> given;  // the options given, by name
    unsigned mode = 0;
};

// Reads arguments (without the program's name) by table. The problem is one line; the program
// adds where to find help.
Result<CommandLine> ReadCommandLine(const OptionTable& table,
                                    const std::vector<std::string>& arguments);

// The option lines of --help for the table's program: each row it takes, in table order, its
// name and value at two spaces and its help beside them from column 26 on.
std::string OptionHelp(const OptionTable& table);
