/*
 * Turns command text from stdin or a script file into Command values, and runs them. Each line is
 * tokenized, its first word chooses the command, and property names and values are resolved and
 * checked against a PrinterState while parsing. A Command therefore carries a property number and
 * a canonical value. ParseScript parses every line before reporting, so all bad lines are found in
 * one pass. CommandExecutor::Execute applies commands to the state, writes results through the
 * output and the log, and hands sleep, drop-clients and quit to the SimulatorControl. A false
 * result tells the caller to stop.
 */
#include "simulator/simulator_commands.h"

#include <sstream>
#include <vector>

#include "base/nearest_names.h"

namespace {

// One hour in milliseconds.
const uint32_t kLongestSleep = 3600000;

struct Token {
    std::string text;
    bool quoted = false;
};

// Treating \r as blank means CRLF line endings leave no trailing \r on the last token.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Splits at blanks; "..." is one token, with \" \\ \n \t \r inside it.
Result<std::vector<Token>> Tokenize(const std::string& text) {
    std::vector<Token> tokens;
    size_t at = 0;
    while (at < text.size()) {
        if (IsBlank(text[at])) {
            ++at;
            continue;
        }
        Token token;
        if (text[at] == '"') {
            token.quoted = true;
            ++at;
            for (;;) {
                if (at >= text.size()) return Fail("a quoted text is not closed");
                char c = text[at++];
                // The closing quote ends the token, so "" yields an empty quoted token that can
                // serve as a value.
                if (c == '"') break;
                if (c == '\\') {
                    if (at >= text.size()) return Fail("a quoted text ends in a backslash");
                    c = text[at++];
                    if (c == 'n') {
                        c = '\n';
                    } else if (c == 't') {
                        c = '\t';
                    } else if (c == 'r') {
                        c = '\r';
                    } else if (c != '"' && c != '\\') {
                        return Fail(std::string("unknown escape \\") + c + " in a quoted text");
                    }
                }
                token.text += c;
            }
            // A closing quote glued to more text, as in "a"b, is refused rather than joined.
            if (at < text.size() && !IsBlank(text[at])) {
                return Fail("a quoted text must be followed by a blank");
            }
        } else {
            while (at < text.size() && !IsBlank(text[at])) token.text += text[at++];
        }
        tokens.push_back(token);
    }
    return tokens;
}

// Rebuilds a multi-word name with single spaces, so "Printhead   Open Error" typed with extra
// blanks still resolves. Whether a token was quoted is dropped here.
std::string Join(const std::vector<Token>& tokens, size_t from, size_t to) {
    std::string joined;
    for (size_t at = from; at < to; ++at) {
        if (at > from) joined += ' ';
        joined += tokens[at].text;
    }
    return joined;
}

// "set Printhead Open Error = True" splits at "=" (propertyEnd 3, valueAt 4). Without "=", "set
// Printhead Open Error True" takes the last word as the value (propertyEnd 3, valueAt 3).
Result<Command> ParseSet(const std::vector<Token>& arguments, const PrinterState& state) {
    size_t propertyEnd = arguments.size();
    size_t valueAt = arguments.size();
    for (size_t at = 0; at < arguments.size(); ++at) {
        // A quoted "=" is ordinary text, so it can be a value or part of a name.
        if (!arguments[at].quoted && arguments[at].text == "=") {
            propertyEnd = at;
            valueAt = at + 1;
            break;
        }
    }
    // Both stay at size() only when no "=" was found.
    if (valueAt == arguments.size() && propertyEnd == arguments.size()) {
        // No "=": the last word is the value.
        if (arguments.size() < 2) return Fail("set needs a property and a value");
        propertyEnd = arguments.size() - 1;
        valueAt = propertyEnd;
    }
    // For example "set = 5", where "=" is the first argument.
    if (propertyEnd == 0) return Fail("set needs a property before the value");
    if (valueAt >= arguments.size()) return Fail("set needs a value after \"=\"");
    // For example "set X = a b": two tokens follow "=".
    if (arguments.size() - valueAt > 1) {
        return Fail("the value \"" + Join(arguments, valueAt, arguments.size()) +
                    "\" holds blanks; put it in double quotes");
    }
    const Result<size_t> index = state.Resolve(Join(arguments, 0, propertyEnd));
    if (!index) return index.Forward();
    const SimulatedProperty& property = state.Identity(index.Value());
    // Checking here makes a bad value in a script fail before startup. Execute's Set normalizes
    // the value again.
    const Result<std::string> value = NormalizeValue(property.kind, arguments[valueAt].text);
    if (!value) {
        return Fail(property.Path() + ": " + value.Problem() + " (kind " + KindName(property.kind) +
                    ")");
    }
    Command command;
    command.kind = CommandKind::Set;
    command.property = index.Value();
    command.value = value.Value();
    return command;
}

Result<Command> ParseCommand(const std::vector<Token>& tokens, const PrinterState& state) {
    // tokens is not empty here, because ParseCommandLine passes only lines with a non-blank first
    // character other than '#'. A quoted command word such as "set" is accepted too.
    const std::string word = tokens.front().text;
    const std::vector<Token> arguments(tokens.begin() + 1, tokens.end());

    if (word == "set") return ParseSet(arguments, state);
    Command command;
    if (word == "show") {
        if (arguments.empty()) return Fail("show needs a property");
        // All remaining tokens form the name, so show needs no quotes around a multi-word name.
        const Result<size_t> index = state.Resolve(Join(arguments, 0, arguments.size()));
        if (!index) return index.Forward();
        command.kind = CommandKind::Show;
        command.property = index.Value();
        return command;
    }
    if (word == "sleep") {
        if (arguments.size() != 1) return Fail("sleep needs one number of milliseconds");
        const std::string& digits = arguments.front().text;
        uint64_t value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') {
                return Fail("sleep: \"" + digits + "\" is not a number of milliseconds");
            }
            value = value * 10 + static_cast<uint64_t>(c - '0');
            // The limit is checked after each digit, so a long run of digits cannot overflow.
            // "3600001" fails at its last digit.
            if (value > kLongestSleep) {
                return Fail("sleep: at most " + std::to_string(kLongestSleep) + " milliseconds");
            }
        }
        command.kind = CommandKind::Sleep;
        command.milliseconds = static_cast<uint32_t>(value);
        return command;
    }
    const struct {
        const char* word;
        CommandKind kind;
    } kBare[] = {{"list", CommandKind::List},
                 {"drop-clients", CommandKind::DropClients},
                 {"quit", CommandKind::Quit}};
    for (const auto& bare : kBare) {
        if (word == bare.word) {
            if (!arguments.empty()) return Fail(word + " takes no argument");
            command.kind = bare.kind;
            return command;
        }
    }
    // A near miss gets the name it missed, as the host's steps do; anything else the list.
    const std::vector<std::string> known = {"set", "show", "list", "sleep", "drop-clients", "quit"};
    std::string suggestion = SuggestionText(NearestNames(word, known));
    // With no near name, the message lists every known command instead.
    if (suggestion.empty()) {
        for (const std::string& name : known) {
            suggestion += (suggestion.empty() ? " (known: " : ", ") + name;
        }
        suggestion += ")";
    }
    return Fail("unknown command \"" + word + "\"" + suggestion);
}

}  // namespace

Result<std::optional<Command>> ParseCommandLine(const std::string& line,
                                                const PrinterState& state) {
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start])) ++start;
    // '#' starts a comment only as the first non-blank character; anywhere else it belongs to a
    // token.
    if (start == line.size() || line[start] == '#') return std::optional<Command>();

    const Result<std::vector<Token>> tokens = Tokenize(line);
    if (!tokens) return tokens.Forward();
    Result<Command> command = ParseCommand(tokens.Value(), state);
    if (!command) return command.Forward();
    return std::optional<Command>(std::move(command).Value());
}

Result<std::vector<Command>> ParseScript(const std::string& text, const std::string& sourceName,
                                         const PrinterState& state,
                                         std::vector<std::string>* malformed) {
    std::vector<Command> parsed;
    std::vector<std::string> bad;
    std::istringstream lines(text);
    std::string line;
    // Lines are numbered from 1, counting blank and comment lines, and the number goes into both
    // messages and Command::line.
    for (int number = 1; std::getline(lines, line); ++number) {
        Result<std::optional<Command>> command = ParseCommandLine(line, state);
        if (!command) {
            bad.push_back(sourceName + ":" + std::to_string(number) + ": " +
                          ControlBytesEscaped(command.Problem()));
        } else if (command.Value()) {
            command.Value()->line = number;
            parsed.push_back(*command.Value());
        }
    }
    // Any bad line means no commands are returned. The first problem becomes the Failure, and
    // *malformed, when given, receives all of them.
    if (!bad.empty()) {
        Failure first = Fail(bad.front());
        if (malformed) *malformed = std::move(bad);
        return first;
    }
    return parsed;
}

bool CommandExecutor::Execute(const Command& command) {
    switch (command.kind) {
        case CommandKind::Set: {
            // The old value is read before the set, for the "(was ...)" report.
            const std::string before = state_.Value(command.property);
            const Result<PrinterState::Applied> applied =
                state_.Set(command.property, command.value);
            const std::string path = state_.Identity(command.property).Path();
            // Problems go to the log; results, including no-op sets, go to the output.
            if (!applied) {
                log_(Severity::Error, "set " + path + ": " + applied.Problem());
            } else if (!applied->changed) {
                output_.Line("set " + path + " = " + OneLine(applied->value) + " (unchanged)");
            } else {
                output_.Line("set " + path + " = " + OneLine(applied->value) + " (was " +
                             OneLine(before) + ")");
            }
            return true;
        }
        case CommandKind::Show:
            output_.Line(Describe(command.property, state_.Value(command.property)));
            return true;
        case CommandKind::List:
            // Running under Inspect makes every line show one consistent snapshot. Describe only
            // reads identities, which take no lock.
            state_.Inspect([this](const std::vector<std::string>& values) {
                for (size_t index = 0; index < values.size(); ++index) {
                    output_.Line(Describe(index, values[index]));
                }
            });
            return true;
        case CommandKind::Sleep:
            return control_.Sleep(command.milliseconds);
        case CommandKind::DropClients:
            control_.DropClients();
            return true;
        case CommandKind::Quit:
            control_.Quit();
            // Quit requests a stop and returns false, so no further command runs.
            return false;
    }
    // Reached only for a kind value outside the cases above.
    return true;
}

std::string CommandExecutor::Describe(size_t index, const std::string& value) const {
    const SimulatedProperty& property = state_.Identity(index);
    // The form is "Component/Group/Property [<kind> <groupGUID>:<GUID>] = <value>", with the value
    // reduced to one line.
    return property.Path() + " [" + KindName(property.kind) + " " + property.groupGuid + ":" +
           property.guid + "] = " + OneLine(value);
}
