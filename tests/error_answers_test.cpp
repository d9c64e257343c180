/*
 * Checks which answer words each error accepts, as listed by AnswersOf and enforced by
 * RefusalOfAnswer. RefusalOfAnswer returns an empty string when a payload is accepted and a reason
 * text when it is not. The cases fix that matching is exact and that state words are refused.
 * Payloads over 64 bytes or not valid UTF-8 are refused with reasons of their own, and an unknown
 * GUID is named in its refusal.
 */
#include "fleet/error_answers.h"

#include <gtest/gtest.h>

#include <string>

#include "errors/error_answers.h"

namespace {

// The first error takes all six answer words; the second takes only OK and Reactivate, so Cancel
// is refused for it but accepted for the first.
const char kScript[] = "015C34D2-EE1F-460E-8769-DFED83794B47";    // takes answers
const char kPrintJob[] = "6A60EE4C-4DA4-476D-BDE9-1D337736B4F0";  // acts on no answer

TEST(ErrorAnswersTest, AnswersFollowWhatTheErrorDoesWithThem) {
    EXPECT_EQ(AnswersOf(kScript),
              (std::vector<std::string>{"OK", "Cancel", "Yes", "No", "Confirm", "Reactivate"}));
    // A different error's list equals the script error's list word for word, order included.
    EXPECT_EQ(AnswersOf("DEC2E92E-F5E7-4E61-A0BF-560E490AE22F"), AnswersOf(kScript));
    EXPECT_EQ(AnswersOf(kPrintJob), (std::vector<std::string>{"OK", "Reactivate"}));
    // An unknown GUID yields an empty list rather than a failure.
    EXPECT_TRUE(AnswersOf("nothing").empty());
}

TEST(ErrorAnswersTest, OnlyTheErrorsOwnAnswersPass) {
    const struct {
        const char* guid;
        std::string payload;
        // A non-empty refusal only has to appear somewhere in the returned reason, so the wording
        // around it may change without breaking these cases.
        const char* refusal;  // empty: accepted; otherwise a part of the reason
    } cases[] = {
        {kScript, "OK", ""},
        {kScript, "Confirm", ""},
        {kScript, "Reactivate", ""},
        {kPrintJob, "Reactivate", ""},
        {kPrintJob, "OK", ""},
        {kPrintJob, "Cancel",
         "\"Cancel\" is not an answer \"Print Job Error\" takes (OK, Reactivate)"},
        // Exactly the word: no other case, no blanks, no newline, not empty.
        {kScript, "ok", "\"ok\" is not an answer"},
        {kScript, "OK\n", "\"OK\\n\" is not an answer"},
        {kScript, " OK", "is not an answer"},
        {kScript, "", "\"\" is not an answer"},
        // State words are the plugin's, not answers.
        {kScript, "Inactive", "is not an answer"},
        {kScript, "Active", "is not an answer"},
        {kScript, "OK|1", "is not an answer"},
        {"nothing", "OK", "no error has the GUID \"nothing\""},
        {kScript, std::string(64, 'x'), "is not an answer"},
        {kScript, std::string(65, 'x'), "payload of 65 bytes is longer than 64"},
        {kScript, "O\xc3K", "not valid UTF-8"},
        {kScript, "\xed\xa0\x80", "not valid UTF-8"},  // a surrogate
        {kScript, "\xc3\xa9", "is not an answer"},     // valid UTF-8, still no answer
    };
    for (const auto& c : cases) {
        const std::string refusal = RefusalOfAnswer(c.guid, c.payload);
        // The first character decides the kind of case: an empty fragment means the payload must
        // be accepted, that is, the refusal must be exactly empty.
        if (*c.refusal == '\0') {
            EXPECT_EQ(refusal, "") << c.payload;
        } else {
            EXPECT_NE(refusal.find(c.refusal), std::string::npos) << c.payload << ": " << refusal;
        }
    }
}

}  // namespace
