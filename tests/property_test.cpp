/*
 * Tests the property kinds BoolProperty, UInt32Property, UInt64Property and StringProperty, and
 * the Property base they share. A real change notifies plain subscribers in subscription order and
 * then keyed subscribers in key order, each handed the property itself. The subscriber list exists
 * only after the first Subscribe. Number kinds parse by the std::stoul and std::stoull rules and
 * throw on failure without changing the value. Callbacks run without the value lock held, and
 * writers, readers and subscribers may act on one property from several threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "properties/bool_property.h"
#include "properties/string_property.h"
#include "properties/uint32_property.h"
#include "properties/uint64_property.h"

namespace {

const char kGuid[] = "0408005B-049A-4D23-B206-FDF6B6CD598E";
const char kName[] = "Last reported printhead maintenance reminder";
const char kGroupGuid[] = "DDBEF7F4-B738-4AAB-8B04-91C603752F24";
const char kGroupName[] = "App messaging";

template <class T, class V>
std::shared_ptr<T> Make(V value) {
    return std::make_shared<T>(value, kGuid, kName, kGroupGuid, kGroupName);
}

// Counts notifications and remembers what each one was handed.
struct Recorder {
    std::vector<std::shared_ptr<Property>> seen;
    // The callback captures this, so the Recorder must outlive every property that can still call
    // it.
    PropertyCallback Callback() {
        return [this](std::shared_ptr<Property> property) { seen.push_back(property); };
    }
};

}  // namespace

TEST(Property, KeepsItsIdentityInOrder) {
    auto property = Make<UInt64Property>(uint64_t{12});
    EXPECT_EQ(property->GetGuid(), kGuid);
    EXPECT_EQ(property->GetName(), kName);
    EXPECT_EQ(property->GetGroupGuid(), kGroupGuid);
    EXPECT_EQ(property->GetGroupName(), kGroupName);
}

TEST(Property, NotifiesSubscribersInOrderWithItselfOnlyOnRealChange) {
    auto property = Make<BoolProperty>(false);
    std::vector<int> order;
    std::shared_ptr<Property> handed;
    property->Subscribe([&](std::shared_ptr<Property> p) {
        order.push_back(1);
        handed = p;
    });
    property->Subscribe([&](std::shared_ptr<Property>) { order.push_back(2); });

    property->SetValue(false);
    EXPECT_TRUE(order.empty());
    property->SetValue(true);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // The callback receives the same shared_ptr the test holds, so the property hands out a
    // pointer to itself.
    EXPECT_EQ(handed, property);
    property->SetValue(true);
    EXPECT_EQ(order.size(), 2u);
}

TEST(Property, SubscriberListIsCreatedByFirstSubscribeOnly) {
    auto property = Make<UInt32Property>(uint32_t{1});
    // SetValue with no subscriber must not create the list; only Subscribe does.
    property->SetValue(2);  // nobody to tell; must not fail
    EXPECT_FALSE(property->HasSubscriberList());
    Recorder recorder;
    property->Subscribe(recorder.Callback());
    EXPECT_TRUE(property->HasSubscriberList());
}

TEST(Property, KeyedSubscribersFollowPlainOnesInKeyOrderAndCanBeRemoved) {
    auto property = Make<UInt32Property>(uint32_t{0});
    std::vector<std::string> order;
    // SubscribeKeyed returns the key that UnsubscribeKeyed takes later.
    const uint32_t first = property->SubscribeKeyed([&](auto) { order.push_back("k0"); });
    property->SubscribeKeyed([&](auto) { order.push_back("k1"); });
    property->Subscribe([&](auto) { order.push_back("plain"); });
    property->SetValue(1);
    EXPECT_EQ(order, (std::vector<std::string>{"plain", "k0", "k1"}));

    EXPECT_TRUE(property->UnsubscribeKeyed(first));
    // A key can be removed only once; a second removal reports false.
    EXPECT_FALSE(property->UnsubscribeKeyed(first));
    order.clear();
    property->SetValue(2);
    EXPECT_EQ(order, (std::vector<std::string>{"plain", "k1"}));
}

TEST(Property, KeyedSubscribersAreSkippedWhileAnotherThreadHoldsTheMutex) {
    auto property = Make<UInt32Property>(uint32_t{0});
    std::atomic<int> keyedCalls{0};
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    // A keyed callback running on another thread holds the property's mutex meanwhile.
    property->SubscribeKeyed([&](auto) {
        ++keyedCalls;
        // Only the first call blocks, on the holder thread. exchange turns the flag true once, so
        // any later call passes straight through.
        if (!inside.exchange(true)) {
            while (!release) std::this_thread::yield();
        }
    });
    std::thread holder([&] { property->SetValue(1); });
    while (!inside) std::this_thread::yield();
    property->SetValue(2);  // must not wait for the holder
    // The keyed callback ran once, on the holder. The second SetValue skipped keyed subscribers
    // instead of blocking on the held mutex.
    EXPECT_EQ(keyedCalls, 1);
    release = true;
    holder.join();
}

TEST(Property, CallbackWithExpiredWeakTargetDoesNothing) {
    auto property = Make<BoolProperty>(false);
    int calls = 0;
    auto target = std::make_shared<int>(0);
    std::weak_ptr<int> weak = target;
    // The callback keeps only a weak_ptr. Once the target is reset, lock() yields null and nothing
    // is counted.
    property->Subscribe([weak, &calls](auto) {
        if (auto alive = weak.lock()) ++calls;
    });
    target.reset();
    property->SetValue(true);
    EXPECT_EQ(calls, 0);
}

TEST(BoolProperty, ParsesFalseOnlyFromTheWordFalseInAnyCase) {
    struct Case {
        std::string text;
        bool value;
    };
    const std::vector<Case> cases = {
        {"false", false}, {"False", false}, {"FALSE", false}, {"fAlSe", false},
        {"true", true},   {"", true},       {"0", true},      {"no", true},
        {" false", true}, {"falsey", true}, {"falsE", false}, {"fals", true},
    };
    for (const auto& c : cases) {
        // Starting from the opposite value makes each case a real change. The text constructor is
        // then checked to parse the same way.
        auto property = Make<BoolProperty>(!c.value);
        property->FromString(c.text);
        EXPECT_EQ(property->GetValue(), c.value) << '"' << c.text << '"';
        EXPECT_EQ(property->ToString(), c.value ? "True" : "False");
        auto fromText =
            std::make_shared<BoolProperty>(c.text, kGuid, kName, kGroupGuid, kGroupName);
        EXPECT_EQ(fromText->GetValue(), c.value) << '"' << c.text << '"';
    }
}

namespace {
struct UnsignedCase {
    std::string text;
    bool ok;
    uint64_t value;     // when ok
    std::string error;  // "invalid" or "range" when not ok
};
}  // namespace

TEST(UInt32Property, FollowsTheUnsignedRule) {
    const std::vector<UnsignedCase> cases = {
        {"0", true, 0, ""},
        {"42", true, 42, ""},
        {" 42abc", true, 42, ""},
        {"\t+7", true, 7, ""},
        {"-1", true, 4294967295u, ""},
        {"-4294967295", true, 1, ""},
        {"4294967295", true, 4294967295u, ""},
        {"0004294967295", true, 4294967295u, ""},
        {"4294967296", false, 0, "range"},
        {"99999999999999999999999", false, 0, "range"},
        {"abc", false, 0, "invalid"},
        {"", false, 0, "invalid"},
        {"-", false, 0, "invalid"},
        {"+ 1", false, 0, "invalid"},
    };
    for (const auto& c : cases) {
        auto property = Make<UInt32Property>(uint32_t{77});
        if (c.ok) {
            property->FromString(c.text);
            EXPECT_EQ(property->GetValue(), c.value) << '"' << c.text << '"';
            continue;
        }
        try {
            property->FromString(c.text);
            ADD_FAILURE() << '"' << c.text << "\" did not throw";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(c.error, "invalid") << c.text;
            EXPECT_STREQ(e.what(), "invalid stoul argument");
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(c.error, "range") << c.text;
            EXPECT_STREQ(e.what(), "stoul argument out of range");
        }
        EXPECT_EQ(property->GetValue(), 77u) << "a failed parse changes nothing";
    }
}

TEST(UInt64Property, FollowsTheUnsignedRuleOn64Bits) {
    const std::vector<UnsignedCase> cases = {
        {"4294967296", true, 4294967296ull, ""},
        {"-1", true, 18446744073709551615ull, ""},
        {"18446744073709551615", true, 18446744073709551615ull, ""},
        {" 12xyz", true, 12, ""},
        {"18446744073709551616", false, 0, "range"},
        {"letters", false, 0, "invalid"},
    };
    for (const auto& c : cases) {
        auto property = Make<UInt64Property>(uint64_t{77});
        if (c.ok) {
            property->FromString(c.text);
            EXPECT_EQ(property->GetValue(), c.value) << '"' << c.text << '"';
            continue;
        }
        try {
            property->FromString(c.text);
            ADD_FAILURE() << '"' << c.text << "\" did not throw";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(c.error, "invalid") << c.text;
            EXPECT_STREQ(e.what(), "invalid stoull argument");
        } catch (const std::out_of_range& e) {
            EXPECT_EQ(c.error, "range") << c.text;
            EXPECT_STREQ(e.what(), "stoull argument out of range");
        }
        EXPECT_EQ(property->GetValue(), 77u);
    }
}

TEST(UInt32Property, ConstructorFromTextThrowsLikeFromString) {
    EXPECT_EQ(
        std::make_shared<UInt32Property>(std::string("12"), kGuid, kName, kGroupGuid, kGroupName)
            ->GetValue(),
        12u);
    // The text constructor parses like FromString and lets the exception out, so the whole
    // construction fails.
    EXPECT_THROW(
        std::make_shared<UInt32Property>(std::string("x"), kGuid, kName, kGroupGuid, kGroupName),
        std::invalid_argument);
}

TEST(Property, FromStringNotifiesOnlyWhenTheParsedValueDiffers) {
    auto property = Make<UInt32Property>(uint32_t{5});
    Recorder recorder;
    property->Subscribe(recorder.Callback());
    property->FromString("5");
    // " 5 apples" parses to 5, which equals the current value, so no one is notified.
    property->FromString(" 5 apples");
    EXPECT_TRUE(recorder.seen.empty());
    property->FromString("6");
    EXPECT_EQ(recorder.seen.size(), 1u);
    EXPECT_EQ(property->ToString(), "6");
}

TEST(Property, QuietVariantsStoreWithoutNotifying) {
    Recorder recorder;
    auto flag = Make<BoolProperty>(false);
    auto number = Make<UInt32Property>(uint32_t{1});
    auto big = Make<UInt64Property>(uint64_t{1});
    auto text = Make<StringProperty>(std::string("a"));
    // Casting to Property* lets one loop subscribe the recorder to all four kinds through the base
    // interface.
    for (Property* p : {static_cast<Property*>(flag.get()), static_cast<Property*>(number.get()),
                        static_cast<Property*>(big.get()), static_cast<Property*>(text.get())}) {
        p->Subscribe(recorder.Callback());
    }
    flag->SetValueQuietly(true);
    EXPECT_TRUE(flag->GetValue());
    flag->FromStringQuietly("false");
    EXPECT_FALSE(flag->GetValue());
    number->FromStringQuietly("9");
    EXPECT_EQ(number->GetValue(), 9u);
    big->FromStringQuietly("10000000000");
    EXPECT_EQ(big->GetValue(), 10000000000ull);
    text->FromStringQuietly("b");
    EXPECT_EQ(text->GetValue(), "b");
    EXPECT_TRUE(recorder.seen.empty());
    // Quiet parsing still throws on bad text and keeps the earlier value 9.
    EXPECT_THROW(number->FromStringQuietly("nine"), std::invalid_argument);
    EXPECT_EQ(number->GetValue(), 9u);
}

TEST(Property, TextFormsRoundTrip) {
    auto number = Make<UInt32Property>(uint32_t{0});
    EXPECT_EQ(number->ToString(), "0");
    number->SetValue(4294967295u);
    EXPECT_EQ(number->GetValueString(), "4294967295");
    auto big = Make<UInt64Property>(uint64_t{18446744073709551615ull});
    auto copy = Make<UInt64Property>(uint64_t{0});
    // The largest 64-bit value survives a trip through ToString and FromString.
    copy->FromString(big->ToString());
    EXPECT_EQ(copy->GetValue(), big->GetValue());
    auto text = Make<StringProperty>(std::string("Active|1|2"));
    auto textCopy = Make<StringProperty>(std::string());
    // Bars in a string value are not escaped and come back unchanged.
    textCopy->FromString(text->ToString());
    EXPECT_EQ(textCopy->GetValue(), "Active|1|2");
}

TEST(StringProperty, ComparesWholeTextsBeforeNotifying) {
    auto state = Make<StringProperty>(std::string("Inactive"));
    Recorder recorder;
    state->Subscribe(recorder.Callback());
    state->SetValue("Inactive");
    EXPECT_TRUE(recorder.seen.empty());
    state->SetValue("Inactiv");
    // Texts compare at full length, embedded null included, so the 9-character "Inactiv\0e"
    // differs from "Inactiv" and notifies again.
    state->SetValue(std::string("Inactiv\0e", 9));
    EXPECT_EQ(recorder.seen.size(), 2u);
}

TEST(StringProperty, SetValueUnlessLeavesTheKeptValueAlone) {
    struct Case {
        const char* current;
        const char* value;
        const char* after;
        bool notified;
    };
    // The kept value is "Reactivate", compared exactly.
    const Case cases[] = {
        {"Reactivate", "Active", "Reactivate", false},
        {"Inactive", "Active", "Active", true},
        {"Active", "Active", "Active", false},
        {"Reactivate|1", "Active|2", "Active|2", true},
        {"reactivate", "Active", "Active", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        auto state = Make<StringProperty>(std::string(c.current));
        Recorder recorder;
        state->Subscribe(recorder.Callback());
        // SetValueUnless leaves the value alone only when the current value equals the first
        // argument exactly. "Reactivate|1" and lower-case "reactivate" are both replaced.
        state->SetValueUnless("Reactivate", c.value);
        EXPECT_EQ(state->GetValue(), c.after);
        EXPECT_EQ(recorder.seen.size(), c.notified ? 1u : 0u);
        // ReadValue passes the stored string to the function and returns its result.
        EXPECT_EQ(state->ReadValue([](const std::string& value) { return value.size(); }),
                  std::string(c.after).size());
    }
}

TEST(StringProperty, CallbacksRunWithoutTheValueLockHeld) {
    auto state = Make<StringProperty>(std::string("Inactive"));
    std::string seenFromOtherThread;
    state->Subscribe([&](std::shared_ptr<Property> p) {
        // Reading from another thread would deadlock if the value lock were still held.
        std::thread reader([&] { seenFromOtherThread = p->ToString(); });
        // Joining inside the callback makes the reader's ToString finish before SetValue returns.
        reader.join();
    });
    state->SetValue("Active");
    EXPECT_EQ(seenFromOtherThread, "Active");
}

TEST(Property, ConcurrentWritersReadersAndSubscribersStaySound) {
    auto state = Make<StringProperty>(std::string("Inactive"));
    auto flag = Make<BoolProperty>(false);
    std::atomic<int> notifications{0};
    std::atomic<bool> subscribed{false};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    // Writers keep going until every subscription is in, so the two really overlap.
    threads.emplace_back([&] {
        for (int i = 0; i < 2000 || !subscribed; ++i)
            state->SetValue(i % 2 ? "Active" : "Inactive");
    });
    threads.emplace_back([&] {
        for (int i = 0; i < 2000 || !subscribed; ++i) flag->SetValue(i % 2 == 0);
    });
    threads.emplace_back([&] {
        while (!stop) {
            // A reader must only ever see one of the two whole values written, never a mixed
            // string.
            const std::string value = state->GetValue();
            EXPECT_TRUE(value == "Active" || value == "Inactive") << value;
            (void)flag->GetValue();
        }
    });
    threads.emplace_back([&] {
        // Subscribing while another thread notifies must not pull the list away from it.
        for (int i = 0; i < 50; ++i) {
            state->Subscribe([&](auto) { ++notifications; });
            flag->Subscribe([&](auto) { ++notifications; });
            std::this_thread::yield();
        }
        subscribed = true;
    });
    // The reader is stopped only after the writers and the subscriber thread end, so it overlaps
    // all of them.
    threads[0].join();
    threads[1].join();
    threads[3].join();
    stop = true;
    threads[2].join();
    // At least one notification shows that some subscription landed while the writers still ran.
    EXPECT_GT(notifications, 0);
}
