/*
 * Test ExternalAppProperty, a typed handle on a property of another component. When the agent's
 * tables hold that property with the asked type, the handle reads, subscribes and writes through
 * it, and each SetValue sends a request the fixture's recorder sees. Otherwise the full
 * constructor, which also carries a default, a name and a group name, publishes or reuses a
 * fallback in the shared table, keyed by the component and property guids joined by a dash;
 * identity-only handles can only find one. With neither, reads give the default and writes are
 * dropped.
 */
#include "picl/external_app_property.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "detector_fixture.h"
#include "picl/client_options.h"
#include "properties/bool_property.h"
#include "properties/string_property.h"
#include "properties/uint32_property.h"
#include "properties/uint64_property.h"

namespace {

using BoolInput = ExternalAppProperty<BoolProperty, bool>;
using UInt32Input = ExternalAppProperty<UInt32Property, uint32_t>;
using UInt64Input = ExternalAppProperty<UInt64Property, uint64_t>;

const std::string kComponent = "B80EB2EA-4F49-423A-875C-8ACB1ACB9734";
const std::string kGroup = "2EBF9DEF-D51C-47FE-935E-5EDCC530B867";
const std::string kGuid = "583003D8-FD30-4A86-9CBB-D06C985CFB14";
const std::string kComposite =
    "B80EB2EA-4F49-423A-875C-8ACB1ACB9734-583003D8-FD30-4A86-9CBB-D06C985CFB14";

class ExternalAppPropertyTest : public DetectorFixture {
  protected:
    // FullBool can create a fallback; IdentityBool can only find one that already exists.
    std::shared_ptr<BoolInput> FullBool(bool value) {
        return std::make_shared<BoolInput>(value, agent, table, kComponent, kGuid, "Overtemp",
                                           kGroup, "Error");
    }
    std::shared_ptr<BoolInput> IdentityBool() {
        return std::make_shared<BoolInput>(agent, table, kComponent, kGuid, kGroup);
    }
};

TEST_F(ExternalAppPropertyTest, ComponentPropertyIsUsedAndNothingIsPublished) {
    auto printer = AddComponentProperty<UInt32Property>(42u, kGuid, kGroup);
    auto full = std::make_shared<UInt32Input>(7u, agent, table, kComponent, kGuid, "Count", kGroup,
                                              "Error");
    auto identity = std::make_shared<UInt32Input>(agent, table, kComponent, kGuid, kGroup);
    std::vector<std::shared_ptr<Property>> seen;
    // Both handles bind to the component's property and read its 42, so the full handle's own
    // default of 7 is never used.
    for (const auto& input : {full, identity}) {
        EXPECT_TRUE(input->IsBoundToComponent());
        EXPECT_FALSE(input->GetFallback());
        EXPECT_EQ(input->GetValue(), 42u);
        input->Subscribe([&seen](std::shared_ptr<Property> p) { seen.push_back(p); });
    }
    printer->FromString("43");
    // Every handle passes the component's own property object to its subscriber, so one change
    // gives two entries, both of them printer.
    EXPECT_EQ(seen, (std::vector<std::shared_ptr<Property>>{printer, printer}));
    EXPECT_EQ(full->GetValue(), 43u);
    EXPECT_EQ(identity->GetValue(), 43u);
    EXPECT_TRUE(table->GetProperties().empty());
    EXPECT_EQ(agent->GetRequestCount(), 0u);
}

TEST_F(ExternalAppPropertyTest, MissingPropertyGetsOnePublishedFallback) {
    auto first = FullBool(true);
    EXPECT_FALSE(first->IsBoundToComponent());
    auto fallback = first->GetFallback();
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->GetGuid(), kComposite);
    EXPECT_EQ(fallback->GetName(), "Overtemp");
    EXPECT_EQ(fallback->GetGroupGuid(), kGroup);
    EXPECT_EQ(fallback->GetGroupName(), "Error");
    EXPECT_TRUE(first->GetValue());
    EXPECT_EQ(table->Find(kComposite, kGroup), fallback);

    // A second full constructor shares it (its own default is not applied); an identity-only
    // one finds it as well.
    auto second = FullBool(false);
    auto identity = IdentityBool();
    // All three handles share one table entry, and the first value, true, holds.
    EXPECT_EQ(second->GetFallback(), fallback);
    EXPECT_EQ(identity->GetFallback(), fallback);
    EXPECT_TRUE(second->GetValue());
    EXPECT_EQ(table->GetProperties().size(), 1u);

    // The host changing the fallback reaches subscribers of every handle.
    int calls = 0;
    identity->Subscribe([&](std::shared_ptr<Property>) { ++calls; });
    second->Subscribe([&](std::shared_ptr<Property>) { ++calls; });
    fallback->FromString("False");
    EXPECT_EQ(calls, 2);
    // The first handle had no subscriber but reads the new value, since it holds the same
    // fallback.
    EXPECT_FALSE(first->GetValue());
}

TEST_F(ExternalAppPropertyTest, BoundToNothingReadsDefaultAndIgnoresTheRest) {
    auto input = IdentityBool();
    auto counter = std::make_shared<UInt64Input>(agent, table, kComponent, kGuid, kGroup);
    EXPECT_FALSE(input->IsBoundToComponent());
    EXPECT_FALSE(input->GetFallback());
    EXPECT_FALSE(input->GetValue());
    // An unbound UInt64 handle reads 0, just as the unbound bool one reads false.
    EXPECT_EQ(counter->GetValue(), 0u);
    input->Subscribe([](std::shared_ptr<Property>) { FAIL() << "nothing to subscribe to"; });
    // Writes to an unbound handle vanish: the value stays false, nothing is published, no request
    // is recorded, and the failing subscriber is never called.
    input->SetValue(true);
    counter->SetValue(5);
    EXPECT_FALSE(input->GetValue());
    EXPECT_TRUE(table->GetProperties().empty());
    EXPECT_TRUE(recorder->Calls().empty());
}

TEST_F(ExternalAppPropertyTest, SetValueOnAComponentPropertyAlwaysAsksTheComponent) {
    auto printer = AddComponentProperty<BoolProperty>(false, kGuid, kGroup);
    int notifications = 0;
    printer->Subscribe([&](std::shared_ptr<Property>) { ++notifications; });
    for (const bool full : {true, false}) {
        auto input = full ? FullBool(false) : IdentityBool();
        const size_t before = recorder->Calls().size();
        // Two identical SetValue(true) calls record two requests although the second changes
        // nothing, so each round adds exactly two calls.
        input->SetValue(true);
        input->SetValue(true);
        const auto calls = recorder->Calls();
        ASSERT_EQ(calls.size(), before + 2);
        for (size_t i = before; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].component, kComponent);
            EXPECT_EQ(calls[i].groupGuid, kGroup);
            EXPECT_EQ(calls[i].propertyGuid, kGuid);
            EXPECT_EQ(calls[i].escapedValue, "True");
        }
        // The component property now holds true, and SetValue(false) records one more request
        // carrying "False".
        EXPECT_TRUE(printer->GetValue());
        input->SetValue(false);
        EXPECT_EQ(recorder->Calls().back().escapedValue, "False");
    }
    // Only real changes notified: false->true and true->false, twice.
    EXPECT_EQ(notifications, 4);
}

TEST_F(ExternalAppPropertyTest, SetValueOnAFallbackSendsNothing) {
    auto input = FullBool(false);
    int notifications = 0;
    input->Subscribe([&](std::shared_ptr<Property>) { ++notifications; });
    // On a fallback, the second SetValue(true) changes nothing, so there is one notification, and
    // no request is sent.
    input->SetValue(true);
    input->SetValue(true);
    EXPECT_TRUE(input->GetFallback()->GetValue());
    EXPECT_EQ(notifications, 1);
    EXPECT_TRUE(recorder->Calls().empty());
}

TEST_F(ExternalAppPropertyTest, PropertyOfAnotherKindCountsAsNotFound) {
    // The component has a number where a boolean is asked for.
    AddComponentProperty<UInt32Property>(1u, kGuid, kGroup);
    // A UInt32 property where a bool is asked for binds neither handle, so the full one publishes
    // a fallback and reads its default, true.
    EXPECT_FALSE(IdentityBool()->IsBoundToComponent());
    auto full = FullBool(true);
    EXPECT_FALSE(full->IsBoundToComponent());
    ASSERT_TRUE(full->GetFallback());
    EXPECT_TRUE(full->GetValue());

    // A fallback slot taken by another kind: the identity-only handle finds nothing, the full
    // one works on a fallback of its own that the table refused.
    const std::string other = "AB780BE6-274B-4E55-895C-8C30BCF43426";
    table->Add(
        std::make_shared<StringProperty>("text", kComponent + "-" + other, "n", kGroup, "g"));
    auto identity = std::make_shared<UInt32Input>(agent, table, kComponent, other, kGroup);
    EXPECT_FALSE(identity->GetFallback());
    EXPECT_EQ(identity->GetValue(), 0u);
    auto own = std::make_shared<UInt32Input>(9u, agent, table, kComponent, other, "n", kGroup, "g");
    ASSERT_TRUE(own->GetFallback());
    EXPECT_EQ(own->GetValue(), 9u);
    // Find still returns the StringProperty added first, so the full handle's fallback, holding 9,
    // lives outside the table.
    EXPECT_NE(table->Find(kComponent + "-" + other, kGroup), own->GetFallback());
}

TEST_F(ExternalAppPropertyTest, WithoutAgentTheFullConstructorFallsBack) {
    // With a null agent, the full constructor goes straight to a fallback, and SetValue changes it
    // locally.
    auto input = std::make_shared<BoolInput>(true, nullptr, table, kComponent, kGuid, "Overtemp",
                                             kGroup, "Error");
    ASSERT_TRUE(input->GetFallback());
    EXPECT_TRUE(input->GetValue());
    input->SetValue(false);
    EXPECT_FALSE(input->GetValue());
}

TEST_F(ExternalAppPropertyTest, ComponentPropertyThatIsGoneIsNotReplaced) {
    AddComponentProperty<BoolProperty>(true, kGuid, kGroup);
    auto input = FullBool(false);
    EXPECT_TRUE(input->GetValue());
    {
        // Emptying the agent's tables under their lock leaves the handle unbound: it does not turn
        // to a fallback, reads false, and SetValue records no request.
        std::lock_guard<VorelMutex> guard(agent->componentTablesLock);
        agent->componentTables.clear();
    }
    EXPECT_FALSE(input->IsBoundToComponent());
    EXPECT_FALSE(input->GetFallback());
    EXPECT_FALSE(input->GetValue());
    input->SetValue(true);
    EXPECT_TRUE(recorder->Calls().empty());
}

// Properties of this application itself are looked up in the manager's table, and setting
// them asks nobody.
class OwnComponentTest : public ExternalAppPropertyTest {
  protected:
    // ClientOptions is shared by the whole process, so the own component guid is saved here and
    // put back in TearDown for the tests that follow.
    void SetUp() override {
        saved_ = ClientOptions().ownComponentGuid;
        ClientOptions().ownComponentGuid = kOwn;
    }
    void TearDown() override { ClientOptions().ownComponentGuid = saved_; }

    const std::string kOwn = "15C182D3-7F25-40AE-AF4E-36DAAD1DA4A4";

  private:
    std::string saved_;
};

TEST_F(OwnComponentTest, OwnPropertiesComeFromTheManagersTable) {
    EXPECT_EQ(ClientOptions().replyTimeout, 3000u);
    auto published = std::make_shared<BoolProperty>(true, kGuid, "Own flag", kGroup, "Error");
    table->Add(published);
    // The agent's table for the same component is not consulted.
    AddComponentProperty<BoolProperty>(false, kGuid, kGroup, "n", "g", kOwn);
    auto input =
        std::make_shared<BoolInput>(false, agent, table, kOwn, kGuid, "Own flag", kGroup, "Error");
    EXPECT_TRUE(input->IsBoundToComponent());
    EXPECT_TRUE(input->GetValue());
    // The write lands straight in the manager's published property, and no request goes out.
    input->SetValue(false);
    EXPECT_FALSE(published->GetValue());
    EXPECT_TRUE(recorder->Calls().empty());
}

}  // namespace
