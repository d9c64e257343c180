#include "session/default_error_texts.h"

#include <gtest/gtest.h>

#include "plugin/error_reference.h"
#include "session/answer_buttons.h"

// Every error the plugin can raise has the host's own three texts, in the roster's order.
TEST(DefaultErrorTexts, CoverEveryErrorOfTheReference) {
    ASSERT_EQ(kDefaultErrorTexts.size(), kErrorReference.size());
    for (size_t i = 0; i < kErrorReference.size(); ++i) {
        SCOPED_TRACE(kErrorReference[i].name);
        EXPECT_STREQ(kDefaultErrorTexts[i].guid, kErrorReference[i].guid);
        EXPECT_STRNE(kDefaultErrorTexts[i].title, "");
        EXPECT_STRNE(kDefaultErrorTexts[i].body, "");
        EXPECT_STRNE(kDefaultErrorTexts[i].remedy, "");
    }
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
    for (const Case& c : cases) EXPECT_EQ(FillParameters(c.text, c.parameters), c.filled) << c.text;
}

TEST(DefaultErrorTexts, CatalogueTextsWinOverTheHostsOwn) {
    const std::string mismatch = "418ECBFB-4DA0-490D-9520-D89F84108B47";
    ErrorTexts texts =
        ShownErrorTexts(mismatch, "Memory media and ribbon mismatch", "", "", {"42", "42"});
    EXPECT_EQ(texts.title, "Media and ribbon do not match");
    EXPECT_EQ(texts.body,
              "The loaded media asks for ribbon 42; the ribbon in the printer is another one.");
    EXPECT_EQ(texts.remedy, "Load ribbon 42, or media that goes with the ribbon in the printer.");

    texts = ShownErrorTexts("EE95874F-B16C-4AF3-829B-0AB9B5C838C4",
                            "Switch door open while printing", "", "Close it.", {});
    EXPECT_EQ(texts.title, "Print head door open");
    EXPECT_EQ(texts.body, "The print head door was opened while printing.");
    EXPECT_EQ(texts.remedy, "Close it.");

    texts = ShownErrorTexts("00000000-0000-0000-0000-000000000000", "Unknown error", "", "", {});
    EXPECT_EQ(texts.title, "Unknown error");
    EXPECT_EQ(texts.body, "");
}

TEST(AnswerButtons, RemindersAreAcknowledgedOnly) {
    for (const ErrorReference& error : kErrorReference) {
        SCOPED_TRACE(error.name);
        const bool reminder = error.answers == ErrorAnswers::Acknowledge;
        EXPECT_EQ(IsMaintenanceReminder(error.guid), reminder);
        const std::vector<AnswerButton> buttons = AnswerButtonsFor(error.guid);
        ASSERT_EQ(buttons.size(), reminder ? 1u : 2u);
        EXPECT_EQ(buttons[0].word, "OK");
        if (!reminder) {
            EXPECT_EQ(buttons[1].word, "Reactivate");
        }
    }
}

TEST(AnswerButtons, ShownStates) {
    for (const char* shown : {"Active", "Active|42|42", "Reactivate", "Reactivate|1"}) {
        EXPECT_TRUE(IsShownState(shown)) << shown;
    }
    for (const char* hidden : {"Inactive", "ResponseError", "OK", "Cancel", "", "Activated"}) {
        EXPECT_FALSE(IsShownState(hidden)) << hidden;
    }
}
