#include <algorithm>
#include <string>
#include <vector>

#include "tests/plugin_fixture.h"

namespace plugin_test {
namespace {

using DetectorSuiteTest = PluginFixture;

TEST_F(DetectorSuiteTest, NamesEveryErrorInRosterOrderWithoutAskingThePrinter) {
    const auto requests = agent->GetRequestCount();
    plugin->Init(manager, agent);

    // Every watched printer property was known already: Init sent no request and waited on none.
    EXPECT_EQ(agent->GetRequestCount(), requests);
    const auto& names = lists->GetPrinterErrorPropertyNameList();
    ASSERT_EQ(names, RosterGuids());
    EXPECT_EQ(names[3], "AE2BEFA1-08A8-4E38-8073-DDCCB6F0A6A7");
    // Each name is a published state property carrying the row's identity; the simulated
    // printer is healthy and idle, so nothing is raised.
    for (const auto& row : kRoster) {
        auto state = State(row.errorGuid, manager);
        ASSERT_NE(state, nullptr) << row.errorName;
        EXPECT_EQ(state->GetName(), row.errorName);
        EXPECT_EQ(state->GetGroupName(), "Printer Error");
        EXPECT_EQ(state->GetValue(), "Inactive") << row.errorName;
    }
}

TEST_F(DetectorSuiteTest, MissingHostFlagsLeaveOnlyTheImportDetectorsOut) {
    struct Case {
        const char* label;
        std::vector<std::string> flags;
        std::vector<std::string> unnamed;  // error GUIDs left out of the list
    };
    const std::vector<Case> cases = {
        // The import detectors watch nothing without their flag and are left out entirely.
        {"no import flags",
         {kNetworkConfigFlag, kWirelessConfigFlag},
         {kRoster[18].errorGuid, kRoster[19].errorGuid}},
        {"no flags at all", {}, {kRoster[18].errorGuid, kRoster[19].errorGuid}},
        // The network detectors stay, watching nothing, with their errors inactive.
        {"no network flags", {kImportFontsFlag, kImportGraphicsFlag}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto host = MakeManager(c.flags);
        plugin->Init(host, agent);

        std::vector<std::string> expected;
        for (const auto& guid : RosterGuids()) {
            if (std::find(c.unnamed.begin(), c.unnamed.end(), guid) == c.unnamed.end())
                expected.push_back(guid);
        }
        EXPECT_EQ(lists->GetPrinterErrorPropertyNameList(), expected);
        for (const auto& guid : c.unnamed) EXPECT_EQ(State(guid, host), nullptr) << guid;
        for (const auto& guid : expected) {
            auto state = State(guid, host);
            ASSERT_NE(state, nullptr) << guid;
            EXPECT_EQ(state->GetValue(), "Inactive") << guid;
        }
    }
}

TEST_F(DetectorSuiteTest, ValuesAlreadyTrueAtStartAreActiveRightAfterInit) {
    // A printer property the client fetched before Init, and a flag of another host component.
    SetPrinter("Printhead Overtemp Error", "True");
    auto overtemp = Known(kPrinterComponent, "2EBF9DEF-D51C-47FE-935E-5EDCC530B867",
                          "583003D8-FD30-4A86-9CBB-D06C985CFB14");
    ASSERT_NE(overtemp, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return overtemp->ToString() == "True"; }));
    Flag(kNetworkConfigFlag)->SetValue(true);

    plugin->Init(manager, agent);

    const std::string overtempError = kRoster[4].errorGuid;
    const std::string networkError = kRoster[7].errorGuid;
    EXPECT_EQ(StateValue(overtempError), "Active");
    EXPECT_EQ(StateValue(networkError), "Active");
    for (const auto& row : kRoster) {
        if (row.errorGuid != overtempError && row.errorGuid != networkError) {
            EXPECT_EQ(StateValue(row.errorGuid), "Inactive") << row.errorName;
        }
    }

    // From then on changes arrive through callbacks: the printer's on the client's receiving
    // thread, the host's on the writing thread.
    SetPrinter("Printhead Overtemp Error", "False");
    EXPECT_TRUE(WaitUntil([&] { return StateValue(overtempError) == "Inactive"; }));
    Flag(kNetworkConfigFlag)->SetValue(false);
    EXPECT_EQ(StateValue(networkError), "Inactive");
}

}  // namespace
}  // namespace plugin_test
