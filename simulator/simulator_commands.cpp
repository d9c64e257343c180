#include "simulator/simulator_commands.h"

#include <sstream>

namespace {

const uint32_t kLongestSleep = 3600000;

struct Token {
    std::string text;
    bool quoted = false;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

// Splits at blanks; "..." is one token, with \" \\ \n \t \r inside it.
bool Tokenize(const std::string& text, std::vector<Token>* tokens, std::string* problem) {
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
                if (at >= text.size()) {
                    *problem = "a quoted text is not closed";
                    return false;
                }
                char c = text[at++];
                if (c == '"') break;
                if (c == '\\') {
                    if (at >= text.size()) {
                        *problem = "a quoted text ends in a backslash";
                        return false;
                    }
                    c = text[at++];
                    if (c == 'n') {
                        c = '\n';
                    } else if (c == 't') {
                        c = '\t';
                    } else if (c == 'r') {
                        c = '\r';
                    } else if (c != '"' && c != '\\') {
                        *problem = std::string("unknown escape \\") + c + " in a quoted text";
                        return false;
                    }
                }
                token.text += c;
            }
            if (at < text.size() && !IsBlank(text[at])) {
                *problem = "a quoted text must be followed by a blank";
                return false;
            }
        } else {
            while (at < text.size() && !IsBlank(text[at])) token.text += text[at++];
        }
        tokens->push_back(token);
    }
    return true;
}

std::string Join(const std::vector<Token>& tokens, size_t from, size_t to) {
    std::string joined;
    for (size_t at = from; at < to; ++at) {
        if (at > from) joined += ' ';
        joined += tokens[at].text;
    }
    return joined;
}

ParseOutcome Bad(std::string* problem, const std::string& message) {
    *problem = message;
    return ParseOutcome::Bad;
}

ParseOutcome ParseSet(const std::vector<Token>& arguments, const PrinterState& state,
                      Command* command, std::string* problem) {
    size_t propertyEnd = arguments.size();
    size_t valueAt = arguments.size();
    for (size_t at = 0; at < arguments.size(); ++at) {
        if (!arguments[at].quoted && arguments[at].text == "=") {
            propertyEnd = at;
            valueAt = at + 1;
            break;
        }
    }
    if (valueAt == arguments.size() && propertyEnd == arguments.size()) {
        // No "=": the last word is the value.
        if (arguments.size() < 2) return Bad(problem, "set needs a property and a value");
        propertyEnd = arguments.size() - 1;
        valueAt = propertyEnd;
    }
    if (propertyEnd == 0) return Bad(problem, "set needs a property before the value");
    if (valueAt >= arguments.size()) return Bad(problem, "set needs a value after \"=\"");
    if (arguments.size() - valueAt > 1) {
        return Bad(problem, "the value \"" + Join(arguments, valueAt, arguments.size()) +
                                "\" holds blanks; put it in double quotes");
    }
    if (!state.Resolve(Join(arguments, 0, propertyEnd), &command->property, problem)) {
        return ParseOutcome::Bad;
    }
    const SimulatedProperty& property = state.Identity(command->property);
    const Result<std::string> value = NormalizeValue(property.kind, arguments[valueAt].text);
    if (!value) {
        return Bad(problem, property.Path() + ": " + value.Problem() + " (kind " +
                                KindName(property.kind) + ")");
    }
    command->value = value.Value();
    command->kind = CommandKind::Set;
    return ParseOutcome::Command;
}

}  // namespace

ParseOutcome ParseCommandLine(const std::string& line, const PrinterState& state, Command* command,
                              std::string* problem) {
    size_t start = 0;
    while (start < line.size() && IsBlank(line[start])) ++start;
    if (start == line.size() || line[start] == '#') return ParseOutcome::Nothing;

    std::vector<Token> tokens;
    if (!Tokenize(line, &tokens, problem)) return ParseOutcome::Bad;
    const std::string word = tokens.front().text;
    const std::vector<Token> arguments(tokens.begin() + 1, tokens.end());

    if (word == "set") return ParseSet(arguments, state, command, problem);
    if (word == "show") {
        if (arguments.empty()) return Bad(problem, "show needs a property");
        if (!state.Resolve(Join(arguments, 0, arguments.size()), &command->property, problem)) {
            return ParseOutcome::Bad;
        }
        command->kind = CommandKind::Show;
        return ParseOutcome::Command;
    }
    if (word == "sleep") {
        if (arguments.size() != 1) return Bad(problem, "sleep needs one number of milliseconds");
        const std::string& digits = arguments.front().text;
        uint64_t value = 0;
        for (char c : digits) {
            if (c < '0' || c > '9') {
                return Bad(problem, "sleep: \"" + digits + "\" is not a number of milliseconds");
            }
            value = value * 10 + static_cast<uint64_t>(c - '0');
            if (value > kLongestSleep) {
                return Bad(problem,
                           "sleep: at most " + std::to_string(kLongestSleep) + " milliseconds");
            }
        }
        command->kind = CommandKind::Sleep;
        command->milliseconds = static_cast<uint32_t>(value);
        return ParseOutcome::Command;
    }
    const struct {
        const char* word;
        CommandKind kind;
    } kBare[] = {{"list", CommandKind::List},
                 {"drop-clients", CommandKind::DropClients},
                 {"quit", CommandKind::Quit}};
    for (const auto& bare : kBare) {
        if (word == bare.word) {
            if (!arguments.empty()) return Bad(problem, word + " takes no argument");
            command->kind = bare.kind;
            return ParseOutcome::Command;
        }
    }
    return Bad(problem, "unknown command \"" + word +
                            "\" (known: set, show, list, sleep, drop-clients, quit)");
}

bool ParseScript(const std::string& text, const std::string& sourceName, const PrinterState& state,
                 std::vector<Command>* commands, std::vector<std::string>* errors) {
    std::vector<Command> parsed;
    std::vector<std::string> bad;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        Command command;
        std::string problem;
        switch (ParseCommandLine(line, state, &command, &problem)) {
            case ParseOutcome::Nothing:
                break;
            case ParseOutcome::Bad:
                bad.push_back(sourceName + ":" + std::to_string(number) + ": " +
                              ControlBytesEscaped(problem));
                break;
            case ParseOutcome::Command:
                command.line = number;
                parsed.push_back(command);
                break;
        }
    }
    if (!bad.empty()) {
        *errors = std::move(bad);
        return false;
    }
    *commands = std::move(parsed);
    return true;
}

bool CommandExecutor::Execute(const Command& command) {
    switch (command.kind) {
        case CommandKind::Set: {
            const std::string before = state_.Value(command.property);
            std::string detail;
            const PrinterState::SetOutcome outcome =
                state_.Set(command.property, command.value, &detail);
            const std::string path = state_.Identity(command.property).Path();
            if (outcome == PrinterState::SetOutcome::Rejected) {
                output_.Error("set " + path + ": " + detail);
            } else if (outcome == PrinterState::SetOutcome::Unchanged) {
                output_.Line("set " + path + " = " + OneLine(detail) + " (unchanged)");
            } else {
                output_.Line("set " + path + " = " + OneLine(detail) + " (was " + OneLine(before) +
                             ")");
            }
            return true;
        }
        case CommandKind::Show:
            output_.Line(Describe(command.property, state_.Value(command.property)));
            return true;
        case CommandKind::List:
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
            return false;
    }
    return true;
}

std::string CommandExecutor::Describe(size_t index, const std::string& value) const {
    const SimulatedProperty& property = state_.Identity(index);
    return property.Path() + " [" + KindName(property.kind) + " " + property.groupGuid + ":" +
           property.guid + "] = " + OneLine(value);
}
