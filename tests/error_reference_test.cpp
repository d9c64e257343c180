/*
 * Checks the static table kErrorReference and the helpers built on it. These cover the IPP
 * printer-state-reason keyword of each error and how DescribeError lets catalogue texts replace
 * the host's own. They also cover placeholder filling with FillParameters, picking a one-line
 * action with FirstAction, the answer buttons, lookup by name, GUID or title, and which state
 * words count as raised. A second block checks that the maintenance-inputs table and the reference
 * agree on which errors are reminders.
 */
#include "errors/error_reference.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "errors/error_description.h"
#include "errors/maintenance_inputs.h"
#include "errors/state_value.h"

namespace {

// The keywords of IANA's IPP registry this table may use (RFC 8011, PWG 5100.9), without
// their severity suffix.
const std::set<std::string> kRegistered = {
    "other",
    "door-open",
    "media-empty",
    "media-needed",
    "media-jam",
    "marker-supply-empty",
    "interpreter-resource-unavailable",
    "subunit-over-temperature",
    "subunit-under-temperature",
    "separation-cutter-jam",
};

// Every reason except "other" must end in -error, -warning or -report, and the part before the
// suffix must be registered: "door-open-error" gives "door-open".
TEST(IppStateReasonTest, EveryErrorHasARegisteredKeywordWithItsSeverity) {
    for (size_t i = 0; i < kErrorReference.size(); ++i) {
        const std::string reason = kErrorReference[i].ippReason;
        if (reason == "other") continue;
        std::string keyword;
        for (const char* suffix : {"-error", "-warning", "-report"}) {
            const std::string end = suffix;
            // The strict size test keeps a bare suffix such as "-error" from matching, so it
            // leaves keyword empty and fails.
            if (reason.size() > end.size() &&
                reason.compare(reason.size() - end.size(), end.size(), end) == 0) {
                keyword = reason.substr(0, reason.size() - end.size());
            }
        }
        EXPECT_FALSE(keyword.empty()) << reason << " lacks its severity suffix";
        EXPECT_EQ(kRegistered.count(keyword), 1u) << reason;
    }
}

TEST(IppStateReasonTest, ErrorsMapAsDocumented) {
    const struct {
        const char* guid;
        const char* reason;
    } cases[] = {
        {"EE95874F-B16C-4AF3-829B-0AB9B5C838C4", "door-open-error"},
        {"D8004577-2FCF-4BDA-95D3-7388A87B3E95", "media-empty-error"},
        {"A4217B36-0308-40C9-996A-285EC0E4459B", "media-jam-error"},
        {"EB4EE738-0CA4-411E-9FFC-A4D6BB9945A6", "marker-supply-empty-error"},
        {"F64CAD18-53C3-4659-95AC-A0AAFC0C117D", "interpreter-resource-unavailable-warning"},
        {"9FB14D87-6D7E-482C-A5C6-2C82EB087F28", "separation-cutter-jam-error"},
        {"BE400C66-E0E3-4406-B56E-165A401C2BD9", "other"},
        // Not an error of this printer.
        {"00000000-0000-0000-0000-000000000000", "other"},
        {"", "other"},
    };
    // A GUID that is not in the reference still gets a reason, "other", instead of a failure.
    for (const auto& c : cases) {
        EXPECT_EQ(DescribeError(0, c.guid, "Name", "", "").ippReason, c.reason) << c.guid;
    }
}

// Every error the plugin can raise has the host's own three texts, in the roster's order.
TEST(DefaultErrorTexts, CoverEveryErrorOfTheReference) {
    // Counts entries with a catalogue body or a catalogue remedy; it must be 7, the same as the
    // printer catalogue's record count.
    size_t catalogued = 0;
    for (size_t i = 0; i < kErrorReference.size(); ++i) {
        const ErrorReference& error = kErrorReference[i];
        SCOPED_TRACE(error.name);
        EXPECT_STRNE(error.title, "");
        EXPECT_STRNE(error.body, "");
        EXPECT_STRNE(error.remedy, "");
        EXPECT_STRNE(error.raisedBy, "");
        // An entry is a maintenance reminder exactly when its answers are handled by
        // acknowledgement, and a fault in every other case.
        EXPECT_EQ(error.kind == ErrorKind::MaintenanceReminder,
                  error.handling == AnswerHandling::Acknowledge);
        if (error.catalogueBody != nullptr || error.catalogueRemedy != nullptr) ++catalogued;
        // The description of each says where every text comes from.
        const ErrorDescription described = DescribeError(i, error);
        EXPECT_EQ(described.index, i);
        EXPECT_EQ(described.title.source, TextSource::Host);
        EXPECT_EQ(described.body.source,
                  error.catalogueBody != nullptr ? TextSource::Catalogue : TextSource::Host);
        EXPECT_EQ(described.remedy.source,
                  error.catalogueRemedy != nullptr ? TextSource::Catalogue : TextSource::Host);
        EXPECT_NE(described.remedy.text, "");
    }
    EXPECT_EQ(catalogued, 7u);
}

TEST(DefaultErrorTexts, FillParameters) {
    struct Case {
        const char* text;
        std::vector<std::string> parameters;
        const char* filled;
    };
    const Case cases[] = {
        {"ribbon {1}, then {2}", {"42", "7"}, "ribbon 42, then 7"},
        {"{2}{1}{2}", {"a", "b"}, "bab"},
        {"only {1} and {3}", {"x"}, "only x and ?"},
        {"no {placeholder}, {} or {0} or {1", {"x"}, "no {placeholder}, {} or {0} or {1"},
        {"{12}", std::vector<std::string>(12, "p"), "p"},
    };
    // Placeholders count from 1 and a missing parameter becomes "?". "{0}", "{}", "{placeholder}"
    // and an unclosed "{1" are left as written. Numbers may have several digits: "{12}" picks the
    // twelfth of twelve parameters.
    for (const Case& c : cases) EXPECT_EQ(FillParameters(c.text, c.parameters), c.filled) << c.text;
}

// The catalogue texts are filled with the given parameters, so both placeholders of the mismatch
// texts become 42.
TEST(DefaultErrorTexts, CatalogueTextsWinOverTheHostsOwn) {
    const std::string mismatch = "418ECBFB-4DA0-490D-9520-D89F84108B47";
    ShownTexts texts =
        DescribeError(0, mismatch, "Memory media and ribbon mismatch", "", "").Texts({"42", "42"});
    EXPECT_EQ(texts.title, "Media and ribbon do not match");
    EXPECT_EQ(texts.body,
              "The loaded media asks for ribbon 42; the ribbon in the printer is another one.");
    EXPECT_EQ(texts.remedy, "Load ribbon 42, or media that goes with the ribbon in the printer.");

    // Only the remedy is passed here, so "Close it." replaces the host remedy while the host's own
    // title and body stay.
    texts = DescribeError(0, "EE95874F-B16C-4AF3-829B-0AB9B5C838C4",
                          "Switch door open while printing", "", "Close it.")
                .Texts({});
    EXPECT_EQ(texts.title, "Print head door open");
    EXPECT_EQ(texts.body, "The print head door was opened while printing.");
    EXPECT_EQ(texts.remedy, "Close it.");

    // For a GUID the table lacks, the passed name becomes the title and the body stays empty. The
    // error is treated as a fault that takes OK and Reactivate only.
    const ErrorDescription unknown =
        DescribeError(3, "00000000-0000-0000-0000-000000000000", "Unknown error", "", "");
    texts = unknown.Texts({});
    EXPECT_EQ(texts.title, "Unknown error");
    EXPECT_EQ(texts.body, "");
    EXPECT_EQ(unknown.kind, ErrorKind::Fault);
    EXPECT_TRUE(unknown.Takes("OK"));
    EXPECT_TRUE(unknown.Takes("Reactivate"));
    EXPECT_FALSE(unknown.Takes("Cancel"));
}

// A card with room for one line of the remedy shows an action: never a heading such as
// "Possible actions:", nor an empty line, for any of the 24 errors' host and catalogue texts.
TEST(DefaultErrorTexts, FirstActionOfEveryRemedy) {
    // Splits a text into the set of its lines on '\n', keeping the piece after the last break, and
    // leaves each line untrimmed.
    const auto linesOf = [](const std::string& text) {
        std::set<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.insert(text.substr(start, end - start));
        }
        lines.insert(text.substr(start));
        return lines;
    };
    // Counts each non-null remedy, so the total must be one host remedy per entry plus the
    // catalogue's 7.
    size_t checked = 0;
    for (const ErrorReference& error : kErrorReference) {
        for (const char* remedy : {error.remedy, error.catalogueRemedy}) {
            if (remedy == nullptr) continue;
            SCOPED_TRACE(std::string(error.name) + ": " + remedy);
            const std::string action = FirstAction(FillParameters(remedy, {"42", "42"}));
            EXPECT_NE(action, "");
            EXPECT_NE(action.back(), ':');
            EXPECT_EQ(action.find('\n'), std::string::npos);
            EXPECT_FALSE(std::isspace(static_cast<unsigned char>(action.front())));
            EXPECT_FALSE(std::isspace(static_cast<unsigned char>(action.back())));
            // The action must be one whole line of the filled remedy, not a piece of a line nor
            // text joined across lines.
            EXPECT_EQ(linesOf(FillParameters(remedy, {"42", "42"})).count(action), 1u);
            ++checked;
        }
    }
    // The host's 24 and the catalogue's 7.
    EXPECT_EQ(checked, kErrorReference.size() + 7);

    const struct {
        const char* remedy;
        const char* action;
    } cases[] = {
        // The printer catalogue's steps: the first one, its number kept.
        {"Possible actions:\n1. Manually move cutter to complete cut.\n2. Rotate tape guide to "
         "clear supply.\n3. Clear eject chute.",
         "1. Manually move cutter to complete cut."},
        {"Remove side panel.\n\nManually move cutter and clear jam.", "Remove side panel."},
        {"Replace the ribbon.", "Replace the ribbon."},
        {"\n\n  Steps:\r\n\t Open the door. \r\nClose it.", "Open the door."},
        {"Before: check\nthen:", "Before: check"},
        // Nothing but headings: the first, rather than an empty line.
        {"Possible actions:\nOr else:", "Possible actions:"},
        {"", ""},
        {"\n \n", ""},
    };
    // Blank lines and lines ending in ':' are skipped, and spaces, tabs and '\r' are trimmed. A
    // colon inside a line is kept. When every line is a heading, the first heading is returned.
    // Empty or blank input gives "".
    for (const auto& c : cases) EXPECT_EQ(FirstAction(c.remedy), c.action) << c.remedy;
}

TEST(AnswerButtons, RemindersAreAcknowledgedOnly) {
    for (size_t i = 0; i < kErrorReference.size(); ++i) {
        const ErrorDescription error = DescribeError(i, kErrorReference[i]);
        SCOPED_TRACE(error.name);
        const bool reminder = kErrorReference[i].handling == AnswerHandling::Acknowledge;
        EXPECT_EQ(error.IsReminder(), reminder);
        std::vector<ErrorAnswer> buttons;
        for (const ErrorAnswer& answer : error.answers) {
            if (answer.onScreen) buttons.push_back(answer);
            // The screen's buttons are among the words the broker takes, and no others.
            EXPECT_TRUE(error.Takes(answer.word));
        }
        // Reminders show a single OK button, while faults show OK followed by Reactivate labelled
        // "Check again". Every shown word must also be a word the error takes.
        ASSERT_EQ(buttons.size(), reminder ? 1u : 2u);
        EXPECT_EQ(buttons[0].word, "OK");
        if (!reminder) {
            EXPECT_EQ(buttons[1].word, "Reactivate");
            EXPECT_EQ(buttons[1].label, "Check again");
        }
        // What the history shows for an answer given.
        EXPECT_EQ(error.AnswerLabel("OK"), "OK");
        EXPECT_EQ(error.AnswerLabel("Reactivate"), "Check again");
        // AnswerLabel falls back to the word itself when the word has no label of its own.
        EXPECT_EQ(error.AnswerLabel("Maybe"), "Maybe");
    }
}

std::string Cased(std::string text, int (*change)(int)) {
    // Each byte goes through unsigned char so bytes above 127 reach the <cctype> function as valid
    // non-negative values.
    for (char& c : text) c = static_cast<char>(change(static_cast<unsigned char>(c)));
    return text;
}

// A person names an error by what they read: its name, its GUID or its card's title, in any
// case. Each of these finds that error and no other, so none is shared, in any case.
TEST(ErrorReferenceTest, AnErrorIsFoundByItsNameGuidOrTitleInAnyCase) {
    for (const ErrorReference& error : kErrorReference) {
        for (const char* said : {error.name, error.guid, error.title}) {
            for (const std::string& text :
                 {std::string(said), Cased(said, ::tolower), Cased(said, ::toupper)}) {
                // The pointer must be that very entry, so no two entries share a name, GUID or
                // title once case is ignored.
                EXPECT_EQ(FindErrorReferenceNamed(text), &error) << text;
            }
        }
    }
    for (const char* miss : {"", "Cutter", "Cutter jammed ", " Cutter jammed", "Cutter  jammed",
                             "9FB14D87-6D7E-482C-A5C6-2C82EB087F2",
                             "{9FB14D87-6D7E-482C-A5C6-"
                             "2C82EB087F28}"}) {
        // Lookup compares whole strings without trimming, so a prefix, extra or doubled blanks, a
        // GUID one character short, and braces all miss.
        EXPECT_EQ(FindErrorReferenceNamed(miss), nullptr) << miss;
    }
}

TEST(AnswerButtons, ShownStates) {
    for (const char* shown : {"Active", "Active|42|42", "Reactivate", "Reactivate|1"}) {
        // Parameters after '|' do not change the phase: "Active|42|42" counts as raised just as
        // "Active" does.
        EXPECT_TRUE(IsRaised(PhaseOf(ParseStateValue(shown).word))) << shown;
    }
    for (const char* hidden : {"Inactive", "ResponseError", "OK", "Cancel", "", "Activated"}) {
        // Only Active and Reactivate count as raised. "Activated" shows that a word merely
        // beginning with "Active" is not raised.
        EXPECT_FALSE(IsRaised(PhaseOf(ParseStateValue(hidden).word))) << hidden;
    }
}

}  // namespace

namespace {

// The reminders' inputs and the reference agree: every reminder has them, no fault has, and the
// property that remembers an acknowledgement is the same in both tables.
TEST(MaintenanceInputsTest, BelongToTheRemindersAndTheirAcknowledgements) {
    // Each reminder must be found in the inputs table, and each fault must not be.
    size_t reminders = 0;
    for (const ErrorReference& reference : kErrorReference) {
        const MaintenanceInputs* inputs = FindMaintenanceInputs(reference.guid);
        if (reference.kind != ErrorKind::MaintenanceReminder) {
            EXPECT_EQ(inputs, nullptr) << reference.name;
            continue;
        }
        ++reminders;
        ASSERT_NE(inputs, nullptr) << reference.name;
        EXPECT_STREQ(inputs->errorName, reference.name);
        ASSERT_NE(reference.acknowledgementGuid, nullptr) << reference.name;
        // The property that remembers an acknowledgement must have the same GUID in both tables.
        EXPECT_STREQ(inputs->lastReportedGuid, reference.acknowledgementGuid) << reference.name;
    }
    // With every reminder found, this count check means the inputs table holds no more entries
    // than there are reminders.
    EXPECT_EQ(reminders, kMaintenanceInputs.size());
}

}  // namespace
