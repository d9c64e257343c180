#include "fleet/raised_errors.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "errors/error_reference.h"

namespace {

using Clock = std::chrono::system_clock;

const char kCutterJam[] = "9FB14D87-6D7E-482C-A5C6-2C82EB087F28";
const char kDoorOpen[] = "EE95874F-B16C-4AF3-829B-0AB9B5C838C4";
const char kScriptError[] = "015C34D2-EE1F-460E-8769-DFED83794B47";
const char kCutterCleaning[] = "DEC2E92E-F5E7-4E61-A0BF-560E490AE22F";

std::shared_ptr<const ErrorDescription> Describe(const std::string& guid) {
    for (size_t index = 0; index < kErrorReference.size(); ++index) {
        if (guid == kErrorReference[index].guid) {
            return std::make_shared<const ErrorDescription>(
                DescribeError(index, kErrorReference[index]));
        }
    }
    ADD_FAILURE() << guid;
    return nullptr;
}

RaisedError Raised(const char* guid, int second, const char* value = "Active") {
    return RaisedError{Describe(guid), value, Clock::time_point(std::chrono::seconds(second))};
}

std::vector<std::string> Names(const std::vector<RaisedError>& raised) {
    std::vector<std::string> names;
    for (const RaisedError& entry : raised) names.push_back(entry.error->guid);
    return names;
}

TEST(RaisedErrorsTest, NewestFirstAndThePluginsOrderOnATie) {
    std::vector<RaisedError> raised = {Raised(kDoorOpen, 10), Raised(kCutterJam, 30),
                                       Raised(kScriptError, 10), Raised(kCutterCleaning, 20)};
    SortNewestFirst(&raised);
    // The door comes before the script error in the reference.
    EXPECT_EQ(Names(raised),
              (std::vector<std::string>{kCutterJam, kCutterCleaning, kDoorOpen, kScriptError}));
}

// The printer-level answer: the newest raised error that takes the word, "Reactivate" only on
// faults, as the touch screen's "Check again".
TEST(RaisedErrorsTest, AnAnswerGoesToTheNewestRaisedErrorThatTakesIt) {
    std::vector<RaisedError> raised = {Raised(kCutterCleaning, 40), Raised(kDoorOpen, 30),
                                       Raised(kScriptError, 20, "Reactivate"),
                                       Raised(kCutterJam, 10)};
    const struct {
        const char* word;
        const char* target;  // null: none
    } cases[] = {
        {"OK", kCutterCleaning},      // a due reminder is acknowledged as on the screen
        {"Reactivate", kDoorOpen},    // checking a reminder again would only hide it
        {"Cancel", kCutterCleaning},  // reminders act on every answer word
        {"Yes", kCutterCleaning},
        {"Maybe", nullptr},  // no error takes it
        {"ok", nullptr},     // exact words only
    };
    for (const auto& c : cases) {
        const RaisedError* target = NewestTaking(raised, c.word);
        if (c.target == nullptr) {
            EXPECT_EQ(target, nullptr) << c.word;
        } else {
            ASSERT_NE(target, nullptr) << c.word;
            EXPECT_EQ(target->error->guid, c.target) << c.word;
        }
    }
    // Among faults alone: Cancel goes past the door, which acts on no answer, to the script
    // error; Reactivate reaches an error that is being checked again already.
    raised.erase(raised.begin());
    EXPECT_EQ(NewestTaking(raised, "Cancel")->error->guid, kScriptError);
    raised.erase(raised.begin());
    EXPECT_EQ(NewestTaking(raised, "Reactivate")->error->guid, kScriptError);
    EXPECT_EQ(NewestTaking({}, "OK"), nullptr);
    EXPECT_EQ(NewestTaking({Raised(kCutterCleaning, 1)}, "Reactivate"), nullptr);
}

}  // namespace
