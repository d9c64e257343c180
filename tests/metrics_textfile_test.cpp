#include "metrics/metrics_textfile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

std::string Read(const std::string& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    // The 64-bit form: on a 32-bit build the plain one fails on directory offsets that do not
    // fit 32 bits (as under qemu-arm on a 64-bit kernel).
    while (const dirent64* entry = ::readdir64(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

class MetricsTextfileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "/metrics_textfile_test-XXXXXX";
        ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        for (const std::string& name : Names(dir_)) ::unlink((dir_ + "/" + name).c_str());
        ::rmdir(dir_.c_str());
    }
    std::string dir_;
};

// Written at start for every user to read, again soon after a change, and only ever as a whole:
// nothing but the file itself is left in the folder.
TEST_F(MetricsTextfileTest, ReplacesTheFileWholeAfterAChange) {
    std::atomic<int> page{1};
    std::vector<std::string> problems;
    const std::string path = dir_ + "/vorel.prom";
    MetricsTextfile file(
        path, [&page] { return "vorel_test " + std::to_string(page.load()) + "\n"; },
        [&problems](Severity, const std::string& line) { problems.push_back(line); });
    const Status started = file.Start();
    ASSERT_TRUE(started) << started.Problem();
    EXPECT_EQ(Read(path), "vorel_test 1\n");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);

    page = 2;
    file.Changed();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (Read(path) != "vorel_test 2\n" && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(Read(path), "vorel_test 2\n");
    file.Stop();
    EXPECT_EQ(Names(dir_), std::vector<std::string>{"vorel.prom"});
    EXPECT_TRUE(problems.empty());
}

TEST_F(MetricsTextfileTest, SaysWhyAFileCannotBeWritten) {
    MetricsTextfile file(
        dir_ + "/missing/vorel.prom", [] { return std::string("vorel_test 1\n"); },
        [](Severity, const std::string&) {});
    const Status started = file.Start();
    EXPECT_FALSE(started);
    EXPECT_EQ(started.Problem(),
              "cannot write " + dir_ + "/missing/vorel.prom: No such file or directory");
}

}  // namespace
