// The mistakes a new user makes in the first minutes, with the three real programs: each one is
// said in the user's terms, on standard error only, before anything that cannot be undone, and
// ends with the exit code of bad input.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "tests/child_process.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kRunLimit = 60s;

enum class Program { Host, Panel, Simulator };

struct Mistake {
    const char* name;
    Program program;
    std::vector<std::string> arguments;  // DIR stands for the test's folder
    std::string errors;                  // all of standard error, DIR as above
};

std::string Replace(std::string text, const std::string& dir) {
    for (size_t at = text.find("DIR"); at != std::string::npos; at = text.find("DIR", at)) {
        text.replace(at, 3, dir);
        at += dir.size();
    }
    return text;
}

class FirstMinuteTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "first_minute_test-XXXXXX";
        ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
        dir_ = pattern;
        std::ofstream(dir_ + "/bad.json") << "{\"Components\": [\n  x]}\n";
        ASSERT_EQ(::mkdir((dir_ + "/folder").c_str(), 0755), 0);
        // The panel is refused before it draws, but it opens its display first for some.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        ::setenv("QT_QUICK_BACKEND", "software", 1);
        // Private, as Qt wants it, so that Qt has nothing to say about it on standard error.
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        ::unlink((dir_ + "/bad.json").c_str());
        ::rmdir((dir_ + "/folder").c_str());
        ::rmdir(dir_.c_str());
    }

    void Check(const Mistake& m) {
        SCOPED_TRACE(m.name);
        std::vector<std::string> arguments;
        switch (m.program) {
            case Program::Host:
            case Program::Panel:
                arguments = {m.program == Program::Host ? VOREL_HOST_BINARY : VOREL_PANEL_PROGRAM,
                             "--plugin", VOREL_PLUGIN_FILE, "--simulator", VOREL_SIMULATOR_BINARY};
                break;
            case Program::Simulator:
                arguments = {VOREL_SIMULATOR_BINARY};
                break;
        }
        for (const std::string& argument : m.arguments) {
            arguments.push_back(Replace(argument, dir_));
        }
        TestProcess program(arguments, false);
        ASSERT_TRUE(program.Started()) << program.Describe();
        ASSERT_TRUE(program.WaitExit(kRunLimit)) << "it hangs\n" << program.Describe();
        EXPECT_EQ(program.ExitCode(), 2) << program.Describe();
        EXPECT_EQ(program.Errors(), Replace(m.errors, dir_)) << program.Describe();
        // Nothing was left behind by a start that should not have been.
        struct stat info {};
        EXPECT_NE(::stat((dir_ + "/missing").c_str(), &info), 0);
    }

    std::string dir_;
};

const std::string kScenario = VOREL_SOURCE_DIR "/examples/supplies.scenario";

TEST_F(FirstMinuteTest, EachMistakeIsOneLineInTheUsersTerms) {
    const Mistake mistakes[] = {
        // An option whose value was left out is named, not the option after it.
        {"host: a value left out",
         Program::Host,
         {"--socket", "--scenario", kScenario},
         "vorel-host: --socket needs a value\nTry 'vorel-host --help'.\n"},
        {"panel: a value left out",
         Program::Panel,
         {"--tcp", "--state-file", "DIR/state"},
         "vorel-panel: --tcp needs a value\nTry 'vorel-panel --help'.\n"},
        {"simulator: a value left out",
         Program::Simulator,
         {"--model", "--socket", "DIR/socket"},
         "printer-simulator: --model needs a value\nTry 'printer-simulator --help'.\n"},
        {"simulator: a typo in an option",
         Program::Simulator,
         {"--sockt", "DIR/socket"},
         "printer-simulator: unknown option \"--sockt\" (did you mean \"--socket\"?)\n"
         "Try 'printer-simulator --help'.\n"},

        // A state file no save could write is refused at once, not at the end of the run.
        {"host: a state file in a missing folder",
         Program::Host,
         {"--state-file", "DIR/missing/state", "--scenario", kScenario},
         "vorel-host: --state-file: DIR/missing: No such file or directory; the state file "
         "DIR/missing/state needs a folder it may write; nothing was started\n"},
        {"panel: a state file in a missing folder",
         Program::Panel,
         {"--state-file", "DIR/missing/state", "--scenario", kScenario},
         "vorel-panel: --state-file: DIR/missing: No such file or directory; the state file "
         "DIR/missing/state needs a folder it may write; nothing was started\n"},

        // A model the simulator cannot use: what is wrong with it, in one line of the program
        // the user ran, without the simulator's pointer to its own help.
        {"host: a model that is not there",
         Program::Host,
         {"--model", "DIR/missing.json", "--scenario", kScenario},
         "vorel-host: --model DIR/missing.json: No such file or directory; nothing was "
         "started\n"},
        {"host: a model that is a folder",
         Program::Host,
         {"--model", "DIR/folder", "--scenario", kScenario},
         "vorel-host: --model DIR/folder: is a directory, not a file\n"},
        {"host: a model that does not parse",
         Program::Host,
         {"--model", "DIR/bad.json", "--scenario", kScenario},
         "vorel-host: DIR/bad.json:2: JSON syntax error: unexpected 'x' where a value was "
         "expected\n"},
        {"panel: a model that does not parse",
         Program::Panel,
         {"--model", "DIR/bad.json", "--scenario", kScenario},
         "vorel-panel: DIR/bad.json:2: JSON syntax error: unexpected 'x' where a value was "
         "expected\n"},
    };
    for (const Mistake& m : mistakes) Check(m);
}

}  // namespace
