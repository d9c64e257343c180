/*
 * Implements a tree of JSON values. Each JSONValue is a scalar word plus a word that packs its
 * kind in the low bits with a pointer to a heap node. A node holds string text, object members or
 * array elements, or, as an AllNode, all three at once, so that switching a value between kinds
 * keeps the other kinds' data. JSONSlot reads whichever node is held and creates or widens it on
 * write; JSONString, JSONObject and JSONArray work through those accessors. Freeing, copying and
 * moving trees use explicit work lists, so tree depth is bounded by memory rather than the stack.
 * TakeBlock and GiveBlock keep per-thread free lists of small blocks.
 */
#include "json/json_value.h"

#include <cstring>
#include <tuple>
#include <utility>

using json_node::AllNode;
using json_node::ArrayNode;
using json_node::Elements;
using json_node::Members;
using json_node::Node;
using json_node::ObjectNode;
using json_node::StringNode;
using json_node::Type;

namespace {

// Used when a slot holds no node, so that str(), begin() and end() can still return a reference or
// iterators; begin() equals end() on these.
const std::string kNoText;
const Members kNoMembers;
const Elements kNoElements;

// Any kind other than String or Object maps to Array, so each caller first confirms the kind is
// one of the three node kinds.
Type NodeTypeOf(JSONKind kind) {
    return kind == JSONKind::String   ? Type::String
           : kind == JSONKind::Object ? Type::Object
                                      : Type::Array;
}

// String counts here because its text lives in a node, just as members and elements do.
bool IsContainer(JSONKind kind) {
    return kind == JSONKind::String || kind == JSONKind::Object || kind == JSONKind::Array;
}

}  // namespace

namespace json_node {

namespace {

// A request of size bytes falls in class (size - 1) / 16. Sizes 1 to 16 fall in class 0 and 113 to
// 128 in class 7; 129 falls in class 8 and bypasses the cache.
constexpr size_t kGranule = 16;
constexpr size_t kSizeClasses = 8;        // blocks of up to 128 bytes
constexpr uint32_t kKeptPerClass = 1024;  // bounds what a thread keeps unless it says otherwise

struct FreeBlock {
    FreeBlock* next;
};

// Plain data, so that reaching it is one thread-pointer access (initial-exec: the library is
// loaded with the program, or early enough for the small static block this needs).
struct BlockCache {
    // Each list is threaded through the freed blocks themselves (FreeBlock overlays their first
    // word); counts holds each list's length so that the bound can be checked without walking it.
    FreeBlock* heads[kSizeClasses];
    uint32_t counts[kSizeClasses];
    uint32_t bound;  // blocks kept of each size; kKeptPerClass when zero
    bool watched;    // the cleanup below is armed
    bool gone;       // the thread is ending and has given its blocks back
};
// Zero-initialized per thread, so each thread starts with empty lists, the default bound and no
// cleanup armed.
__attribute__((tls_model("initial-exec"))) thread_local BlockCache cache{};

// Gives the kept blocks back when the thread ends; armed by the first block kept.
struct BlockCacheCleanup {
    // gone is set first, so any block given back later in thread exit is deleted instead of kept
    // on lists that nothing will free again.
    ~BlockCacheCleanup() {
        cache.gone = true;
        for (FreeBlock*& head : cache.heads) {
            while (head) {
                FreeBlock* block = head;
                head = block->next;
                ::operator delete(block);
            }
        }
    }
};
thread_local BlockCacheCleanup cleanup;

}  // namespace

void* TakeBlock(size_t size) {
    // Example: size 40 gives class 2 and a 48-byte block. Size 0 wraps to a huge class and goes
    // straight to operator new(0).
    const size_t sizeClass = (size - 1) / kGranule;
    if (sizeClass < kSizeClasses) {
        if (FreeBlock* block = cache.heads[sizeClass]) {
            cache.heads[sizeClass] = block->next;
            --cache.counts[sizeClass];
            return block;
        }
        // Every block of a class has the class's full size, so that any may serve any request.
        return ::operator new((sizeClass + 1) * kGranule);
    }
    return ::operator new(size);
}

// The size must match the one given to TakeBlock so the block lands in its own class. A full
// class, a class past 7, or a thread that is ending gets operator delete instead.
void GiveBlock(void* block, size_t size) noexcept {
    const size_t sizeClass = (size - 1) / kGranule;
    const uint32_t bound = cache.bound != 0 ? cache.bound : kKeptPerClass;
    if (sizeClass < kSizeClasses && !cache.gone && cache.counts[sizeClass] < bound) {
        if (!cache.watched) {
            cache.watched = true;
            // Taking the address through a volatile odr-uses the thread_local cleanup, which
            // constructs it on this thread and so schedules its destructor for thread exit;
            // watched keeps this to once per thread.
            BlockCacheCleanup* volatile armed = &cleanup;  // registers its destructor
            static_cast<void>(armed);
        }
        auto* free = static_cast<FreeBlock*>(block);
        free->next = cache.heads[sizeClass];
        cache.heads[sizeClass] = free;
        ++cache.counts[sizeClass];
        return;
    }
    ::operator delete(block);
}

// Frees blocks from the front of each list until at most keep remain in each class, so keep 0
// empties the calling thread's cache; other threads' caches are untouched.
void TrimKeptBlocks(size_t keep) noexcept {
    for (size_t sizeClass = 0; sizeClass < kSizeClasses; ++sizeClass) {
        while (cache.counts[sizeClass] > keep) {
            FreeBlock* block = cache.heads[sizeClass];
            cache.heads[sizeClass] = block->next;
            --cache.counts[sizeClass];
            ::operator delete(block);
        }
    }
}

// Affects only later GiveBlock calls; lists already longer than the new bound keep their blocks
// until TrimKeptBlocks. Zero restores kKeptPerClass.
void SetKeptBlocksBound(uint32_t perSize) noexcept {
    cache.bound = perSize;
}

size_t KeptBlocks() noexcept {
    size_t kept = 0;
    for (const uint32_t count : cache.counts) kept += count;
    return kept;
}

void Free(Node* node) noexcept {
    // Children's containers are detached into a work list before their parent is deleted, so
    // no destructor recurses more than one level, whatever the depth of the tree. Strings have
    // no children and go at once.
    constexpr size_t kLocal = 64;
    // The first 64 detached containers go into this stack array, so freeing a tree with few
    // containers allocates nothing; later ones spill into more.
    Node* local[kLocal];
    size_t localCount = 0;
    std::vector<Node*> more;
    auto detach = [&](JSONValue& child) {
        Node* held = child.kind.node();
        if (!held) return;
        if (held->type == Type::String) {
            delete static_cast<StringNode*>(held);
        } else if (localCount < kLocal) {
            local[localCount++] = held;
        } else {
            try {
                more.push_back(held);
            } catch (...) {
                return;  // out of memory for the list: freed by the child's own destructor
            }
        }
        // Cleared only once the node is recorded, so the parent's delete runs each child's
        // destructor on an empty slot and nothing is freed twice.
        child.kind.SetNode(nullptr);
    };
    for (;;) {
        switch (node->type) {
            case Type::String:
                delete static_cast<StringNode*>(node);
                break;
            case Type::Object: {
                auto* object = static_cast<ObjectNode*>(node);
                for (auto& member : object->members) detach(member.second);
                delete object;
                break;
            }
            case Type::Array: {
                auto* array = static_cast<ArrayNode*>(node);
                for (auto& element : array->elements) detach(element);
                delete array;
                break;
            }
            // An AllNode may hold both members and elements, so both are detached; its text goes
            // with the node.
            case Type::All: {
                auto* all = static_cast<AllNode*>(node);
                for (auto& member : all->members) detach(member.second);
                for (auto& element : all->elements) detach(element);
                delete all;
                break;
            }
        }
        // Each pass frees one node and records its child containers; the loop ends only when
        // neither list holds a node.
        if (!more.empty()) {
            node = more.back();
            more.pop_back();
        } else if (localCount > 0) {
            node = local[--localCount];
        } else {
            return;
        }
    }
}

}  // namespace json_node

// Two words on 64-bit and on 32-bit processors alike (a double is 8-byte aligned on both).
static_assert(sizeof(JSONValue) == 16, "a value is a scalar word and a kind-and-node word");

// An AllNode answers all three accessors; a node holding only another alternative answers null, so
// str() on a value whose node is an ObjectNode reads empty.
const std::string* JSONSlot::Text() const {
    const Node* held = node();
    if (!held) return nullptr;
    if (held->type == Type::String) return &static_cast<const StringNode*>(held)->text;
    if (held->type == Type::All) return &static_cast<const AllNode*>(held)->text;
    return nullptr;
}

const Members* JSONSlot::Members() const {
    const Node* held = node();
    if (!held) return nullptr;
    if (held->type == Type::Object) return &static_cast<const ObjectNode*>(held)->members;
    if (held->type == Type::All) return &static_cast<const AllNode*>(held)->members;
    return nullptr;
}

const Elements* JSONSlot::Elements() const {
    const Node* held = node();
    if (!held) return nullptr;
    if (held->type == Type::Array) return &static_cast<const ArrayNode*>(held)->elements;
    if (held->type == Type::All) return &static_cast<const AllNode*>(held)->elements;
    return nullptr;
}

// Needs a held node. The new AllNode is allocated before anything is moved, so a failing
// allocation leaves the slot as it was. A slot already holding an AllNode keeps it, and the fresh
// one is discarded.
AllNode& JSONSlot::Widen() {
    Node* held = node();
    auto* all = new AllNode;
    switch (held->type) {
        case Type::String:
            all->text = std::move(static_cast<StringNode*>(held)->text);
            delete static_cast<StringNode*>(held);
            break;
        case Type::Object:
            all->members = std::move(static_cast<ObjectNode*>(held)->members);
            delete static_cast<ObjectNode*>(held);
            break;
        case Type::Array:
            all->elements = std::move(static_cast<ArrayNode*>(held)->elements);
            delete static_cast<ArrayNode*>(held);
            break;
        case Type::All:
            delete all;
            return *static_cast<AllNode*>(held);
    }
    SetNode(all);
    return *all;
}

// There are three cases: no node creates a StringNode; a StringNode is written in place; any other
// node is widened so its members or elements survive beside the text.
std::string& JSONSlot::WritableText() {
    Node* held = node();
    if (!held) {
        auto* made = new StringNode;
        SetNode(made);
        return made->text;
    }
    if (held->type == Type::String) return static_cast<StringNode*>(held)->text;
    return Widen().text;
}

Members& JSONSlot::WritableMembers() {
    Node* held = node();
    if (!held) {
        auto* made = new ObjectNode;
        SetNode(made);
        return made->members;
    }
    if (held->type == Type::Object) return static_cast<ObjectNode*>(held)->members;
    return Widen().members;
}

Elements& JSONSlot::WritableElements() {
    Node* held = node();
    if (!held) {
        auto* made = new ArrayNode;
        SetNode(made);
        return made->elements;
    }
    if (held->type == Type::Array) return static_cast<ArrayNode*>(held)->elements;
    return Widen().elements;
}

std::ostream& operator<<(std::ostream& out, const JSONKindView& kind) {
    return out << static_cast<int>(static_cast<JSONKind>(kind));
}

const std::string& JSONString::str() const {
    const std::string* text = Text();
    return text ? *text : kNoText;
}

JSONString& JSONString::operator=(const JSONString& other) {
    if (this != &other) WritableText() = other.str();
    return *this;
}

JSONString& JSONString::operator=(const std::string& text) {
    WritableText() = text;
    return *this;
}

JSONString& JSONString::operator=(std::string&& text) {
    WritableText() = std::move(text);
    return *this;
}

JSONString& JSONString::operator=(const char* text) {
    WritableText() = text;
    return *this;
}

std::ostream& operator<<(std::ostream& out, const JSONString& text) {
    return out << text.str();
}

// Copies only the members alternative, and allocates no node when the source has none or they are
// empty.
JSONObject::JSONObject(const JSONObject& other) {
    word_ = 0;
    if (const json_node::Members* members = other.Members()) {
        if (!members->empty()) WritableMembers() = *members;
    }
}

// Starts with no node and lets move assignment take other's members.
JSONObject::JSONObject(JSONObject&& other) {
    word_ = 0;
    *this = std::move(other);
}

// Copies first and then moves, so a throwing copy leaves this object as it was and the old members
// are released through the move's freeing path.
JSONObject& JSONObject::operator=(const JSONObject& other) {
    if (this != &other) {
        JSONObject copy(other);
        *this = std::move(copy);
    }
    return *this;
}

JSONObject& JSONObject::operator=(JSONObject&& other) {
    if (this == &other) return *this;
    Node* held = other.node();
    Node* mine = node();
    // The fast path applies only when neither side holds an AllNode: the ObjectNode pointer is
    // handed over and any old ObjectNode is freed as a whole.
    if (held && held->type == Type::Object && (!mine || mine->type == Type::Object)) {
        // The node changes hands; taken first, as other may live inside the members replaced.
        other.SetNode(nullptr);
        SetNode(held);
        if (mine) json_node::Free(mine);
        return *this;
    }
    // Either side also holds other alternatives, which stay where they are. The old members
    // are freed as a tree, without recursion.
    json_node::Members taken;
    if (const json_node::Members* members = other.Members()) {
        // Members() is a read accessor, but other owns its node, so the members are swapped out of
        // it, leaving other with none.
        taken.swap(const_cast<json_node::Members&>(*members));
    }
    auto* old = new ObjectNode;
    // The old members are parked in a fresh ObjectNode so that Free can release them without
    // recursion. The second WritableMembers call returns the same map the first one produced.
    old->members.swap(WritableMembers());
    WritableMembers().swap(taken);
    json_node::Free(old);
    return *this;
}

// Frees the whole node, including any text or elements an AllNode holds beside the members.
JSONObject::~JSONObject() {
    if (Node* held = node()) json_node::Free(held);
}

// A missing name inserts a default JSONValue, creating or widening the node if needed.
JSONValue& JSONObject::operator[](const std::string& name) {
    return WritableMembers()[name];
}

// member may be null when only presence matters; with no node, every name is absent.
bool JSONObject::Find(const std::string& name, const JSONValue** member) const {
    const json_node::Members* members = Members();
    if (!members) return false;
    auto it = members->find(name);
    if (it == members->end()) return false;
    if (member) *member = &it->second;
    return true;
}

// Casting away const is valid because this object is itself non-const.
JSONValue* JSONObject::Find(const std::string& name) {
    const JSONValue* member = nullptr;
    if (!static_cast<const JSONObject*>(this)->Find(name, &member)) return nullptr;
    return const_cast<JSONValue*>(member);
}

// try_emplace leaves an existing member alone: Insert("a", 1) then Insert("a", 2) returns false
// and "a" stays 1.
bool JSONObject::Insert(const std::string& name, JSONValue value) {
    return WritableMembers().try_emplace(name, std::move(value)).second;
}

bool JSONObject::Insert(std::string&& name, JSONValue value) {
    return WritableMembers().try_emplace(std::move(name), std::move(value)).second;
}

bool JSONObject::empty() const {
    const json_node::Members* members = Members();
    return !members || members->empty();
}

size_t JSONObject::size() const {
    const json_node::Members* members = Members();
    return members ? members->size() : 0;
}

// With no node, begin() and end() both come from the same empty map, so a loop over them runs zero
// times.
Members::const_iterator JSONObject::begin() const {
    const json_node::Members* members = Members();
    return members ? members->begin() : kNoMembers.begin();
}

Members::const_iterator JSONObject::end() const {
    const json_node::Members* members = Members();
    return members ? members->end() : kNoMembers.end();
}

JSONArray::JSONArray(const JSONArray& other) {
    word_ = 0;
    if (const json_node::Elements* elements = other.Elements()) {
        if (!elements->empty()) WritableElements() = *elements;
    }
}

JSONArray::JSONArray(JSONArray&& other) {
    word_ = 0;
    *this = std::move(other);
}

JSONArray& JSONArray::operator=(const JSONArray& other) {
    if (this != &other) {
        JSONArray copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Follows the same two paths as JSONObject's move: a pointer hand-over when neither side holds an
// AllNode, and otherwise a swap with the old elements freed through Free.
JSONArray& JSONArray::operator=(JSONArray&& other) {
    if (this == &other) return *this;
    Node* held = other.node();
    Node* mine = node();
    if (held && held->type == Type::Array && (!mine || mine->type == Type::Array)) {
        other.SetNode(nullptr);
        SetNode(held);
        if (mine) json_node::Free(mine);
        return *this;
    }
    json_node::Elements taken;
    if (const json_node::Elements* elements = other.Elements()) {
        taken.swap(const_cast<json_node::Elements&>(*elements));
    }
    auto* old = new ArrayNode;
    old->elements.swap(WritableElements());
    WritableElements().swap(taken);
    json_node::Free(old);
    return *this;
}

JSONArray::~JSONArray() {
    if (Node* held = node()) json_node::Free(held);
}

void JSONArray::Append(const JSONValue& value) {
    WritableElements().push_back(value);
}

void JSONArray::Append(JSONValue&& value) {
    WritableElements().push_back(std::move(value));
}

bool JSONArray::empty() const {
    const json_node::Elements* elements = Elements();
    return !elements || elements->empty();
}

size_t JSONArray::size() const {
    const json_node::Elements* elements = Elements();
    return elements ? elements->size() : 0;
}

// Needs a held elements alternative and index < size(); neither is checked here.
const JSONValue& JSONArray::operator[](size_t index) const {
    return (*Elements())[index];
}

Elements::const_iterator JSONArray::begin() const {
    const json_node::Elements* elements = Elements();
    return elements ? elements->begin() : kNoElements.begin();
}

Elements::const_iterator JSONArray::end() const {
    const json_node::Elements* elements = Elements();
    return elements ? elements->end() : kNoElements.end();
}

// integer(0) clears the whole scalar word before the bool is written, so the bytes beyond it are
// zero.
JSONValue::JSONValue(bool value) : integer(0), kind(JSONKind::Bool) {
    boolean = value;
}

JSONValue::JSONValue(JSONKind k, Node* node) : integer(0), kind(k) {
    kind.SetNode(node);
}

// Splits the packed word: bits under kKindMask give the kind and the rest give the node pointer,
// which this value now holds. The scalar is copied bytewise.
JSONValue::JSONValue(AdoptTag, const json_node::Words& words)
    : JSONValue(static_cast<JSONKind>(words.word & JSONSlot::kKindMask),
                reinterpret_cast<Node*>(words.word & ~JSONSlot::kKindMask)) {
    std::memcpy(&integer, &words.scalar, sizeof words.scalar);
}

// An empty string allocates no node; str() then reads the shared empty text.
JSONValue::JSONValue(const std::string& value) : JSONValue(JSONKind::String, nullptr) {
    if (!value.empty()) string.WritableText() = value;
}

JSONValue::JSONValue(std::string&& value) : JSONValue(JSONKind::String, nullptr) {
    if (!value.empty()) string.WritableText() = std::move(value);
}

JSONValue::JSONValue(const char* value) : JSONValue(std::string(value)) {}

// Starts as an Object with no node, so the members arrive through JSONObject's assignment.
JSONValue::JSONValue(const JSONObject& value) : JSONValue(JSONKind::Object, nullptr) {
    object = value;
}

JSONValue::JSONValue(JSONObject&& value) : JSONValue(JSONKind::Object, nullptr) {
    object = std::move(value);
}

JSONValue::JSONValue(JSONArray&& value) : JSONValue(JSONKind::Array, nullptr) {
    array = std::move(value);
}

JSONValue::JSONValue(const JSONValue& other) : JSONValue() {
    // Copies the active alternative; containers are filled from a work list rather than by
    // recursion, so the depth of a tree is limited by memory, not by the stack. Destinations
    // stay put: each array is reserved to its final size first and map nodes never move.
    std::vector<std::pair<JSONValue*, const JSONValue*>> pending;
    JSONValue* to = this;
    const JSONValue* from = &other;
    for (;;) {
        const JSONKind k = from->kind;
        to->SetKind(k);
        switch (k) {
            case JSONKind::Integer:
                to->integer = from->integer;
                break;
            case JSONKind::Real:
                to->real = from->real;
                break;
            case JSONKind::Bool:
                to->boolean = from->boolean;
                break;
            case JSONKind::String:
                if (!from->string.empty()) to->string.WritableText() = from->string.str();
                break;
            case JSONKind::Object: {
                const json_node::Members* source = from->object.Members();
                if (!source || source->empty()) break;
                auto& members = to->object.WritableMembers();
                for (const auto& member : *source) {
                    // Source members arrive in sorted order, so hinting at end() keeps each
                    // insertion cheap. The value is default-constructed here and filled in a later
                    // pass through pending.
                    auto it = members.emplace_hint(members.end(), std::piecewise_construct,
                                                   std::forward_as_tuple(member.first),
                                                   std::forward_as_tuple());
                    pending.emplace_back(&it->second, &member.second);
                }
                break;
            }
            case JSONKind::Array: {
                const json_node::Elements* source = from->array.Elements();
                if (!source || source->empty()) break;
                auto& elements = to->array.WritableElements();
                // pending holds pointers to these elements; a reallocation during emplace_back
                // would leave the earlier ones dangling.
                elements.reserve(source->size());
                for (const auto& element : *source) {
                    elements.emplace_back();
                    pending.emplace_back(&elements.back(), &element);
                }
                break;
            }
            case JSONKind::Null:
                break;
        }
        // Pairs are taken last-in first-out; each destination is independent of the others, so the
        // order does not matter.
        if (pending.empty()) return;
        std::tie(to, from) = pending.back();
        pending.pop_back();
    }
}

// Detaches and returns the node of the active alternative. It returns null for a scalar kind, for
// no node, or for a node holding only other kinds. For an AllNode it returns a fresh single node
// with the alternative swapped out. Example: an Object holding an AllNode with text and members
// yields an ObjectNode with the members, and the AllNode keeps the text.
Node* JSONValue::TakeActive() {
    const JSONKind k = kind;
    Node* held = kind.node();
    if (!held || !IsContainer(k)) return nullptr;
    if (held->type == NodeTypeOf(k)) {
        kind.SetNode(nullptr);
        return held;
    }
    if (held->type != Type::All) return nullptr;  // the node holds only other alternatives
    auto* all = static_cast<AllNode*>(held);
    // Moving out of the all-alternatives node needs a node of its own; without memory for it
    // the alternative stays behind and reads as empty in the destination.
    switch (k) {
        case JSONKind::String: {
            auto* taken = new (std::nothrow) StringNode;
            if (taken) taken->text.swap(all->text);
            return taken;
        }
        case JSONKind::Object: {
            auto* taken = new (std::nothrow) ObjectNode;
            if (taken) taken->members.swap(all->members);
            return taken;
        }
        default: {
            auto* taken = new (std::nothrow) ArrayNode;
            if (taken) taken->elements.swap(all->elements);
            return taken;
        }
    }
}

// Installs taken, which may be null, as alternative k. With no node, taken is installed; with a
// node of k's own type, taken replaces it and the old node is freed. Otherwise the slot is
// widened, and taken's contents are swapped in beside the other kinds. A failed widening frees
// taken and leaves this value's nodes unchanged.
void JSONValue::PutAlternative(JSONKind k, Node* taken) {
    Node* held = kind.node();
    if (!held) {
        kind.SetNode(taken);
        return;
    }
    if (held->type == NodeTypeOf(k)) {
        kind.SetNode(taken);
        json_node::Free(held);
        return;
    }
    // The node holds other alternatives, which stay; the new one is moved in beside them.
    AllNode* all = nullptr;
    try {
        all = &kind.Widen();
    } catch (...) {
        if (taken) json_node::Free(taken);
        return;
    }
    switch (k) {
        case JSONKind::String:
            // Clearing first makes the result empty when taken is null; otherwise the emptied text
            // goes out with taken's shell.
            all->text.clear();
            if (taken) all->text.swap(static_cast<StringNode*>(taken)->text);
            break;
        case JSONKind::Object:
            // The old members go with the taken node's shell, freed as a tree.
            if (taken) {
                all->members.swap(static_cast<ObjectNode*>(taken)->members);
            } else if (!all->members.empty()) {
                // If the shell cannot be allocated, the clear below destroys the members directly
                // instead of through Free; after a successful swap that clear does nothing.
                auto* old = new (std::nothrow) ObjectNode;
                if (old) {
                    old->members.swap(all->members);
                    json_node::Free(old);
                }
                all->members.clear();
            }
            break;
        default:
            if (taken) {
                all->elements.swap(static_cast<ArrayNode*>(taken)->elements);
            } else if (!all->elements.empty()) {
                auto* old = new (std::nothrow) ArrayNode;
                if (old) {
                    old->elements.swap(all->elements);
                    json_node::Free(old);
                }
                all->elements.clear();
            }
            break;
    }
    if (taken) json_node::Free(taken);
}

// Scalars copy only the scalar word; node kinds detach other's alternative, so other keeps its
// kind but reads empty. The kind is set last because this value starts as Null.
JSONValue::JSONValue(JSONValue&& other) noexcept : JSONValue() {
    const JSONKind k = other.kind;
    switch (k) {
        case JSONKind::Integer:
            integer = other.integer;
            break;
        case JSONKind::Real:
            real = other.real;
            break;
        case JSONKind::Bool:
            boolean = other.boolean;
            break;
        case JSONKind::Null:
            break;
        default:
            kind.SetNode(other.TakeActive());
            break;
    }
    SetKind(k);
}

// Copies first and then moves, so a throwing copy leaves this value unchanged.
JSONValue& JSONValue::operator=(const JSONValue& other) {
    if (this != &other) {
        JSONValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

JSONValue& JSONValue::operator=(JSONValue&& other) noexcept {
    if (this == &other) return *this;
    const JSONKind k = other.kind;
    switch (k) {
        // A scalar assignment writes only the scalar word, so any node this value already holds
        // survives with its alternatives while the kind becomes k.
        case JSONKind::Integer:
            integer = other.integer;
            break;
        case JSONKind::Real:
            real = other.real;
            break;
        case JSONKind::Bool:
            boolean = other.boolean;
            break;
        case JSONKind::String:
        case JSONKind::Object:
        case JSONKind::Array:
            // Taken out first: other may live inside the tree being replaced.
            PutAlternative(k, other.TakeActive());
            break;
        case JSONKind::Null:
            break;
    }
    SetKind(k);
    return *this;
}
