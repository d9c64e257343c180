/*
 * Tests PublishingPropertyManager, which is both a PropertyTable and a PropertyPublisher and adds
 * a file of remembered values. LoadRememberedValues reads lines "group:guid=value" with backslash
 * escapes into stored values, and later PublishTracked calls apply them quietly. Changes of
 * tracked properties become remembered values, which SaveRememberedValues writes back by replacing
 * the file. The tests also cover which kinds of path may be read or replaced, dropping a value a
 * property cannot parse, KeepAside copies, and waking a thread that waits for records.
 */
#include "host/publishing_property_manager.h"

#include <dirent.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
    // Each test gets its own file, named after the test, in the temporary folder. It is removed
    // before and after the test so no leftover can affect another run.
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

    // Uses EXPECT_TRUE because gtest's ASSERT macros cannot be used in a function that returns a
    // value.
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
    const auto loaded = manager->LoadRememberedValues(path_);
    ASSERT_TRUE(loaded) << loaded.Problem();
    const auto& result = loaded.Value();
    EXPECT_FALSE(result.missing);
    // loaded counts accepted lines, so kFirst counts twice; the later value 13 replaces 12.
    EXPECT_EQ(result.loaded, 3u);
    // The six reported lines are: no equals sign, no colon, empty group, empty property, the
    // unknown escape \x, and a lone trailing backslash. The comment line and the blank line pass
    // silently.
    ASSERT_EQ(result.problems.size(), 6u);
    const std::vector<int> badLines = {4, 5, 6, 7, 8, 9};
    for (size_t i = 0; i < badLines.size(); ++i) {
        // Each problem starts with "path:line: ", lines counted from 1, so the comment line is 1.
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
    ASSERT_TRUE(result) << result.Problem();
    EXPECT_TRUE(result->missing);
    EXPECT_EQ(result->loaded, 0u);
    EXPECT_TRUE(result->problems.empty());
}

TEST_F(PublishingPropertyManagerTest, RecordsReachTheConsumerAndAreRemembered) {
    // Remembered directly for a GUID that is never published; it is still saved.
    manager->RememberValue(kGroup, kSecond, "line1\nline2");  // never published
    auto first = Tracked(kFirst);
    auto third = std::make_shared<StringProperty>("x", kThird, "Odd|name=", kGroup, "App:group");
    ASSERT_TRUE(manager->PublishTracked(third));
    // No change has happened yet, so the short wait returns false.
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
    // Nothing is escaped: "Odd|name=" is followed straight by "=a|b=c", giving a double equal
    // sign.
    EXPECT_EQ(lines[1], kGroup + ":" + kThird + "|App:group:Odd|name==a|b=c");
    // A null function is accepted; the queue is already empty, so 0 comes back.
    EXPECT_EQ(manager->ProcessRecords(nullptr), 0u);

    std::string value;
    ASSERT_TRUE(manager->GetRememberedValue(kGroup, kThird, value));
    EXPECT_EQ(value, "a|b=c");
    ASSERT_TRUE(manager->SaveRememberedValues(path_));
    // Saved lines follow the order shown here, not the order of remembering, and the newline in
    // kSecond's value is written as \n.
    EXPECT_EQ(Read(), kGroup + ":" + kFirst + "=6\n" + kGroup + ":" + kThird + "=a|b=c\n" + kGroup +
                          ":" + kSecond + "=line1\\nline2\n");

    // What was saved loads back unchanged.
    auto reloaded = std::make_shared<PublishingPropertyManager>();
    const auto result = reloaded->LoadRememberedValues(path_);
    ASSERT_TRUE(result) << result.Problem();
    EXPECT_EQ(result->loaded, 3u);
    EXPECT_TRUE(result->problems.empty());
    ASSERT_TRUE(reloaded->GetRememberedValue(kGroup, kSecond, value));
    EXPECT_EQ(value, "line1\nline2");
}

TEST_F(PublishingPropertyManagerTest, SaveReplacesTheFileWhole) {
    Write("old content\n");
    manager->RememberValue(kGroup, kFirst, "1");
    ASSERT_TRUE(manager->SaveRememberedValues(path_));
    EXPECT_EQ(Read(), kGroup + ":" + kFirst + "=1\n");
    // Nothing is left behind next to it.
    const std::string temporary = path_ + ".tmp." + std::to_string(::getpid()) + ".0";
    EXPECT_FALSE(std::ifstream(temporary).good());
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
    // Two threads change different properties at once, so records from both interleave in one
    // queue.
    std::thread other([&] {
        for (uint32_t i = 1; i <= kChanges; ++i) second->SetValue(i);
    });
    for (uint32_t i = 1; i <= kChanges; ++i) first->SetValue(i);
    other.join();
    stop = true;
    consumer.join();
    // Records queued between the consumer's last wait and the stop are counted here.
    seen += manager->ProcessRecords(nullptr);
    EXPECT_EQ(seen.load(), 2 * kChanges);
    std::string value;
    ASSERT_TRUE(manager->GetRememberedValue(kGroup, kFirst, value));
    // The remembered value is the last one set, 2000, for both properties.
    EXPECT_EQ(value, std::to_string(kChanges));
    ASSERT_TRUE(manager->GetRememberedValue(kGroup, kSecond, value));
    EXPECT_EQ(value, std::to_string(kChanges));
}

}  // namespace

namespace {

// Callback for nftw in TearDown. ::remove deletes files and empty folders, and FTW_DEPTH visits a
// folder's contents before the folder itself.
int RemoveEntry(const char* path, const struct stat*, int, struct FTW*) {
    return ::remove(path);
}

// Each test in a folder of its own, removed with everything in it.
class StateFileTest : public PublishingPropertyManagerTest {
  protected:
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "state_file_XXXXXX";
        // mkdtemp replaces XXXXXX in place, which is why the string's own buffer is passed. path_
        // from the base class is then replaced by a file inside that folder.
        ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
        dir_ = pattern;
        path_ = dir_ + "/state.txt";
    }
    // FTW_PHYS removes symbolic links themselves rather than following them to their targets. 16
    // is the most folders nftw keeps open at once.
    void TearDown() override { ::nftw(dir_.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS); }

    static std::string ReadPath(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        if (DIR* dir = ::opendir(dir_.c_str())) {
            // The 64-bit form: on a 32-bit build the plain one fails on directory offsets that
            // do not fit 32 bits (as under qemu-arm on a 64-bit kernel).
            while (const dirent64* entry = ::readdir64(dir)) {
                const std::string name = entry->d_name;
                if (name != "." && name != "..") names.push_back(name);
            }
            ::closedir(dir);
        }
        // Sorting makes two listings comparable whatever order the directory returns.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir_;
};

// One line of the saved format, "group:guid=value" ending in a newline.
std::string Line(const std::string& guid, const std::string& value) {
    return kGroup + ":" + guid + "=" + value + "\n";
}

}  // namespace

// Only a regular file of at most 1 MiB is read; anything else is an error that names the path
// and says why, and nothing is taken from it. A FIFO without a writer must not block.
TEST_F(StateFileTest, LoadRefusesWhatIsNotARegularFile) {
    ASSERT_EQ(::mkdir((dir_ + "/folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(::symlink((dir_ + "/fifo").c_str(), (dir_ + "/to_fifo").c_str()), 0);
    {
        std::ofstream big(dir_ + "/big", std::ios::binary);
        // The first line is valid, yet padding pushes the file past kMaxFileBytes, so the whole
        // file is refused.
        big << Line(kFirst, "1") << std::string(PublishingPropertyManager::kMaxFileBytes, '#');
    }
    struct Case {
        const char* name;
        const char* reason;
    };
    std::vector<Case> cases = {
        {"folder", "is a directory"},
        {"fifo", "not a regular file"},
        {"to_fifo", "not a regular file"},
        {"big", "larger than 1 MiB"},
    };
    {
        std::ofstream locked(dir_ + "/locked", std::ios::binary);
        locked << Line(kFirst, "1");
    }
    ::chmod((dir_ + "/locked").c_str(), 0);
    // root can still read a file with no permissions, so the permission case runs only for other
    // users.
    if (::geteuid() != 0) cases.push_back({"locked", "Permission denied"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir_ + "/" + c.name;
        const auto result = manager->LoadRememberedValues(path);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.Problem().rfind(path + ": ", 0), 0u) << result.Problem();
        EXPECT_NE(result.Problem().find(c.reason), std::string::npos) << result.Problem();
        // Nothing is stored from a refused file, not even a valid first line.
        EXPECT_FALSE(manager->HasStoredValue(kGroup, kFirst));
    }
}

// A value its property cannot take is dropped with one warning naming the file, the line and
// the key, and is not saved again; the other values are untouched.
TEST_F(StateFileTest, ValueThePropertyCannotTakeIsDroppedWithOneWarning) {
    Write("# kept\n" + Line(kSecond, "abc") + Line(kFirst, "12"));
    // Both lines are stored at load; the bad text is found only when its property is published.
    ASSERT_EQ(manager->LoadRememberedValues(path_)->loaded, 2u);

    ::testing::internal::CaptureStderr();
    auto second = Tracked(kSecond, 5);
    auto first = Tracked(kFirst, 0);
    const std::string warnings = ::testing::internal::GetCapturedStderr();
    // The warning gives the file and the line the value came from (2, after the comment line), the
    // group and property names, the kind UInt32, the key, and why the text was refused.
    EXPECT_EQ(warnings,
              path_ + ":2: remembered value for App/Counter (UInt32, " + kGroup + ":" + kSecond +
                  ") dropped: \"abc\" is not an unsigned decimal number; the property keeps "
                  "its own value\n");
    EXPECT_EQ(second->GetValue(), 5u);
    EXPECT_EQ(first->GetValue(), 12u);
    // DroppedValues counts dropped values; exactly one here.
    EXPECT_EQ(manager->DroppedValues(), 1u);
    std::string value;
    EXPECT_FALSE(manager->GetRememberedValue(kGroup, kSecond, value));

    ASSERT_TRUE(manager->SaveRememberedValues(path_));
    // The dropped key is gone from the remembered values, so only kFirst is saved.
    EXPECT_EQ(Read(), Line(kFirst, "12"));
}

// Saving replaces nothing but a regular file: whatever else is at the path stays as it was, and
// the failure says why. Nothing is left next to it.
TEST_F(StateFileTest, SaveReplacesOnlyARegularFile) {
    ASSERT_EQ(::mkdir((dir_ + "/folder").c_str(), 0755), 0);
    ASSERT_EQ(::mkfifo((dir_ + "/fifo").c_str(), 0644), 0);
    {
        std::ofstream target(dir_ + "/target", std::ios::binary);
        target << "target bytes\n";
    }
    ASSERT_EQ(::symlink((dir_ + "/target").c_str(), (dir_ + "/link").c_str()), 0);
    ASSERT_EQ(::symlink((dir_ + "/fifo").c_str(), (dir_ + "/to_fifo").c_str()), 0);
    manager->RememberValue(kGroup, kFirst, "1");
    // The folder listing taken before the attempts is compared afterwards, so no failed save may
    // leave a file behind.
    const auto before = Names();
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {dir_ + "/folder", "a directory; not replaced"},
        {dir_ + "/fifo", "not a regular file; not replaced"},
        {dir_ + "/link", "a symbolic link; not replaced"},
        {dir_ + "/to_fifo", "a symbolic link; not replaced"},
        {dir_ + "/missing/state.txt", "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const Status saved = manager->SaveRememberedValues(c.path);
        EXPECT_FALSE(saved);
        EXPECT_EQ(saved.Problem().rfind(c.path, 0), 0u) << saved.Problem();
        EXPECT_NE(saved.Problem().find(c.reason), std::string::npos) << saved.Problem();
    }
    EXPECT_EQ(Names(), before);
    // lstat checks the entry itself rather than what a link points to.
    struct stat info {};
    ASSERT_EQ(::lstat((dir_ + "/fifo").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
    ASSERT_EQ(::lstat((dir_ + "/link").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadPath(dir_ + "/target"), "target bytes\n");
}

// The new file keeps the old one's permissions, and a file that happens to have the temporary
// name is not truncated.
TEST_F(StateFileTest, SaveKeepsTheModeAndTouchesNoOtherFile) {
    Write("old\n");
    ASSERT_EQ(::chmod(path_.c_str(), 0600), 0);
    // A file already sits at the temporary name a save would use first. The save must leave that
    // file's content untouched.
    const std::string taken = path_ + ".tmp." + std::to_string(::getpid()) + ".0";
    {
        std::ofstream other(taken, std::ios::binary);
        other << "not the host's\n";
    }
    manager->RememberValue(kGroup, kFirst, "1");
    ASSERT_TRUE(manager->SaveRememberedValues(path_));
    EXPECT_EQ(Read(), Line(kFirst, "1"));
    struct stat info {};
    ASSERT_EQ(::stat(path_.c_str(), &info), 0);
    // The low twelve mode bits, which are the permissions plus setuid, setgid and sticky, must
    // equal the old file's 0600.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(ReadPath(taken), "not the host's\n");
    EXPECT_EQ(Names(), (std::vector<std::string>{
                           "state.txt", "state.txt.tmp." + std::to_string(::getpid()) + ".0"}));
}

// A copy, byte for byte, under a name not taken yet; an earlier copy is never overwritten.
TEST_F(StateFileTest, KeepAsideCopiesUnderAFreeName) {
    // A null byte and 0xFF show that the copy is byte for byte. sizeof - 1 drops the array's
    // terminating null.
    const char bytes[] = "line one\n\0\xff garbage";
    const std::string first(bytes, sizeof bytes - 1);
    Write(first);
    Result<std::string> aside = PublishingPropertyManager::KeepAside(path_);
    ASSERT_TRUE(aside) << aside.Problem();
    EXPECT_EQ(aside.Value(), path_ + ".unreadable");
    EXPECT_EQ(ReadPath(aside.Value()), first);

    Write("second\n");
    aside = PublishingPropertyManager::KeepAside(path_);
    ASSERT_TRUE(aside) << aside.Problem();
    // The first free name is path.unreadable, then path.unreadable.2 once the first exists.
    EXPECT_EQ(aside.Value(), path_ + ".unreadable.2");
    EXPECT_EQ(ReadPath(aside.Value()), "second\n");
    EXPECT_EQ(ReadPath(path_ + ".unreadable"), first);

    aside = PublishingPropertyManager::KeepAside(dir_ + "/absent");
    EXPECT_FALSE(aside);
    EXPECT_NE(aside.Problem().find("No such file or directory"), std::string::npos)
        << aside.Problem();
}

// A consumer waiting for records can be woken to stop, also by a wake that came first.
TEST_F(PublishingPropertyManagerTest, WakeEndsAWaitForRecords) {
    bool woken = false;
    std::thread waiter([&] { woken = manager->WaitForRecords(60000); });
    // The wake may come before or after the waiter starts waiting. Either way the wait must return
    // true long before its 60000 limit.
    manager->WakeRecordsWaiter();
    waiter.join();
    EXPECT_TRUE(woken);

    manager->WakeRecordsWaiter();
    // A wake with no waiter is kept and ends the next wait at once. The wait after that, with zero
    // time, finds nothing.
    EXPECT_TRUE(manager->WaitForRecords());
    EXPECT_FALSE(manager->WaitForRecords(0));
}
