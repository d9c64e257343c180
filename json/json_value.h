#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <ostream>
#include <string>
#include <vector>

class JSONValue;
struct JSONParseContext;

enum class JSONKind {
    Integer = 0,
    Real = 1,
    Bool = 2,
    String = 3,
    Object = 4,
    Array = 5,
    Null = 6
};

// A value is 16 bytes: a scalar word (real, integer or boolean) and a second word holding the
// kind in its low three bits and a pointer to a heap node for a string, object or array. The
// names kind, string, object and array all read that second word (a union of one-word views);
// each view finds its own alternative in the node, or nothing. A node holds one alternative; it
// holds all three only after an alternative other than the node's own was written through its
// view, which keeps what such writes did with a record of every alternative.
namespace json_node {

// Byte-wise order of names, as std::less<std::string> has it, but with the first differing byte
// found inline: names mostly differ early, and a call to memcmp for each comparison cost more
// than the comparison.
struct NameOrder {
    bool operator()(const std::string& a, const std::string& b) const noexcept {
        const size_t common = a.size() < b.size() ? a.size() : b.size();
        const char* x = a.data();
        const char* y = b.data();
        for (size_t i = 0; i < common; ++i) {
            if (x[i] != y[i]) {
                return static_cast<unsigned char>(x[i]) < static_cast<unsigned char>(y[i]);
            }
        }
        return a.size() < b.size();
    }
};

// Blocks of the few sizes a tree is mostly made of (its map entries and nodes), kept by the
// thread that freed them, up to a bound, for the next tree: parsing a message and freeing it
// again then mostly takes and gives back blocks without the C library's allocator.
void* TakeBlock(size_t size);
void GiveBlock(void* block, size_t size) noexcept;
// Gives back what the calling thread keeps beyond `keep` blocks of each size. A thread about to
// wait for its next message calls it: what a burst left behind is no use to an idle client,
// while a few blocks still serve the next small message without the C library's allocator.
void TrimKeptBlocks(size_t keep) noexcept;
// Bounds how many blocks of each size the calling thread keeps (1,024 unless set; zero restores
// that). A thread that gives them back when its input falls quiet may keep all a burst's trees
// use: freed blocks then serve the next tree instead of going through the C library's
// allocator, which sweeps them all up again at its next large request.
void SetKeptBlocksBound(uint32_t perSize) noexcept;
// How many blocks the calling thread keeps now, all sizes together.
size_t KeptBlocks() noexcept;

template <typename T>
struct BlockAllocator {
    using value_type = T;
    BlockAllocator() = default;
    template <typename U>
    BlockAllocator(const BlockAllocator<U>&) {}
    T* allocate(size_t n) {
        return n == 1 ? static_cast<T*>(TakeBlock(sizeof(T))) : std::allocator<T>().allocate(n);
    }
    void deallocate(T* block, size_t n) noexcept {
        if (n == 1) {
            GiveBlock(block, sizeof(T));
        } else {
            std::allocator<T>().deallocate(block, n);
        }
    }
    friend bool operator==(const BlockAllocator&, const BlockAllocator&) { return true; }
    friend bool operator!=(const BlockAllocator&, const BlockAllocator&) { return false; }
};

using Members = std::map<std::string, JSONValue, NameOrder,
                         BlockAllocator<std::pair<const std::string, JSONValue>>>;
using Elements = std::vector<JSONValue>;

enum class Type : unsigned char { String, Object, Array, All };

// Nodes are always deleted as their own type, so the size given back is theirs.
struct alignas(8) Node {
    explicit Node(Type t) : type(t) {}
    static void* operator new(size_t size) { return TakeBlock(size); }
    // Only for nodes whose construction cannot throw.
    static void* operator new(size_t size, const std::nothrow_t&) noexcept {
        try {
            return TakeBlock(size);
        } catch (...) {
            return nullptr;
        }
    }
    static void operator delete(void* block, size_t size) noexcept { GiveBlock(block, size); }
    Type type;
};

struct StringNode : Node {
    StringNode() : Node(Type::String) {}
    StringNode(const char* bytes, size_t size) : Node(Type::String), text(bytes, size) {}
    std::string text;
};

struct ObjectNode : Node {
    ObjectNode() : Node(Type::Object) {}
    Members members;
};

struct ArrayNode : Node {
    ArrayNode() : Node(Type::Array) {}
    Elements elements;
};

struct AllNode : Node {
    AllNode() : Node(Type::All) {}
    std::string text;
    Members members;
    Elements elements;
};

// Frees a node and every node below it without recursion.
void Free(Node* node) noexcept;

// The two words of a value, for the parser, which keeps values under construction on its own
// stack: the bytes of the scalar, and the kind with the node.
struct Words {
    uint64_t scalar;
    uintptr_t word;
};

}  // namespace json_node

// The word shared by a value's kind, string, object and array; also the whole of a JSONObject
// or JSONArray that stands alone (kind bits zero).
class JSONSlot {
  protected:
    static constexpr uintptr_t kKindMask = 7;

    json_node::Node* node() const { return reinterpret_cast<json_node::Node*>(word_ & ~kKindMask); }
    void SetNode(json_node::Node* node) {
        word_ = reinterpret_cast<uintptr_t>(node) | (word_ & kKindMask);
    }
    // This view's alternative, or null when the node has none.
    const std::string* Text() const;
    const json_node::Members* Members() const;
    const json_node::Elements* Elements() const;
    // This view's alternative, made when missing; the node's other alternatives stay.
    std::string& WritableText();
    json_node::Members& WritableMembers();
    json_node::Elements& WritableElements();

    uintptr_t word_;

  private:
    json_node::AllNode& Widen();
    friend class JSONValue;
    friend struct JSONParseContext;
    friend void json_node::Free(json_node::Node*) noexcept;
};

// The kind of a value, read-only.
class JSONKindView : public JSONSlot {
  public:
    operator JSONKind() const { return static_cast<JSONKind>(word_ & kKindMask); }
    JSONKindView(const JSONKindView&) = delete;
    JSONKindView& operator=(const JSONKindView&) = delete;

  private:
    friend class JSONValue;
    explicit JSONKindView(JSONKind kind) { word_ = static_cast<uintptr_t>(kind); }
    ~JSONKindView() = default;
};

std::ostream& operator<<(std::ostream& out, const JSONKindView& kind);

// The string alternative of a value: reads as a std::string (empty when it holds none).
class JSONString : public JSONSlot {
  public:
    JSONString(const JSONString&) = delete;
    JSONString& operator=(const JSONString& other);
    JSONString& operator=(const std::string& text);
    JSONString& operator=(std::string&& text);
    JSONString& operator=(const char* text);

    const std::string& str() const;
    operator const std::string&() const { return str(); }
    size_t size() const { return str().size(); }
    size_t length() const { return str().size(); }
    bool empty() const { return str().empty(); }
    const char* c_str() const { return str().c_str(); }
    const char* data() const { return str().data(); }
    char operator[](size_t index) const { return str()[index]; }
    std::string::const_iterator begin() const { return str().begin(); }
    std::string::const_iterator end() const { return str().end(); }
    size_t find(const std::string& what, size_t from = 0) const { return str().find(what, from); }
    size_t find(char what, size_t from = 0) const { return str().find(what, from); }
    std::string substr(size_t from = 0, size_t count = std::string::npos) const {
        return str().substr(from, count);
    }
    int compare(const std::string& other) const { return str().compare(other); }

  private:
    friend class JSONValue;
    JSONString() = default;
    ~JSONString() = default;
};

inline bool operator==(const JSONString& a, const JSONString& b) {
    return a.str() == b.str();
}
inline bool operator==(const JSONString& a, const std::string& b) {
    return a.str() == b;
}
inline bool operator==(const std::string& a, const JSONString& b) {
    return a == b.str();
}
inline bool operator==(const JSONString& a, const char* b) {
    return a.str() == b;
}
inline bool operator==(const char* a, const JSONString& b) {
    return a == b.str();
}
inline bool operator!=(const JSONString& a, const JSONString& b) {
    return !(a == b);
}
inline bool operator!=(const JSONString& a, const std::string& b) {
    return !(a == b);
}
inline bool operator!=(const std::string& a, const JSONString& b) {
    return !(a == b);
}
inline bool operator!=(const JSONString& a, const char* b) {
    return !(a == b);
}
inline bool operator!=(const char* a, const JSONString& b) {
    return !(a == b);
}
inline std::string operator+(const JSONString& a, const std::string& b) {
    return a.str() + b;
}
inline std::string operator+(const std::string& a, const JSONString& b) {
    return a + b.str();
}
inline std::string operator+(const JSONString& a, const char* b) {
    return a.str() + b;
}
inline std::string operator+(const char* a, const JSONString& b) {
    return a + b.str();
}
std::ostream& operator<<(std::ostream& out, const JSONString& text);

// Members ordered by byte-wise comparison of their names; names are unique.
class JSONObject : public JSONSlot {
  public:
    JSONObject() { word_ = 0; }
    JSONObject(const JSONObject& other);
    JSONObject(JSONObject&& other);
    JSONObject& operator=(const JSONObject& other);
    JSONObject& operator=(JSONObject&& other);
    ~JSONObject();

    // The member, inserted as Null first when absent.
    JSONValue& operator[](const std::string& name);
    // Reports whether the member exists and, if so, points at it; never inserts.
    bool Find(const std::string& name, const JSONValue** member) const;
    JSONValue* Find(const std::string& name);
    // Adds the member unless one of that name exists already; true when added.
    bool Insert(const std::string& name, JSONValue value);
    bool Insert(std::string&& name, JSONValue value);

    bool empty() const;
    size_t size() const;
    json_node::Members::const_iterator begin() const;
    json_node::Members::const_iterator end() const;
};

// Elements in insertion order.
class JSONArray : public JSONSlot {
  public:
    JSONArray() { word_ = 0; }
    JSONArray(const JSONArray& other);
    JSONArray(JSONArray&& other);
    JSONArray& operator=(const JSONArray& other);
    JSONArray& operator=(JSONArray&& other);
    ~JSONArray();

    void Append(const JSONValue& value);
    void Append(JSONValue&& value);

    bool empty() const;
    size_t size() const;
    const JSONValue& operator[](size_t index) const;
    json_node::Elements::const_iterator begin() const;
    json_node::Elements::const_iterator end() const;
};

// One JSON value; only the alternative named by kind is meaningful. Copying copies the active
// alternative only (deeply); moving takes it over and leaves the destination's other
// alternatives as they were. Trees of any depth are copied and freed without recursion. Not
// synchronized: one thread uses a tree at a time.
class JSONValue {
  public:
    JSONValue() : integer(0), kind(JSONKind::Null) {}
    explicit JSONValue(int64_t value) : integer(value), kind(JSONKind::Integer) {}
    explicit JSONValue(double value) : real(value), kind(JSONKind::Real) {}
    explicit JSONValue(bool value);
    explicit JSONValue(const std::string& value);
    explicit JSONValue(std::string&& value);
    explicit JSONValue(const char* value);
    explicit JSONValue(const JSONObject& value);
    explicit JSONValue(JSONObject&& value);
    explicit JSONValue(JSONArray&& value);

    JSONValue(const JSONValue& other);
    JSONValue(JSONValue&& other) noexcept;
    JSONValue& operator=(const JSONValue& other);
    JSONValue& operator=(JSONValue&& other) noexcept;
    ~JSONValue() {
        if (json_node::Node* held = kind.node()) json_node::Free(held);
    }

    union {
        double real;
        int64_t integer;
        bool boolean;
    };
    union {
        JSONKindView kind;
        JSONString string;
        JSONObject object;
        JSONArray array;
    };

    // Takes over what words holds; only the parser makes the tag.
    class AdoptTag {
        friend struct JSONParseContext;
        AdoptTag() {}
    };
    JSONValue(AdoptTag, const json_node::Words& words);

  private:
    friend struct JSONParseContext;
    friend void json_node::Free(json_node::Node*) noexcept;

    // The value of that kind with that node, owned from now on.
    JSONValue(JSONKind k, json_node::Node* node);
    uintptr_t& word() { return kind.word_; }
    void SetKind(JSONKind k) {
        kind.word_ = (kind.word_ & ~JSONSlot::kKindMask) | static_cast<uintptr_t>(k);
    }
    // Detaches the active container alternative as a node of its own type (null when empty).
    json_node::Node* TakeActive();
    // Makes node (of kind k's type, or null) the alternative of kind k.
    void PutAlternative(JSONKind k, json_node::Node* node);
};
