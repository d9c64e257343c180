/*
 * Tests the simulator's command layer over a small printer model. PrinterState resolves a property
 * from several kinds of name and checks each value against the property's kind. ParseCommandLine
 * and ParseScript turn text into Command values, and CommandExecutor applies those commands to the
 * state and to a SimulatorControl. The fixture builds the state from kModel, sends printed output
 * to two string streams through LineOutput, and swaps the control for a fake that counts drops and
 * quits and records sleeps. The executor is built from the state, output and control, so those
 * members must be declared before it.
 */
#include "simulator/simulator_commands.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "simulator/printer_model.h"
#include "simulator/printer_state.h"

namespace {

// These are the GUIDs kModel gives the Printer component, the Error group and its Printhead Open
// Error property, so they must change together with the JSON.
const char kPrinter[] = "B80EB2EA-4F49-423A-875C-8ACB1ACB9734";
const char kError[] = "2EBF9DEF-D51C-47FE-935E-5EDCC530B867";
const char kOpenGuid[] = "33A0B25B-1660-4F29-9AF3-40B70CE291B2";

// "Flag" exists in two groups, so that only its longer names are unique.
const char kModel[] = R"({"Components": [
  {"GUID": "B80EB2EA-4F49-423A-875C-8ACB1ACB9734", "Name": "Printer", "Groups": [
    {"GUID": "2EBF9DEF-D51C-47FE-935E-5EDCC530B867", "Name": "Error", "Properties": [
      {"GUID": "33A0B25B-1660-4F29-9AF3-40B70CE291B2", "Name": "Printhead Open Error", "Kind": "Bool", "Value": "False"},
      {"GUID": "583003D8-FD30-4A86-9CBB-D06C985CFB14", "Name": "Flag", "Kind": "Bool", "Value": "False"}
    ]},
    {"GUID": "99A61D40-20CE-41EA-A579-EB92C6ED94C6", "Name": "General", "Properties": [
      {"GUID": "8AF3864D-CD14-42EA-8782-F796BAE36AB1", "Name": "Counter", "Kind": "UInt64", "Value": "0"},
      {"GUID": "890AF444-4F6B-44E9-B3F6-EA0239DE6317", "Name": "Divisor", "Kind": "UInt32", "Value": "300"},
      {"GUID": "D175057E-4CE6-450D-B5F3-5A8BB2952985", "Name": "Label", "Kind": "String", "Value": ""},
      {"GUID": "1AB35077-D002-403D-899B-C59CFF7D111E", "Name": "Flag", "Kind": "Bool", "Value": "False"}
    ]}
  ]}
]})";

// A parse failure is recorded as a test failure, and an empty model is still returned so the
// fixture can be constructed and the tests fail on their lookups instead.
PrinterModel TestModel() {
    Result<PrinterModel> model = ParsePrinterModel(kModel, "test.json");
    EXPECT_TRUE(model) << model.Problem();
    return model ? std::move(model).Value() : PrinterModel();
}

// Stands in for the simulator's control. Execute's effects on clients, quitting and sleeping can
// then be counted. Setting sleepResult to false makes Sleep report that a quit arrived while
// sleeping.
class FakeControl : public SimulatorControl {
  public:
    void DropClients() override { ++drops; }
    void Quit() override { ++quits; }
    bool Sleep(uint32_t milliseconds) override {
        slept.push_back(milliseconds);
        return sleepResult;
    }

    int drops = 0;
    int quits = 0;
    std::vector<uint32_t> slept;
    bool sleepResult = true;
};

// The initializer list builds the state first, then output over out and err, then the executor.
// This follows the declaration order below, in which out, err and control are already constructed
// by the time output and executor need them.
class SimulatorCommands : public ::testing::Test {
  protected:
    SimulatorCommands() : state(TestModel()), output(out, err), executor(state, output, control) {}

    // Looks up an index by full path with a linear scan over every identity. On a miss it records
    // a failure and returns 0 so the test can go on.
    size_t IndexOf(const std::string& path) {
        for (size_t index = 0; index < state.Count(); ++index) {
            if (state.Identity(index).Path() == path) return index;
        }
        ADD_FAILURE() << "no " << path;
        return 0;
    }

    PrinterState state;
    std::ostringstream out;
    std::ostringstream err;
    LineOutput output;
    FakeControl control;
    CommandExecutor executor;
};

}  // namespace

// Every accepted form of name maps to the same index: bare name, group/name, full path, GUID, and
// group GUID:property GUID. "General/Flag" resolves because the group prefix makes it unique.
TEST_F(SimulatorCommands, ResolvesEveryWayOfNamingAProperty) {
    const size_t open = IndexOf("Printer/Error/Printhead Open Error");
    const size_t generalFlag = IndexOf("Printer/General/Flag");
    struct Case {
        std::string spec;
        size_t index;
    } cases[] = {
        {"Printhead Open Error", open},
        {"Error/Printhead Open Error", open},
        {"Printer/Error/Printhead Open Error", open},
        {kOpenGuid, open},
        {std::string(kError) + ":" + kOpenGuid, open},
        {"General/Flag", generalFlag},
        {"Printer/General/Flag", generalFlag},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.spec);
        const Result<size_t> index = state.Resolve(c.spec);
        ASSERT_TRUE(index) << index.Problem();
        EXPECT_EQ(index.Value(), c.index);
    }

    // A bare "Flag" matches the flag in both groups. It is refused, and the problem lists both
    // full paths so the user can pick one.
    const Result<size_t> ambiguous = state.Resolve("Flag");
    EXPECT_FALSE(ambiguous);
    const std::string& problem = ambiguous.Problem();
    EXPECT_NE(problem.find("ambiguous"), std::string::npos) << problem;
    EXPECT_NE(problem.find("Printer/Error/Flag"), std::string::npos) << problem;
    EXPECT_NE(problem.find("Printer/General/Flag"), std::string::npos) << problem;
    // A near miss is offered the names it missed, as the host program offers them.
    const struct {
        const char* unknown;
        const char* suggestion;
    } unknowns[] = {
        {"Nothing", ""},
        {"General/Printhead Open Error", " (did you mean \"Printhead Open Error\"?)"},
        {"printhead open error", " (did you mean \"Printhead Open Error\"?)"},
        {"Printhead Opn Error", " (did you mean \"Printhead Open Error\"?)"},
        {"Countr", " (did you mean \"Counter\"?)"},
        {"33a0b25b-1660-4f29-9af3-40b70ce291b2", ""},
        {"X/Y/Z/W", ""},
    };
    // The whole message is compared. A suggestion is added only for near misses: a known name
    // under the wrong group, a case difference, or a missing letter. A lowercase copy of a GUID
    // resolves to nothing and gets no suggestion, and neither does a name with more parts than a
    // full path.
    for (const auto& u : unknowns) {
        const Result<size_t> index = state.Resolve(u.unknown);
        EXPECT_FALSE(index) << u.unknown;
        EXPECT_EQ(index.Problem(), std::string("no property \"") + u.unknown + "\"" + u.suggestion);
    }
}

// Values are normalized by kind, so "true" and "FALSE" are stored as "True" and "False". An "="
// between name and value is optional. Names and values may be quoted, with \" inside quotes. The
// largest UInt64 is accepted.
TEST_F(SimulatorCommands, ParsesGoodCommandLines) {
    const size_t open = IndexOf("Printer/Error/Printhead Open Error");
    const size_t counter = IndexOf("Printer/General/Counter");
    const size_t label = IndexOf("Printer/General/Label");
    struct Case {
        const char* line;
        CommandKind kind;
        size_t property;
        std::string value;
        uint32_t milliseconds;
    } cases[] = {
        {"set Printhead Open Error True", CommandKind::Set, open, "True", 0},
        {"  set Printhead Open Error = true  ", CommandKind::Set, open, "True", 0},
        {"set \"Error/Printhead Open Error\" FALSE", CommandKind::Set, open, "False", 0},
        {"set 33A0B25B-1660-4F29-9AF3-40B70CE291B2 true", CommandKind::Set, open, "True", 0},
        {"set Counter 18446744073709551615", CommandKind::Set, counter, "18446744073709551615", 0},
        {"set Label \"two words \\\"quoted\\\"\"", CommandKind::Set, label, "two words \"quoted\"",
         0},
        {"set Label = \"\"", CommandKind::Set, label, "", 0},
        {"show General/Counter", CommandKind::Show, counter, "", 0},
        {"list", CommandKind::List, 0, "", 0},
        {"sleep 250", CommandKind::Sleep, 0, "", 250},
        {"drop-clients", CommandKind::DropClients, 0, "", 0},
        {"quit", CommandKind::Quit, 0, "", 0},
    };
    // Property, value and milliseconds are checked only for the kinds that carry them. The zeros
    // in the table are placeholders for the other kinds.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Result<std::optional<Command>> parsed = ParseCommandLine(c.line, state);
        ASSERT_TRUE(parsed) << parsed.Problem();
        ASSERT_TRUE(parsed.Value());
        const Command& command = *parsed.Value();
        EXPECT_EQ(command.kind, c.kind);
        if (c.kind == CommandKind::Set || c.kind == CommandKind::Show) {
            EXPECT_EQ(command.property, c.property);
        }
        if (c.kind == CommandKind::Set) {
            EXPECT_EQ(command.value, c.value);
        }
        if (c.kind == CommandKind::Sleep) {
            EXPECT_EQ(command.milliseconds, c.milliseconds);
        }
    }
    // Blank lines and lines starting with "#", even after indentation, parse successfully to an
    // empty optional rather than to an error, which lets scripts skip them.
    for (const char* nothing : {"", "   ", "# set Nothing True", "  # indented comment"}) {
        const Result<std::optional<Command>> parsed = ParseCommandLine(nothing, state);
        ASSERT_TRUE(parsed) << nothing << ": " << parsed.Problem();
        EXPECT_FALSE(parsed.Value()) << nothing;
    }
}

// Each expected problem only has to appear somewhere in the message. An unquoted name takes every
// word but the last, so "set Printhead Open Error" looks up "Printhead Open", and "set Label two
// words" looks up "Label two". After "=", a value of several words must be quoted. Divisor is
// UInt32, so 4294967296 is one past its limit. Sleep is capped at 3600000 ms, and a number too big
// for any integer still gets the "at most" message.
TEST_F(SimulatorCommands, RejectsBadCommandLinesSayingWhy) {
    struct Case {
        const char* line;
        const char* problem;
    } cases[] = {
        {"jump", "unknown command \"jump\" (known: set, show, list, sleep, drop-clients, quit)"},
        {"lst", "unknown command \"lst\" (did you mean \"list\""},
        {"qiut", "unknown command \"qiut\" (did you mean \"quit\""},
        {"set", "needs a property and a value"},
        {"set Printhead Open Error", "no property \"Printhead Open\""},
        {"set Flag True", "ambiguous"},
        {"set Nothing True", "no property \"Nothing\""},
        {"set Printhead Open Error maybe", "neither True nor False"},
        {"set Divisor 4294967296", "larger than 4294967295"},
        {"set Counter -1", "not an unsigned decimal number"},
        {"set Label two words", "no property \"Label two\""},
        {"set Label = two words", "put it in double quotes"},
        {"set = True", "needs a property"},
        {"set Label =", "needs a value after"},
        {"set Label \"open", "not closed"},
        {"set Label \"bad \\q escape\"", "unknown escape"},
        {"show", "needs a property"},
        {"show Nothing", "no property"},
        {"sleep", "one number"},
        {"sleep soon", "not a number"},
        {"sleep -5", "not a number"},
        {"sleep 3600001", "at most 3600000"},
        {"sleep 99999999999999999999", "at most"},
        {"list all", "takes no argument"},
        {"quit now", "takes no argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Result<std::optional<Command>> parsed = ParseCommandLine(c.line, state);
        EXPECT_FALSE(parsed);
        EXPECT_NE(parsed.Problem().find(c.problem), std::string::npos) << parsed.Problem();
    }
}

TEST_F(SimulatorCommands, ChecksAWholeScriptAndNamesEveryBadLine) {
    std::vector<std::string> errors;
    const Result<std::vector<Command>> script = ParseScript(
        "# start\n\nset Printhead Open Error True\nsleep 10\r\nquit\n", "run.txt", state, &errors);
    ASSERT_TRUE(script) << script.Problem();
    EXPECT_TRUE(errors.empty());
    const std::vector<Command>& commands = script.Value();
    ASSERT_EQ(commands.size(), 3u);
    EXPECT_EQ(commands[0].line, 3);
    EXPECT_EQ(commands[1].kind, CommandKind::Sleep);
    EXPECT_EQ(commands[1].milliseconds, 10u);
    EXPECT_EQ(commands[2].line, 5);

    // Good lines between and after bad ones; a last line without its line feed counts too.
    const Result<std::vector<Command>> bad = ParseScript(
        "set Printhead Open Error True\n# fine\nset Counter x\nbogus\nlist\n"
        "sleep soon",
        "run.txt", state, &errors);
    EXPECT_FALSE(bad);
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_EQ(bad.Problem(), errors[0]);
    EXPECT_EQ(errors[0].rfind("run.txt:3: ", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1],
              "run.txt:4: unknown command \"bogus\" (known: set, show, list, sleep, "
              "drop-clients, quit)");
    EXPECT_EQ(errors[2].rfind("run.txt:6: sleep: ", 0), 0u) << errors[2];
}

// The listener is told only of real changes, which is why the repeated set adds nothing. A set
// prints the new value and the old one, or "(unchanged)". Show and list print the full path, the
// kind, the group and property GUIDs, and the value.
TEST_F(SimulatorCommands, ExecutesCommandsOnTheStateAndTheControl) {
    std::vector<std::string> changes;
    state.SetChangeListener([&changes, this](size_t index, const std::string& value) {
        changes.push_back(state.Identity(index).name + "=" + value);
    });
    // Parses and then executes one line. It returns false when parsing fails or yields nothing,
    // and also when Execute returns false. In the lines below, Execute returns false for quit and
    // for a sleep cut short by a quit.
    const auto run = [this](const char* line) {
        const Result<std::optional<Command>> command = ParseCommandLine(line, state);
        EXPECT_TRUE(command && command.Value()) << line << ": " << command.Problem();
        return command && command.Value() && executor.Execute(*command.Value());
    };

    EXPECT_TRUE(run("set Printhead Open Error true"));
    EXPECT_TRUE(run("set Printhead Open Error True"));  // no change, no notification
    EXPECT_EQ(state.Value(IndexOf("Printer/Error/Printhead Open Error")), "True");
    EXPECT_EQ(changes, std::vector<std::string>{"Printhead Open Error=True"});
    EXPECT_TRUE(run("show Divisor"));
    EXPECT_TRUE(run("list"));
    const std::string printed = out.str();
    EXPECT_NE(printed.find("set Printer/Error/Printhead Open Error = True (was False)\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("(unchanged)"), std::string::npos) << printed;
    EXPECT_NE(printed.find("Printer/General/Divisor [UInt32 99A61D40-20CE-41EA-A579-EB92C6ED94C6:"
                           "890AF444-4F6B-44E9-B3F6-EA0239DE6317] = 300\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Printer/General/Label [String"), std::string::npos) << printed;

    // The value stored here contains a real line break. It is printed escaped as \n so each
    // printed entry stays on one line.
    EXPECT_TRUE(run("set Label \"line\\nbreak\""));
    EXPECT_NE(out.str().find("Label = line\\nbreak (was )\n"), std::string::npos)
        << "values are printed on one line";

    EXPECT_TRUE(run("drop-clients"));
    EXPECT_EQ(control.drops, 1);
    EXPECT_TRUE(run("sleep 20"));
    control.sleepResult = false;  // a quit came during the sleep
    EXPECT_FALSE(run("sleep 30"));
    EXPECT_EQ(control.slept, (std::vector<uint32_t>{20, 30}));
    EXPECT_FALSE(run("quit"));
    EXPECT_EQ(control.quits, 1);
}

// A value of the wrong kind is refused: the old value stays and the listener is not called. "0300"
// is normalized to "300" and counts as no change, so only the set to "7" notifies and the count
// ends at 1. The model's one component owns every property, so its property list is as long as the
// whole state.
TEST(PrinterStateSet, RejectsValuesOfTheWrongKindAndKeepsTheOldOne) {
    PrinterState state(TestModel());
    const Result<size_t> found = state.Resolve("Divisor");
    ASSERT_TRUE(found) << found.Problem();
    const size_t divisor = found.Value();
    int notified = 0;
    state.SetChangeListener([&notified](size_t, const std::string&) { ++notified; });
    const Result<PrinterState::Applied> rejected = state.Set(divisor, "abc");
    EXPECT_FALSE(rejected);
    EXPECT_NE(rejected.Problem().find("not an unsigned decimal number"), std::string::npos)
        << rejected.Problem();
    EXPECT_EQ(state.Value(divisor), "300");
    const Result<PrinterState::Applied> same = state.Set(divisor, "0300");
    ASSERT_TRUE(same) << same.Problem();
    EXPECT_FALSE(same->changed);
    EXPECT_EQ(same->value, "300");
    const Result<PrinterState::Applied> changed = state.Set(divisor, "7");
    ASSERT_TRUE(changed) << changed.Problem();
    EXPECT_TRUE(changed->changed);
    EXPECT_EQ(changed->value, "7");
    EXPECT_EQ(state.Value(divisor), "7");
    EXPECT_EQ(notified, 1);
    EXPECT_TRUE(state.HasComponent(kPrinter));
    EXPECT_FALSE(state.HasComponent("15C182D3-7F25-40AE-AF4E-36DAAD1DA4A4"));
    EXPECT_EQ(state.ComponentProperties(kPrinter).size(), state.Count());
}
