#include "platform/bounded_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

class BoundedFile : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/bounded-file-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir_ = pattern;
    }
    void TearDown() override {
        std::string command = "rm -rf '" + dir_ + "'";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
    std::string Write(const std::string& name, const std::string& content) {
        const std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }
    std::string dir_;
};

TEST_F(BoundedFile, ReadsARegularFileWithinItsCap) {
    const std::string path = Write("small", std::string("a\0b\n", 4));
    std::string content, error;
    EXPECT_EQ(platform::ReadBoundedFile(path, 4, &content, &error), platform::FileRead::Ok);
    EXPECT_EQ(content, std::string("a\0b\n", 4));
    EXPECT_EQ(platform::ReadBoundedFile(Write("empty", ""), 0, &content, &error),
              platform::FileRead::Ok);
    EXPECT_EQ(content, "");
}

TEST_F(BoundedFile, RefusesWhatIsNotARegularFileOfItsSize) {
    ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/zero", (dir_ + "/link").c_str()), 0);
    struct Case {
        std::string path;
        size_t cap;
        platform::FileRead expected;
        std::string reason;
    } cases[] = {
        {dir_ + "/none", 100, platform::FileRead::Missing, "No such file or directory"},
        {dir_, 100, platform::FileRead::Failed, "is a directory, not a file"},
        {"/dev/zero", 100, platform::FileRead::Failed, "not a regular file"},
        {dir_ + "/link", 100, platform::FileRead::Failed, "not a regular file"},
        {dir_ + "/fifo", 100, platform::FileRead::Failed, "not a regular file"},  // no hang
        {Write("big", std::string(2048, 'x')), 1024, platform::FileRead::Failed,
         "larger than 1 KiB"},
        {Write("plain", "x") + "/below", 100, platform::FileRead::Failed, "Not a directory"},
    };
    for (const Case& c : cases) {
        std::string content = "untouched", error;
        EXPECT_EQ(platform::ReadBoundedFile(c.path, c.cap, &content, &error), c.expected) << c.path;
        EXPECT_EQ(error, c.path + ": " + c.reason);
        EXPECT_EQ(content, "untouched") << c.path;
    }
}

TEST_F(BoundedFile, UnreadableFileSaysWhy) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    const std::string path = Write("secret", "x");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    std::string content, error;
    EXPECT_EQ(platform::ReadBoundedFile(path, 100, &content, &error), platform::FileRead::Failed);
    EXPECT_EQ(error, path + ": Permission denied");
}

TEST(BoundedStream, StopsOnceMoreThanTheCapArrived) {
    FILE* zero = std::fopen("/dev/zero", "rb");
    ASSERT_NE(zero, nullptr);
    std::string content, error;
    EXPECT_EQ(
        platform::ReadBoundedStream(fileno(zero), "standard input", 1 << 20, &content, &error),
        platform::FileRead::Failed);
    EXPECT_EQ(error, "standard input: larger than 1 MiB");
    std::fclose(zero);
}

TEST(SizeText, NamesTheCapsAsPeopleRead) {
    EXPECT_EQ(platform::SizeText(16u << 20), "16 MiB");
    EXPECT_EQ(platform::SizeText(64u << 10), "64 KiB");
    EXPECT_EQ(platform::SizeText(1000), "1000 bytes");
    EXPECT_EQ(platform::SizeText(1), "1 byte");
}

}  // namespace
