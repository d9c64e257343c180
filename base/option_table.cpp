#include "base/option_table.h"

#include <algorithm>

#include "base/nearest_names.h"

namespace {

// Where --help's texts start.
constexpr size_t kHelpColumn = 25;

bool TakesRow(const OptionTable& table, const OptionRow& row) {
    return (row.programs & table.programBit) != 0;
}

// The row of name that this program takes, else the first row of that name (refused), else
// null.
const OptionRow* FindRow(const OptionTable& table, const std::string& name) {
    const OptionRow* other = nullptr;
    for (const OptionRow& row : table.rows) {
        if (row.name != name) continue;
        if (TakesRow(table, row)) return &row;
        if (other == nullptr) other = &row;
    }
    return other;
}

// An argument that is an option itself, so that it cannot be the value of the one before it: a
// value that starts with "--" is given as --name=VALUE.
bool IsOptionName(const std::string& argument) {
    return argument.rfind("--", 0) == 0 || argument == "-h";
}

bool AnyGiven(const std::vector<std::string>& names, const std::set<std::string>& given) {
    return std::any_of(names.begin(), names.end(),
                       [&given](const std::string& name) { return given.count(name) != 0; });
}

Status CheckModes(const OptionTable& table, const std::vector<const OptionRow*>& order,
                  CommandLine* line) {
    const OptionRow* modeRow = nullptr;
    for (const unsigned mode : table.modePrecedence) {
        for (const OptionRow* row : order) {
            if (modeRow == nullptr && row->selectsMode == mode) modeRow = row;
        }
    }
    line->mode = modeRow != nullptr ? modeRow->selectsMode : table.defaultMode;
    if (modeRow == nullptr) return Done();
    for (const OptionRow* row : order) {
        if (row == modeRow || (row->modes & line->mode) != 0) continue;
        if (row->selectsMode != 0 && row->modeSentence == modeRow->modeSentence) {
            return Fail("give either " + modeRow->name + " or " + row->name + ", not both");
        }
        return Fail(modeRow->name + " " + modeRow->modeSentence + "; it takes no " + row->name);
    }
    return Done();
}

}  // namespace

Result<CommandLine> ReadCommandLine(const OptionTable& table,
                                    const std::vector<std::string>& arguments) {
    CommandLine line;
    std::vector<const OptionRow*> order;  // the options given, as given
    std::string refused;                  // the first refused option's line
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool inlineValue = false;
        const size_t equals = name.find('=');
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            inlineValue = true;
        }
        if (name == "-h") name = "--help";
        const OptionRow* row = FindRow(table, name);
        if (row == nullptr) {
            if (name.rfind("-", 0) != 0) {
                return Fail("unexpected argument \"" + arguments[i] + "\"" + table.argumentHint);
            }
            std::vector<std::string> known;
            for (const OptionRow& candidate : table.rows) {
                if (TakesRow(table, candidate)) known.push_back(candidate.name);
            }
            return Fail("unknown option \"" + arguments[i] + "\"" +
                        SuggestionText(NearestNames(name, known)));
        }
        // A second value would silently replace the first: say so instead.
        if (!line.given.insert(name).second) return Fail(name + " given twice");
        const bool valueFollows = row->value == OptionValue::Optional && !inlineValue &&
                                  i + 1 < arguments.size() && arguments[i + 1].rfind("-", 0) != 0;
        // "--socket --scenario FILE": the value was left out, not "--scenario".
        const bool valueMissing = row->value == OptionValue::Required && !inlineValue &&
                                  (i + 1 >= arguments.size() || IsOptionName(arguments[i + 1]));
        if (!TakesRow(table, *row)) {
            // Refused whatever its value says, so the value is passed over unread.
            if (refused.empty()) refused = name + " " + row->refusal;
            if ((row->value == OptionValue::Required && !valueMissing && !inlineValue) ||
                valueFollows) {
                ++i;
            }
            continue;
        }
        order.push_back(row);
        switch (row->value) {
            case OptionValue::None:
                if (inlineValue) return Fail(name + " takes no value");
                break;
            case OptionValue::Optional:
                if (!inlineValue) value = valueFollows ? arguments[++i] : row->valueIfLeftOut;
                break;
            case OptionValue::Required:
                if (valueMissing) return Fail(name + " needs a value");
                if (!inlineValue) value = arguments[++i];
                if (value.empty()) return Fail(name + " needs a non-empty value");
                break;
        }
        if (row->take) {
            if (Status taken = row->take(value); !taken) return taken.Forward();
        }
    }
    if (line.given.count("--help") != 0) {
        line.request = CommandLineRequest::Help;
        return line;
    }
    if (line.given.count("--version") != 0) {
        line.request = CommandLineRequest::Version;
        return line;
    }
    if (!refused.empty()) return Fail(refused);
    if (Status modes = CheckModes(table, order, &line); !modes) return modes.Forward();
    for (const OptionRow* row : order) {
        for (const OptionRule& need : row->needs) {
            if (!AnyGiven(need.anyOf, line.given)) return Fail(need.problem);
        }
        for (const OptionRule& exclusion : row->excludes) {
            if (AnyGiven(exclusion.anyOf, line.given)) return Fail(exclusion.problem);
        }
    }
    return line;
}

std::function<Status(const std::string& value)> TakeText(std::string* field) {
    return [field](const std::string& value) {
        *field = value;
        return Done();
    };
}

std::function<Status(const std::string& value)> TakeFlag(bool* field) {
    return [field](const std::string&) {
        *field = true;
        return Done();
    };
}

std::vector<OptionRow> VersionAndHelpRows() {
    std::vector<OptionRow> rows(2);
    rows[0].name = "--version";
    rows[0].help = "the program's version";
    rows[1].name = "--help";
    rows[1].help = "this text";
    return rows;
}

std::string OptionHelp(const OptionTable& table) {
    std::string text;
    for (const OptionRow& row : table.rows) {
        if (!TakesRow(table, row)) continue;
        std::string left = "  " + row.name;
        if (row.value == OptionValue::Required) left += " " + row.valueName;
        if (row.value == OptionValue::Optional) left += " [" + row.valueName + "]";
        left += left.size() + 2 <= kHelpColumn ? std::string(kHelpColumn - left.size(), ' ')
                                               : std::string(2, ' ');
        text += left;
        size_t at = 0;
        for (;;) {
            const size_t end = row.help.find('\n', at);
            text += row.help.substr(at, end - at) + "\n";
            if (end == std::string::npos) break;
            text += std::string(kHelpColumn, ' ');
            at = end + 1;
        }
    }
    return text;
}
