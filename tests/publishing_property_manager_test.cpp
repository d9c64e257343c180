#include "host/publishing_property_manager.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "properties/string_property.h"
#include "properties/uint32_property.h"

namespace {

const std::string kGroup = "DDBEF7F4-B738-4AAB-8B04-91C603752F24";
const std::string kFirst = "0408005B-049A-4D23-B206-FDF6B6CD598E";
const std::string kSecond = "D9A1B5D4-944D-413A-B663-67078B5DC4E6";
const std::string kThird = "1CBBB327-CEB4-4BEF-BF90-04EB3B8B5D5A";

class PublishingPropertyManagerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        path_ = ::testing::TempDir() + "remembered_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".txt";
        std::remove(path_.c_str());
    }
    void TearDown() override { std::remove(path_.c_str()); }

    void Write(const std::string& content) {
        std::ofstream out(path_, std::ios::binary);
        out << content;
    }
    std::string Read() {
        std::ifstream in(path_, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    std::shared_ptr<UInt32Property> Tracked(const std::string& guid, uint32_t value = 0) {
        auto property = std::make_shared<UInt32Property>(value, guid, "Counter", kGroup, "App");
        EXPECT_TRUE(manager->PublishTracked(property));
        return property;
    }

    std::string path_;
    std::shared_ptr<PublishingPropertyManager> manager =
        std::make_shared<PublishingPropertyManager>();
};

TEST_F(PublishingPropertyManagerTest, IsATableAndAPublisher) {
    std::shared_ptr<PropertyTable> table = manager;
    EXPECT_EQ(std::dynamic_pointer_cast<PropertyPublisher>(table), manager);
    EXPECT_EQ(manager->GetSourceName(), L"PublishingPropertyManager");
    auto named = std::make_shared<PublishingPropertyManager>(L"Other");
    EXPECT_EQ(named->GetSourceName(), L"Other");
}

TEST_F(PublishingPropertyManagerTest, LoadSkipsAndReportsMalformedLines) {
    Write("# remembered values\n" +                      // 1
          kGroup + ":" + kFirst + "=12\n" +              // 2
          "\n" +                                         // 3
          "no equals sign\n" +                           // 4
          kGroup + kSecond + "=3\n" +                    // 5: no colon
          ":" + kSecond + "=3\n" +                       // 6: empty group
          kGroup + ":=3\n" +                             // 7: empty property
          kGroup + ":" + kSecond + "=bad\\x\n" +         // 8: unknown escape
          kGroup + ":" + kSecond + "=dangling\\\n" +     // 9
          kGroup + ":" + kThird + "=a=b\\nc\\\\d\r\n" +  // 10: CR LF line end
          kGroup + ":" + kFirst + "=13");                // 11: later line wins, no LF
    const auto result = manager->LoadRememberedValues(path_);
    EXPECT_TRUE(result.opened);
    EXPECT_EQ(result.loaded, 3u);
    ASSERT_EQ(result.problems.size(), 6u);
    const std::vector<int> badLines = {4, 5, 6, 7, 8, 9};
    for (size_t i = 0; i < badLines.size(); ++i) {
        EXPECT_EQ(result.problems[i].rfind(path_ + ":" + std::to_string(badLines[i]) + ": ", 0), 0u)
            << result.problems[i];
    }
    EXPECT_FALSE(manager->HasStoredValue(kGroup, kSecond));

    // Stored values are applied quietly by the tracked publication, parsed by the kind.
    auto first = Tracked(kFirst, 1);
    EXPECT_EQ(first->GetValue(), 13u);
    EXPECT_FALSE(manager->HasStoredValue(kGroup, kFirst));
    auto third = std::make_shared<StringProperty>("", kThird, "Text", kGroup, "App");
    ASSERT_TRUE(manager->PublishTracked(third));
    EXPECT_EQ(third->GetValue(), "a=b\nc\\d");
    EXPECT_TRUE(manager->TakeRecords().empty());
}

TEST_F(PublishingPropertyManagerTest, MissingFileLoadsNothing) {
    const auto result = manager->LoadRememberedValues(path_ + ".absent");
    EXPECT_FALSE(result.opened);
    EXPECT_EQ(result.loaded, 0u);
    EXPECT_TRUE(result.problems.empty());
}

TEST_F(PublishingPropertyManagerTest, RecordsReachTheConsumerAndAreRemembered) {
    manager->RememberValue(kGroup, kSecond, "line1\nline2");  // never published
    auto first = Tracked(kFirst);
    auto third = std::make_shared<StringProperty>("x", kThird, "Odd|name=", kGroup, "App:group");
    ASSERT_TRUE(manager->PublishTracked(third));
    EXPECT_FALSE(manager->WaitForRecords(10));

    first->SetValue(5);
    third->SetValue("a|b=c");
    first->SetValue(6);
    EXPECT_TRUE(manager->WaitForRecords(10));
    std::vector<std::string> lines;
    EXPECT_EQ(
        manager->ProcessRecords([&](const ChangeRecord& r) { lines.push_back(r.changeLine); }), 3u);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2], kGroup + ":" + kFirst + "|App:Counter=6");
    EXPECT_EQ(lines[1], kGroup + ":" + kThird + "|App:group:Odd|name==a|b=c");
    EXPECT_EQ(manager->ProcessRecords(nullptr), 0u);

    std::string value;
    ASSERT_TRUE(manager->GetRememberedValue(kGroup, kThird, value));
    EXPECT_EQ(value, "a|b=c");
    ASSERT_TRUE(manager->SaveRememberedValues(path_));
    EXPECT_EQ(Read(), kGroup + ":" + kFirst + "=6\n" + kGroup + ":" + kThird + "=a|b=c\n" + kGroup +
                          ":" + kSecond + "=line1\\nline2\n");

    // What was saved loads back unchanged.
    auto reloaded = std::make_shared<PublishingPropertyManager>();
    const auto result = reloaded->LoadRememberedValues(path_);
    EXPECT_EQ(result.loaded, 3u);
    EXPECT_TRUE(result.problems.empty());
    ASSERT_TRUE(reloaded->GetRememberedValue(kGroup, kSecond, value));
    EXPECT_EQ(value, "line1\nline2");
}

TEST_F(PublishingPropertyManagerTest, SaveReplacesTheFileWhole) {
    Write("old content\n");
    manager->RememberValue(kGroup, kFirst, "1");
    ASSERT_TRUE(manager->SaveRememberedValues(path_));
    EXPECT_EQ(Read(), kGroup + ":" + kFirst + "=1\n");
    // Nothing is left behind next to it.
    const std::string temporary = path_ + ".tmp." + std::to_string(::getpid());
    EXPECT_FALSE(std::ifstream(temporary).good());
    // A directory that does not exist: failure, and the old file untouched.
    EXPECT_FALSE(manager->SaveRememberedValues(::testing::TempDir() + "no/such/dir/file.txt"));
}

TEST_F(PublishingPropertyManagerTest, ConsumerThreadSeesEveryChange) {
    auto first = Tracked(kFirst);
    auto second = Tracked(kSecond);
    std::atomic<bool> stop{false};
    std::atomic<size_t> seen{0};
    std::thread consumer([&] {
        while (!stop.load()) {
            if (manager->WaitForRecords(5)) seen += manager->ProcessRecords(nullptr);
        }
    });
    constexpr uint32_t kChanges = 2000;
    std::thread other([&] {
        for (uint32_t i = 1; i <= kChanges; ++i) second->SetValue(i);
    });
    for (uint32_t i = 1; i <= kChanges; ++i) first->SetValue(i);
    other.join();
    stop = true;
    consumer.join();
    seen += manager->ProcessRecords(nullptr);
    EXPECT_EQ(seen.load(), 2 * kChanges);
    std::string value;
    ASSERT_TRUE(manager->GetRememberedValue(kGroup, kFirst, value));
    EXPECT_EQ(value, std::to_string(kChanges));
    ASSERT_TRUE(manager->GetRememberedValue(kGroup, kSecond, value));
    EXPECT_EQ(value, std::to_string(kChanges));
}

}  // namespace
