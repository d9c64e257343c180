#include "fleet/mqtt_credentials.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace {

class MqttCredentialsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/mqtt_credentials_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        path_ = folder_ + "/credentials";
    }
    void TearDown() override {
        ::unlink(path_.c_str());
        ::rmdir(folder_.c_str());
    }
    void Write(const std::string& text, mode_t mode) {
        ::unlink(path_.c_str());
        std::ofstream(path_) << text;
        ASSERT_EQ(::chmod(path_.c_str(), mode), 0);
    }

    std::string folder_;
    std::string path_;
};

TEST_F(MqttCredentialsTest, ReadsUserAndPasswordAsWritten) {
    Write("# the plant's broker\nuser=printer-7\n\npassword= s=cret #1 \r\n", 0600);
    Result<MqttCredentials> credentials = ReadMqttCredentials(path_);
    ASSERT_TRUE(credentials) << credentials.Problem();
    EXPECT_EQ(credentials->user, "printer-7");
    EXPECT_EQ(credentials->password, " s=cret #1 ");
    // Read-only for its owner is fine too.
    Write("user=u\npassword=p", 0400);
    credentials = ReadMqttCredentials(path_);
    ASSERT_TRUE(credentials) << credentials.Problem();
    EXPECT_EQ(credentials->password, "p");
}

TEST_F(MqttCredentialsTest, RefusesFilesOthersMayReadAndMalformedOnes) {
    const struct {
        const char* text;
        mode_t mode;
        const char* problem;
    } cases[] = {
        {"user=u\npassword=secret\n", 0644, "group or others may access it (mode 0644)"},
        {"user=u\npassword=secret\n", 0640, "(mode 0640); it holds a password: chmod 600"},
        {"user=u\npassword=secret\n", 0604, "(mode 0604)"},
        {"user=u\npassword=secret\n", 0620, "(mode 0620)"},
        {"password=secret\n", 0600, "no user=NAME line"},
        {"user=\npassword=secret\n", 0600, "no user=NAME line"},
        {"user=u\n", 0600, "no password=SECRET line"},
        {"user=u\nuser=v\npassword=secret\n", 0600, ":2: user given twice"},
        {"user=u\nsecret\n", 0600, ":2: expected user=NAME or password=SECRET"},
        {"user=u\npasswd=secret\n", 0600, ":2: expected user=NAME or password=SECRET"},
    };
    for (const auto& c : cases) {
        Write(c.text, c.mode);
        const Result<MqttCredentials> credentials = ReadMqttCredentials(path_);
        EXPECT_FALSE(credentials) << c.text;
        const std::string& problem = credentials.Problem();
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
        // Whatever is wrong, the secret is not repeated.
        EXPECT_EQ(problem.find("secret"), std::string::npos) << problem;
    }
}

TEST_F(MqttCredentialsTest, RefusesWhatIsNoReadableRegularFile) {
    Write("user=u\npassword=" + std::string(5000, 'p') + "\n", 0600);
    const struct {
        std::string path;
        const char* problem;
    } cases[] = {
        {folder_ + "/absent", "No such file or directory"},
        {folder_, "not a regular file"},
        {path_, "larger than"},
    };
    for (const auto& c : cases) {
        const Result<MqttCredentials> credentials = ReadMqttCredentials(c.path);
        EXPECT_FALSE(credentials) << c.path;
        EXPECT_NE(credentials.Problem().find(c.problem), std::string::npos)
            << credentials.Problem();
    }
}

}  // namespace
