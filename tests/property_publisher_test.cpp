/*
 * Exercises PropertyPublisher, which publishes properties under a key of group GUID and property
 * GUID and applies a stored text value to a property as it is published. It also turns every later
 * real change of a tracked property into a change record. A consumer takes the records with
 * TakeRecords and can first wait on GetRecordsEvent. The tests cover refusing a duplicate key,
 * quiet one-time use of stored values, dropping texts the property's kind cannot parse, the exact
 * record text, and delivery to another thread.
 */
#include "properties/property_publisher.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "properties/uint32_property.h"
#include "properties/uint64_property.h"

namespace {

const char kGuid[] = "0408005B-049A-4D23-B206-FDF6B6CD598E";
const char kName[] = "Last reported printhead maintenance reminder";
const char kGroupGuid[] = "DDBEF7F4-B738-4AAB-8B04-91C603752F24";
const char kGroupName[] = "App messaging";
// The property text is "groupGuid:guid|groupName:name". A change line appends "=" and the value.
const char kPropertyText[] =
    "DDBEF7F4-B738-4AAB-8B04-91C603752F24:0408005B-049A-4D23-B206-FDF6B6CD598E|App "
    "messaging:Last reported printhead maintenance reminder";

std::shared_ptr<UInt64Property> MakeLastReported(uint64_t value = 0) {
    return std::make_shared<UInt64Property>(value, kGuid, kName, kGroupGuid, kGroupName);
}

// Keeps what the publication reports about stored values it dropped.
class DropRecordingPublisher : public PropertyPublisher {
  public:
    DropRecordingPublisher() : PropertyPublisher(L"dropping") {}
    struct Drop {
        std::string key, text;
    };
    std::vector<Drop> drops;

  protected:
    // Overrides the hook the publisher calls for a stored text the property cannot take. The key
    // is rebuilt with PropertyKey, which the drop test shows joins group GUID and GUID with a
    // colon.
    void StoredValueDropped(const Property& property, const std::string& text) override {
        drops.push_back(Drop{PropertyKey(property.GetGroupGuid(), property.GetGuid()), text});
    }
};

class PropertyPublisherTest : public ::testing::Test {
  protected:
    std::shared_ptr<PropertyPublisher> publisher =
        std::make_shared<PropertyPublisher>(L"test publisher");
};

}  // namespace

TEST_F(PropertyPublisherTest, PublishesOnceAndRefusesTheSameIdentity) {
    auto first = MakeLastReported(1);
    auto second = MakeLastReported(2);
    EXPECT_TRUE(publisher->PublishTracked(first));
    // Same group and GUID as first, so this publication is refused and the table keeps first.
    EXPECT_FALSE(publisher->PublishTracked(second));
    EXPECT_EQ(publisher->Find(kGuid, kGroupGuid), first);
    second->SetValue(3);
    EXPECT_TRUE(publisher->TakeRecords().empty()) << "the refused property is not tracked";
}

TEST_F(PropertyPublisherTest, ResultOfAddWhenTheTableHoldsTheKeyAlready) {
    ASSERT_TRUE(publisher->Add(MakeLastReported(5)));
    EXPECT_FALSE(publisher->PublishTracked(MakeLastReported(6)));
}

TEST_F(PropertyPublisherTest, StoredValueIsAppliedQuietlyAndConsumedOnce) {
    // StoreValue takes the group GUID before the property GUID, the reverse of Find's argument
    // order.
    publisher->StoreValue(kGroupGuid, kGuid, "12");
    auto property = MakeLastReported(0);
    int notifications = 0;
    property->Subscribe([&](auto) { ++notifications; });
    ASSERT_TRUE(publisher->PublishTracked(property));
    EXPECT_EQ(property->GetValue(), 12u);
    // Applying the stored value notifies no subscriber and adds no record, and the stored entry is
    // removed once used.
    EXPECT_EQ(notifications, 0);
    EXPECT_TRUE(publisher->TakeRecords().empty());
    EXPECT_FALSE(publisher->HasStoredValue(kGroupGuid, kGuid));
}

// A stored text the property's kind cannot parse must not escape the publication: it is dropped
// once, reported, and the property is published and tracked with its own value.
TEST(PropertyPublisherDropTest, StoredValueThePropertyCannotTakeIsDropped) {
    struct Case {
        bool wide;  // UInt64Property, else UInt32Property
        const char* text;
    };
    const Case cases[] = {
        {false, "abc"}, {false, "99999999999999999999"}, {false, "4294967296"},
        {true, ""},     {true, "99999999999999999999"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.wide ? "64 bits, " : "32 bits, ") + "\"" + c.text + "\"");
        auto publisher = std::make_shared<DropRecordingPublisher>();
        publisher->StoreValue(kGroupGuid, kGuid, c.text);
        std::shared_ptr<Property> property;
        if (c.wide) {
            property =
                std::make_shared<UInt64Property>(uint64_t{7}, kGuid, kName, kGroupGuid, kGroupName);
        } else {
            property = std::make_shared<UInt32Property>(7u, kGuid, kName, kGroupGuid, kGroupName);
        }
        bool published = false;
        // The parse failure has to be handled inside the publication, so no exception may reach
        // the caller.
        ASSERT_NO_THROW(published = publisher->PublishTracked(property));
        EXPECT_TRUE(published);
        EXPECT_EQ(property->ToString(), "7");
        EXPECT_FALSE(publisher->HasStoredValue(kGroupGuid, kGuid));
        EXPECT_EQ(publisher->Find(kGuid, kGroupGuid), property);
        ASSERT_EQ(publisher->drops.size(), 1u);
        EXPECT_EQ(publisher->drops[0].key, std::string(kGroupGuid) + ":" + kGuid);
        EXPECT_EQ(publisher->drops[0].text, c.text);
        EXPECT_TRUE(publisher->TakeRecords().empty());

        // Still tracked: the next change is recorded as usual.
        property->FromString("8");
        const auto records = publisher->TakeRecords();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].changeLine, std::string(kPropertyText) + "=8");
    }
}

TEST(PropertyPublisherDropTest, PlainPublisherDropsQuietly) {
    auto publisher = std::make_shared<PropertyPublisher>(L"plain");
    publisher->StoreValue(kGroupGuid, kGuid, "abc");
    auto property = std::make_shared<UInt32Property>(3u, kGuid, kName, kGroupGuid, kGroupName);
    // Without an override of the drop hook, the publication still succeeds and nothing is thrown.
    EXPECT_NO_THROW(EXPECT_TRUE(publisher->PublishTracked(property)));
    EXPECT_EQ(property->GetValue(), 3u);
    EXPECT_FALSE(publisher->HasStoredValue(kGroupGuid, kGuid));
}

TEST_F(PropertyPublisherTest, WithoutStoredValueThePropertyKeepsItsOwn) {
    // A stored value under another property GUID is neither applied here nor consumed.
    publisher->StoreValue(kGroupGuid, "OTHER", "99");
    auto property = MakeLastReported(7);
    ASSERT_TRUE(publisher->PublishTracked(property));
    EXPECT_EQ(property->GetValue(), 7u);
    EXPECT_TRUE(publisher->HasStoredValue(kGroupGuid, "OTHER"));
}

TEST_F(PropertyPublisherTest, RecordsEachRealChangeWithTheExactLines) {
    auto property = MakeLastReported(0);
    ASSERT_TRUE(publisher->PublishTracked(property));
    property->SetValue(12);
    property->SetValue(12);
    // Setting the same value twice signals once. The first immediate wait sees one signal and the
    // second sees none, so the first wait uses up the signal.
    EXPECT_EQ(publisher->GetRecordsEvent().Wait(1u, 0u), 1u);
    EXPECT_EQ(publisher->GetRecordsEvent().Wait(1u, 0u), 0u);

    const auto records = publisher->TakeRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].propertyText, kPropertyText);
    EXPECT_EQ(records[0].changeLine, std::string(kPropertyText) + "=12");
    EXPECT_EQ(records[0].sourceName, L"test publisher");

    property->SetValue(13);
    property->SetValue(14);
    const auto more = publisher->TakeRecords();
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[1].changeLine, std::string(kPropertyText) + "=14");
}

TEST_F(PropertyPublisherTest, SeparatorsInNamesAreCopiedUnchanged) {
    // Colons, bars and equal signs in GUIDs and names pass through unescaped. The line is group
    // GUID "GR:P", ":", GUID "G|1", "|", group name "x:y", ":", name "a=b|c", then "=3".
    auto property = std::make_shared<UInt32Property>(uint32_t{0}, "G|1", "a=b|c", "GR:P", "x:y");
    ASSERT_TRUE(publisher->PublishTracked(property));
    property->SetValue(3);
    const auto records = publisher->TakeRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].changeLine, "GR:P:G|1|x:y:a=b|c=3");
}

TEST_F(PropertyPublisherTest, RecordingStopsWhenThePublisherIsGone) {
    auto property = MakeLastReported(0);
    ASSERT_TRUE(publisher->PublishTracked(property));
    // Dropping the only shared_ptr destroys the publisher while the property it tracked lives on.
    publisher.reset();
    property->SetValue(1);  // must not touch the destroyed publisher
    EXPECT_EQ(property->GetValue(), 1u);
}

TEST_F(PropertyPublisherTest, ConsumerOnAnotherThreadSeesEveryRecord) {
    auto property = MakeLastReported(0);
    ASSERT_TRUE(publisher->PublishTracked(property));
    constexpr int kChanges = 1000;
    size_t seen = 0;
    std::thread consumer([&] {
        while (seen < kChanges) {
            // A result of 0 means no signal came within the wait. The loop then stops, so a lost
            // signal shows up as a wrong count rather than a hang.
            if (publisher->GetRecordsEvent().Wait(1u, 5000u) == 0) break;
            seen += publisher->TakeRecords().size();
        }
    });
    // The consumer drains while this thread changes the value. A single take may return several
    // records, so seen counts records, not wakes.
    for (uint64_t i = 1; i <= kChanges; ++i) property->SetValue(i);
    consumer.join();
    EXPECT_EQ(seen, static_cast<size_t>(kChanges));
}
