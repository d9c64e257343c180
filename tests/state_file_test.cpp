// The host program's state file end to end: vorel-host runs with the plugin and its own
// simulator, pointed at state files that are wrong in one way each. Whatever is there, the host
// must not crash, hang or destroy what it did not write; what it cannot use at start is bad input
// (exit 2, nothing started), and a save that fails is reported with its reason (exit 3).
// Everything lives in a private temporary folder; the device used is a node made inside it.
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/child_process.h"

namespace {

using namespace std::chrono_literals;

// Generous: the sanitizer builds start programs and load the plugin slowly.
constexpr auto kRunLimit = 90s;

const std::string kGroup = "DDBEF7F4-B738-4AAB-8B04-91C603752F24";
const std::string kPrintHeadKey = kGroup + ":0408005B-049A-4D23-B206-FDF6B6CD598E";
const std::string kCutterKey = kGroup + ":D9A1B5D4-944D-413A-B663-67078B5DC4E6";
const std::string kWiperKey = kGroup + ":1CBBB327-CEB4-4BEF-BF90-04EB3B8B5D5A";
// Not a property of the plugin: carried along unchanged.
const std::string kOtherKey = kGroup + ":11111111-2222-3333-4444-555555555555";
// What remember_acknowledge.scenario leaves remembered.
const std::string kAcknowledged = kPrintHeadKey + "=3500\n";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteAll(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

mode_t Kind(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The folder the host program made for its simulator's socket, from "started ... on PATH".
std::string HostTempFolder(const std::string& output) {
    const std::string marker = ") on ";
    const size_t started = output.find("printer simulator started");
    if (started == std::string::npos) return std::string();
    const size_t at = output.find(marker, started);
    const size_t end = output.find('\n', at);
    const std::string socket = output.substr(at + marker.size(), end - at - marker.size());
    return socket.substr(0, socket.rfind('/'));
}

struct StateCase {
    const char* name;
    bool needsNonRoot;  // permissions do not stop root
    // Makes what the case needs in the folder; returns the --state-file argument.
    std::function<std::string(const std::string& dir)> prepare;
    int exitCode;
    std::vector<std::string> stderrHas;  // each exactly once; DIR stands for the folder
    std::vector<std::string> stdoutHas;
    // What must hold in the folder afterwards.
    std::function<void(const std::string& dir)> check;
};

std::string Replace(std::string text, const std::string& dir) {
    for (size_t at = text.find("DIR"); at != std::string::npos; at = text.find("DIR", at)) {
        text.replace(at, 3, dir);
        at += dir.size();
    }
    return text;
}

// A null device inside the folder (as root), else a link to the system's: reading it ends at
// once, and writing to it loses nothing.
std::string NullDevice(const std::string& dir) {
    const std::string node = dir + "/null";
    if (::mknod(node.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) return node;
    EXPECT_EQ(::symlink("/dev/null", node.c_str()), 0);
    return node;
}

const std::vector<StateCase>& Cases() {
    static const std::vector<StateCase> cases = {
        {"fifo",
         false,
         [](const std::string& dir) {
             EXPECT_EQ(::mkfifo((dir + "/state").c_str(), 0644), 0);
             return dir + "/state";
         },
         2,
         {"cannot use the state file DIR/state: not a regular file; nothing was started"},
         {},
         [](const std::string& dir) { EXPECT_EQ(Kind(dir + "/state"), mode_t{S_IFIFO}); }},

        {"directory",
         false,
         [](const std::string& dir) {
             EXPECT_EQ(::mkdir((dir + "/state").c_str(), 0755), 0);
             return dir + "/state";
         },
         2,
         {"cannot use the state file DIR/state: is a directory, not a file; nothing was started"},
         {},
         [](const std::string& dir) { EXPECT_EQ(Kind(dir + "/state"), mode_t{S_IFDIR}); }},

        {"link to a device",
         false,
         [](const std::string& dir) {
             const std::string device = NullDevice(dir);
             EXPECT_EQ(::symlink(device.c_str(), (dir + "/state").c_str()), 0);
             return dir + "/state";
         },
         2,
         {"cannot use the state file DIR/state -> ", ": not a regular file; nothing was started"},
         {},
         [](const std::string& dir) {
             EXPECT_EQ(Kind(dir + "/state"), mode_t{S_IFLNK});
             EXPECT_NE(Kind(dir + "/null"), mode_t{S_IFREG});
         }},

        {"link that leads nowhere",
         false,
         [](const std::string& dir) {
             EXPECT_EQ(::symlink((dir + "/nowhere").c_str(), (dir + "/state").c_str()), 0);
             return dir + "/state";
         },
         2,
         {"the state file DIR/state is a symbolic link that cannot be followed (No such file or "
          "directory); nothing was started"},
         {},
         [](const std::string& dir) {
             EXPECT_EQ(Kind(dir + "/state"), mode_t{S_IFLNK});
             EXPECT_EQ(Kind(dir + "/nowhere"), mode_t{0});
         }},

        {"link to a state file",
         false,
         [](const std::string& dir) {
             WriteAll(dir + "/target", kOtherKey + "=kept\n");
             EXPECT_EQ(::symlink((dir + "/target").c_str(), (dir + "/state").c_str()), 0);
             return dir + "/state";
         },
         0,
         {},
         {"remembered values: 1 read from DIR/state"},
         [](const std::string& dir) {
             EXPECT_EQ(Kind(dir + "/state"), mode_t{S_IFLNK});
             EXPECT_EQ(ReadAll(dir + "/target"), kAcknowledged + kOtherKey + "=kept\n");
         }},

        // A file that is not a state file: its lines are skipped, and the file is copied aside
        // byte for byte before the first save.
        {"lines it cannot read",
         false,
         [](const std::string& dir) {
             WriteAll(dir + "/state", std::string("set \"Printhead Usage Counter\" 1\n\x01\xfe\n") +
                                          kOtherKey + "=kept\nwait 100\n");
             return dir + "/state";
         },
         0,
         {"DIR/state:1: no '=' between key and value", "DIR/state:2: no '='",
          "DIR/state:4: no '='"},
         {"remembered values: 1 read from DIR/state (3 malformed lines skipped; the file is kept "
          "aside before it is first written)",
          "kept DIR/state as DIR/state.unreadable: it held lines or values this host cannot use"},
         [](const std::string& dir) {
             EXPECT_EQ(ReadAll(dir + "/state.unreadable"),
                       std::string("set \"Printhead Usage Counter\" 1\n\x01\xfe\n") + kOtherKey +
                           "=kept\nwait 100\n");
             EXPECT_EQ(ReadAll(dir + "/state"), kAcknowledged + kOtherKey + "=kept\n");
         }},

        // Values the plugin's properties cannot parse: each dropped with one warning, Init
        // completes with the properties' own values (so the reminder is raised at 3500).
        {"values the plugin cannot take",
         false,
         [](const std::string& dir) {
             WriteAll(dir + "/state", kPrintHeadKey + "=\n" + kCutterKey + "=abc\n" + kWiperKey +
                                          "=99999999999999999999\n" + kOtherKey + "=kept\n");
             return dir + "/state";
         },
         0,
         // In the reader's terms: which entry, which property, what is wrong with the value.
         {"DIR/state:1: remembered value for App messaging/Last reported printhead maintenance "
          "reminder (UInt64, " +
              kPrintHeadKey +
              ") dropped: an empty text is not a number; the property keeps its own value",
          "DIR/state:2: remembered value for App messaging/Last reported cutter maintenance "
          "reminder (UInt32, " +
              kCutterKey +
              ") dropped: \"abc\" is not an unsigned decimal number; the property keeps its own "
              "value",
          "DIR/state:3: remembered value for App messaging/Last reported wiper maintenance "
          "reminder (UInt64, " +
              kWiperKey +
              ") dropped: \"99999999999999999999\" is larger than 18446744073709551615; the "
              "property keeps its own value"},
         {"kept DIR/state as DIR/state.unreadable"},
         [](const std::string& dir) {
             EXPECT_EQ(ReadAll(dir + "/state.unreadable"),
                       kPrintHeadKey + "=\n" + kCutterKey + "=abc\n" + kWiperKey +
                           "=99999999999999999999\n" + kOtherKey + "=kept\n");
             EXPECT_EQ(ReadAll(dir + "/state"), kAcknowledged + kOtherKey + "=kept\n");
         }},

        // No save could write there: said at start, not after a run whose values are lost.
        {"folder missing",
         false,
         [](const std::string& dir) { return dir + "/missing/state"; },
         2,
         {"vorel-host: --state-file: DIR/missing: No such file or directory; the state file "
          "DIR/missing/state needs a folder it may write; nothing was started"},
         {},
         [](const std::string& dir) { EXPECT_EQ(Kind(dir + "/missing"), mode_t{0}); }},

        {"read-only folder",
         true,
         [](const std::string& dir) {
             EXPECT_EQ(::mkdir((dir + "/ro").c_str(), 0755), 0);
             WriteAll(dir + "/ro/state", kOtherKey + "=kept\n");
             EXPECT_EQ(::chmod((dir + "/ro").c_str(), 0555), 0);
             return dir + "/ro/state";
         },
         2,
         {"vorel-host: --state-file: DIR/ro: Permission denied; the state file DIR/ro/state "
          "needs a folder it may write; nothing was started"},
         {},
         [](const std::string& dir) {
             EXPECT_EQ(ReadAll(dir + "/ro/state"), kOtherKey + "=kept\n");
             ::chmod((dir + "/ro").c_str(), 0755);
         }},

        {"file it may not read",
         true,
         [](const std::string& dir) {
             WriteAll(dir + "/state", kOtherKey + "=kept\n");
             EXPECT_EQ(::chmod((dir + "/state").c_str(), 0), 0);
             return dir + "/state";
         },
         2,
         {"cannot use the state file DIR/state: Permission denied; nothing was started"},
         {},
         [](const std::string& dir) {
             ::chmod((dir + "/state").c_str(), 0644);
             EXPECT_EQ(ReadAll(dir + "/state"), kOtherKey + "=kept\n");
         }},
    };
    return cases;
}

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return ::remove(path);
}

// One run of the host program on the state file the case prepares in dir.
void RunCase(const StateCase& c, const std::string& dir) {
    const std::string stateFile = c.prepare(dir);
    TestProcess host({VOREL_HOST_BINARY, "--plugin", VOREL_PLUGIN_FILE, "--simulator",
                      VOREL_SIMULATOR_BINARY, "--state-file", stateFile, "--scenario",
                      VOREL_SOURCE_DIR "/tests/scenarios/remember_acknowledge.scenario"},
                     false);
    ASSERT_TRUE(host.Started()) << host.Describe();
    ASSERT_TRUE(host.WaitExit(kRunLimit)) << "the host hangs\n" << host.Describe();
    EXPECT_TRUE(host.WaitOutputClosed(kRunLimit)) << host.Describe();
    EXPECT_EQ(host.ExitCode(), c.exitCode) << host.Describe();
    for (const std::string& part : c.stderrHas) {
        EXPECT_EQ(Count(host.Errors(), Replace(part, dir)), 1u) << Replace(part, dir) << "\n"
                                                                << host.Describe();
    }
    for (const std::string& part : c.stdoutHas) {
        EXPECT_EQ(Count(host.Output(), Replace(part, dir)), 1u) << Replace(part, dir) << "\n"
                                                                << host.Describe();
    }
    const std::string tempFolder = HostTempFolder(host.Output());
    if (c.exitCode == 2) {
        EXPECT_TRUE(tempFolder.empty()) << "started on bad input\n" << host.Describe();
    } else {
        ASSERT_FALSE(tempFolder.empty()) << host.Describe();
        EXPECT_EQ(Kind(tempFolder), mode_t{0}) << "left " << tempFolder;
    }
    c.check(dir);
}

}  // namespace

TEST(StateFileEndToEnd, HostKeepsItsWordOnEveryStateFile) {
    for (const StateCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        if (c.needsNonRoot && ::geteuid() == 0) continue;
        std::string pattern = ::testing::TempDir() + "vorel-state-XXXXXX";
        ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
        RunCase(c, pattern);
        ::nftw(pattern.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }
}

// A folder that goes away during the run: the save that fails says why, once, and the run
// ends with exit code 3, the remembered values being lost output.
TEST(StateFileEndToEnd, SaveThatFailsEndsTheRunWithItsReason) {
    std::string pattern = ::testing::TempDir() + "vorel-state-XXXXXX";
    ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
    const std::string dir = pattern;
    ASSERT_EQ(::mkdir((dir + "/sub").c_str(), 0755), 0);
    TestProcess host({VOREL_HOST_BINARY, "--plugin", VOREL_PLUGIN_FILE, "--simulator",
                      VOREL_SIMULATOR_BINARY, "--state-file", dir + "/sub/state"},
                     true);
    ASSERT_TRUE(host.Started()) << host.Describe();
    ASSERT_TRUE(host.WaitForOutput("errors published", kRunLimit)) << host.Describe();
    ::nftw((dir + "/sub").c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    ASSERT_EQ(Kind(dir + "/sub"), mode_t{0});
    host.WriteInput(ReadAll(VOREL_SOURCE_DIR "/tests/scenarios/remember_acknowledge.scenario"));
    host.CloseInput();
    ASSERT_TRUE(host.WaitExit(kRunLimit)) << "the host hangs\n" << host.Describe();
    EXPECT_EQ(host.ExitCode(), 3) << host.Describe();
    EXPECT_EQ(Count(host.Errors(), "vorel-host: cannot write the state file " + dir +
                                       "/sub/state: " + dir + "/sub/state.tmp."),
              1u)
        << host.Describe();
    EXPECT_EQ(Kind(dir + "/sub"), mode_t{0});
    ::nftw(dir.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
}
