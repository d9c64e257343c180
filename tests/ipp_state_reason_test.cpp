/*
 * Checks the table that maps error GUIDs to IPP state-reason keywords. It must have one entry per
 * reference error in the reference's order. Every reason but "other" must end in a severity suffix
 * whose stem is in the registered set, and known GUIDs map to fixed keywords while unknown ones
 * fall back to "other".
 */
#include "fleet/ipp_state_reason.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "plugin/error_reference.h"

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

TEST(IppStateReasonTest, EveryErrorHasARegisteredKeywordWithItsSeverity) {
    ASSERT_EQ(kIppStateReasons.size(), kErrorReference.size());
    for (size_t i = 0; i < kErrorReference.size(); ++i) {
        // Same order as the reference, so that a new error cannot be left out unnoticed.
        EXPECT_STREQ(kIppStateReasons[i].guid, kErrorReference[i].guid) << i;
        const std::string reason = kIppStateReasons[i].reason;
        if (reason == "other") continue;
        std::string keyword;
        // Strips whichever severity suffix matches, e.g. "media-jam-error" gives "media-jam"; a
        // reason that is only the suffix fails the size check and leaves keyword empty.
        for (const char* suffix : {"-error", "-warning", "-report"}) {
            const std::string end = suffix;
            if (reason.size() > end.size() &&
                reason.compare(reason.size() - end.size(), end.size(), end) == 0) {
                keyword = reason.substr(0, reason.size() - end.size());
            }
        }
        EXPECT_FALSE(keyword.empty()) << reason << " lacks its severity suffix";
        // A stem outside the registered set, such as a misspelt keyword, fails here even when its
        // suffix is right.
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
    // An all-zero GUID and an empty string are both expected to fall back to "other", like an
    // error the table maps to nothing specific.
    for (const auto& c : cases) EXPECT_EQ(IppStateReasonOf(c.guid), c.reason) << c.guid;
}

}  // namespace
