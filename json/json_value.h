#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class JSONValue;

enum class JSONKind {
    Integer = 0,
    Real = 1,
    Bool = 2,
    String = 3,
    Object = 4,
    Array = 5,
    Null = 6
};

// Members ordered by byte-wise comparison of their names; names are unique.
class JSONObject {
  public:
    // The member, inserted as Null first when absent.
    JSONValue& operator[](const std::string& name);
    // Reports whether the member exists and, if so, points at it; never inserts.
    bool Find(const std::string& name, const JSONValue** member) const;
    JSONValue* Find(const std::string& name);
    // Adds the member unless one of that name exists already; true when added.
    bool Insert(const std::string& name, JSONValue value);

    bool empty() const { return members_.empty(); }
    size_t size() const { return members_.size(); }
    std::map<std::string, JSONValue>::const_iterator begin() const { return members_.begin(); }
    std::map<std::string, JSONValue>::const_iterator end() const { return members_.end(); }

  private:
    friend class JSONValue;  // copies and destroys deep trees without recursion
    std::map<std::string, JSONValue> members_;
};

// Elements in insertion order.
class JSONArray {
  public:
    void Append(const JSONValue& value);
    void Append(JSONValue&& value);

    bool empty() const { return elements_.empty(); }
    size_t size() const { return elements_.size(); }
    const JSONValue& operator[](size_t index) const { return elements_[index]; }
    std::vector<JSONValue>::const_iterator begin() const { return elements_.begin(); }
    std::vector<JSONValue>::const_iterator end() const { return elements_.end(); }

  private:
    friend class JSONValue;  // copies and destroys deep trees without recursion
    std::vector<JSONValue> elements_;
};

// Holds every alternative at once; only the one named by kind is meaningful. Copying copies the
// active alternative only (deeply); moving takes it over and leaves the destination's other
// alternatives as they were. Not synchronized: one thread uses a tree at a time.
class JSONValue {
  public:
    JSONValue();
    explicit JSONValue(int64_t value);
    explicit JSONValue(double value);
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
    ~JSONValue();

    double real = 0.0;
    int64_t integer = 0;
    bool boolean = false;
    std::string string;
    JSONObject object;
    JSONArray array;
    JSONKind kind = JSONKind::Null;
};
