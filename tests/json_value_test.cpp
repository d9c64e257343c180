#include "json/json_value.h"

#include <gtest/gtest.h>

#include <boost/thread/thread.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "json/json_writer.h"

namespace {

std::string Written(const JSONValue& value) {
    std::ostringstream out;
    WriteJSON(out, value);
    return out.str();
}

// [[...[7]...]] nested depth times, built without recursion.
JSONValue NestedArrays(size_t depth) {
    JSONValue value(int64_t{7});
    for (size_t i = 0; i < depth; ++i) {
        JSONArray array;
        array.Append(std::move(value));
        value = JSONValue(std::move(array));
    }
    return value;
}

}  // namespace

TEST(JSONValue, ConstructorsSetKindAndAlternative) {
    EXPECT_EQ(JSONValue().kind, JSONKind::Null);
    EXPECT_EQ(JSONValue(int64_t{-5}).integer, -5);
    EXPECT_EQ(JSONValue(int64_t{-5}).kind, JSONKind::Integer);
    EXPECT_EQ(JSONValue(2.5).real, 2.5);
    EXPECT_EQ(JSONValue(2.5).kind, JSONKind::Real);
    EXPECT_TRUE(JSONValue(true).boolean);
    EXPECT_EQ(JSONValue(false).kind, JSONKind::Bool);
    EXPECT_EQ(JSONValue("text").string, "text");
    EXPECT_EQ(JSONValue("text").kind, JSONKind::String);
    std::string moved = "moved";
    EXPECT_EQ(JSONValue(std::move(moved)).string, "moved");
    JSONObject object;
    object["a"] = JSONValue(int64_t{1});
    const JSONValue fromObject(object);
    EXPECT_EQ(fromObject.kind, JSONKind::Object);
    EXPECT_EQ(object.size(), 1u);  // copied, not taken
    EXPECT_EQ(Written(fromObject), "{\"a\": 1}");
    JSONArray array;
    array.Append(JSONValue(true));
    const JSONValue fromArray(std::move(array));
    EXPECT_EQ(fromArray.kind, JSONKind::Array);
    EXPECT_EQ(Written(fromArray), "[true]");
}

TEST(JSONValue, CopyIsDeepAndTakesOnlyTheActiveAlternative) {
    JSONValue source(JSONObject{});
    source.object["list"] = JSONValue(JSONArray{});
    source.string = "stale";  // not the active alternative
    source.integer = 99;

    JSONValue copy(source);
    EXPECT_EQ(copy.kind, JSONKind::Object);
    EXPECT_TRUE(copy.string.empty());
    EXPECT_EQ(copy.integer, 0);

    // Changing the source afterwards does not reach the copy, at any depth.
    JSONValue* list = source.object.Find("list");
    ASSERT_NE(list, nullptr);
    list->array.Append(JSONValue(int64_t{1}));
    EXPECT_EQ(Written(copy), "{\"list\": []}");

    JSONValue assigned(int64_t{3});
    assigned = source;
    EXPECT_EQ(Written(assigned), "{\"list\": [1]}");
    const JSONValue& itself = assigned;
    assigned = itself;  // self-assignment keeps the value
    EXPECT_EQ(Written(assigned), "{\"list\": [1]}");
}

TEST(JSONValue, MoveAssignmentLeavesTheOtherAlternativesAlone) {
    JSONValue target("keep");
    target.object["x"] = JSONValue(true);
    target = JSONValue(int64_t{12});
    EXPECT_EQ(target.kind, JSONKind::Integer);
    EXPECT_EQ(target.integer, 12);
    EXPECT_EQ(target.string, "keep");
    EXPECT_EQ(target.object.size(), 1u);

    JSONArray array;
    array.Append(JSONValue("e"));
    target = JSONValue(std::move(array));
    EXPECT_EQ(target.kind, JSONKind::Array);
    EXPECT_EQ(target.string, "keep");
    EXPECT_EQ(Written(target), "[\"e\"]");

    JSONValue moved(std::move(target));
    EXPECT_EQ(Written(moved), "[\"e\"]");
    EXPECT_TRUE(moved.string.empty());  // a move takes the active alternative only
}

TEST(JSONValue, MoveAssignmentFromItsOwnDescendant) {
    JSONValue root(JSONObject{});
    root.object["child"] = JSONValue(JSONObject{});
    root.object["child"].object["leaf"] = JSONValue("deep");
    root = std::move(*root.object.Find("child"));
    EXPECT_EQ(Written(root), "{\"leaf\": \"deep\"}");

    JSONArray array;
    array.Append(JSONValue(JSONArray{}));
    JSONValue list(std::move(array));
    list = std::move(*const_cast<JSONValue*>(&list.array[0]));
    EXPECT_EQ(Written(list), "[]");
}

TEST(JSONObject, MemberAccessFindAndInsert) {
    JSONObject object;
    const JSONValue* found = nullptr;
    EXPECT_FALSE(object.Find("a", &found));
    EXPECT_EQ(object.Find("a"), nullptr);
    EXPECT_TRUE(object.empty());  // lookups never insert

    EXPECT_EQ(object["a"].kind, JSONKind::Null);  // access inserts Null
    EXPECT_EQ(object.size(), 1u);

    EXPECT_TRUE(object.Insert("b", JSONValue(int64_t{1})));
    EXPECT_FALSE(object.Insert("b", JSONValue(int64_t{2})));  // the first one stays
    ASSERT_TRUE(object.Find("b", &found));
    EXPECT_EQ(found->integer, 1);

    // Byte-wise order: upper case before lower case, a prefix before its extensions.
    object["B"];
    object["ab"];
    std::string names;
    for (const auto& member : object) names += member.first + " ";
    EXPECT_EQ(names, "B a ab b ");
}

TEST(JSONValue, DeepTreesAreCopiedWrittenAndFreedWithoutRecursion) {
    // On a small stack, so that any recursion over the depth of the tree overflows it.
    boost::thread::attributes smallStack;
    smallStack.set_stack_size(256 * 1024);
    boost::thread worker(smallStack, [] {
        const size_t depth = 100000;
        JSONValue deep = NestedArrays(depth);
        JSONValue copy(deep);
        const std::string text = Written(copy);
        ASSERT_EQ(text.size(), 2 * depth + 1);
        EXPECT_EQ(text.substr(depth - 2, 5), "[[7]]");

        // A deep tree in an alternative that is no longer the active one is freed as well.
        JSONValue holder(JSONObject{});
        holder.object["nested"] = std::move(deep);
        holder = JSONValue(int64_t{1});
    });
    worker.join();
}

TEST(JSONValue, ContainersTakenOutOfAValueAndPutBack) {
    // How message code uses the views: an object moved out of a parsed value, an array copied
    // out of a member and put back.
    JSONValue parsed(JSONObject{});
    parsed.object["list"] = JSONValue(JSONArray{});
    JSONObject root(std::move(parsed.object));
    EXPECT_EQ(parsed.kind, JSONKind::Object);
    EXPECT_TRUE(parsed.object.empty());  // taken
    ASSERT_EQ(root.size(), 1u);

    JSONArray list = root.Find("list")->array;
    list.Append(JSONValue("entry"));
    EXPECT_TRUE(root.Find("list")->array.empty());  // a copy
    root["list"] = JSONValue(std::move(list));
    EXPECT_TRUE(list.empty());
    JSONObject assigned;
    assigned["old"] = JSONValue(int64_t{1});
    assigned = root;
    EXPECT_EQ(Written(JSONValue(assigned)), "{\"list\": [\"entry\"]}");
    assigned = std::move(root);
    EXPECT_TRUE(root.empty());
    EXPECT_EQ(Written(JSONValue(std::move(assigned))), "{\"list\": [\"entry\"]}");
}

TEST(JSONValue, AlternativesWrittenThroughInactiveViews) {
    // A value whose string, object and array all hold something: copies and moves take the
    // active one only, and the source keeps the rest.
    JSONValue all("text");
    all.object["k"] = JSONValue(true);
    all.array.Append(JSONValue(int64_t{3}));
    EXPECT_EQ(all.kind, JSONKind::String);
    EXPECT_EQ(all.string, "text");

    const JSONValue copy(all);
    EXPECT_EQ(copy.string, "text");
    EXPECT_TRUE(copy.object.empty());
    EXPECT_TRUE(copy.array.empty());

    JSONValue moved(std::move(all));
    EXPECT_EQ(moved.string, "text");
    EXPECT_TRUE(moved.object.empty());
    EXPECT_EQ(all.object.size(), 1u);
    EXPECT_EQ(all.array.size(), 1u);
    EXPECT_TRUE(all.string.empty());

    // Assigning an array replaces only the array alternative.
    JSONArray replacement;
    replacement.Append(JSONValue("r"));
    all = JSONValue(std::move(replacement));
    EXPECT_EQ(Written(all), "[\"r\"]");
    EXPECT_EQ(all.object.size(), 1u);
    all = JSONValue();
    EXPECT_EQ(all.kind, JSONKind::Null);
    EXPECT_EQ(all.array.size(), 1u);
}

TEST(JSONValue, TrimGivesBackWhatAThreadKeepsBeyondTheBound) {
    std::thread worker([] {
        {
            JSONObject object;
            for (int i = 0; i < 3000; ++i) object["m" + std::to_string(i)] = JSONValue("text");
        }
        const size_t kept = json_node::KeptBlocks();
        EXPECT_GT(kept, 8u * 32u);
        json_node::TrimKeptBlocks(32);
        EXPECT_LE(json_node::KeptBlocks(), 8u * 32u);
        EXPECT_GT(json_node::KeptBlocks(), 0u);
        json_node::TrimKeptBlocks(0);
        EXPECT_EQ(json_node::KeptBlocks(), 0u);
        JSONObject again;
        again["a"] = JSONValue("b");  // taken from the C library again
        EXPECT_EQ(again.size(), 1u);
    });
    worker.join();
}

TEST(JSONValue, AThreadMayKeepMoreBlocksThanTheDefaultBound) {
    const auto keptAfterABigTree = [] {
        {
            JSONObject object;
            for (int i = 0; i < 3000; ++i) object["m" + std::to_string(i)] = JSONValue("text");
        }
        const size_t kept = json_node::KeptBlocks();
        json_node::TrimKeptBlocks(0);
        return kept;
    };
    std::thread worker([&] {
        const size_t byDefault = keptAfterABigTree();
        json_node::SetKeptBlocksBound(1u << 16);
        const size_t raised = keptAfterABigTree();
        json_node::SetKeptBlocksBound(0);
        EXPECT_EQ(keptAfterABigTree(), byDefault);
        EXPECT_LE(byDefault, 8u * 1024u);
        EXPECT_GE(raised, 2u * 3000u);  // every map entry and every string node
    });
    worker.join();
}

TEST(JSONValue, TreesFreedOnOtherThreadsAndAtThreadExit) {
    // Freed blocks are kept per thread: a tree made on one thread and freed on another, and a
    // tree freed by a thread's own exit after its kept blocks are gone, must both be freed once.
    auto tree = [](int n) {
        JSONObject object;
        for (int i = 0; i < n; ++i)
            object["m" + std::to_string(i)] = JSONValue("a long member text");
        return JSONValue(std::move(object));
    };
    std::vector<JSONValue> made;
    std::thread maker([&] {
        for (int i = 0; i < 4; ++i) made.push_back(tree(2000));
    });
    maker.join();
    std::thread freer([&] { made.clear(); });
    freer.join();

    std::thread exiting([&] {
        static thread_local JSONValue late;  // made before the thread's kept blocks
        late = tree(10);
        JSONValue early = tree(3000);  // fills the thread's kept blocks when freed
    });
    exiting.join();
    EXPECT_EQ(Written(tree(1)), "{\"m0\": \"a long member text\"}");
}
