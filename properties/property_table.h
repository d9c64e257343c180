#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "properties/property.h"
#include "sync/vorel_mutex.h"

// Properties indexed by group GUID and property GUID; it only grows. The key of a property is
// group GUID + ":" + property GUID; the group key (group GUID + ":") maps to the first property
// added in the group. GUIDs are compared byte for byte, letter case included. Thread-safe: the
// index lock is always taken before the group lock.
class PropertyTable {
  public:
    PropertyTable();
    PropertyTable(const PropertyTable&) = delete;
    PropertyTable& operator=(const PropertyTable&) = delete;
    virtual ~PropertyTable();

    // False, and nothing changes, when a property with the same key is held already.
    virtual bool Add(std::shared_ptr<Property> property);

    // The property under (groupGuid, propertyGuid), or empty; an empty property GUID finds nothing.
    // No key string is built: the index compares its keys with the two parts in place.
    std::shared_ptr<Property> Find(std::string_view propertyGuid, std::string_view groupGuid);

    // Every property held, in key order (group keys left out).
    std::vector<std::shared_ptr<Property>> GetProperties();
    // The group GUID of every property ever added, in byte order.
    std::set<std::string> GetGroups();

    static std::string PropertyKey(const std::string& groupGuid, const std::string& propertyGuid) {
        return groupGuid + ":" + propertyGuid;
    }

  private:
    // A key given as its parts, group GUID + ":" + property GUID, ordered as the joined text.
    struct KeyParts {
        std::string_view group;
        std::string_view guid;
    };
    struct KeyLess {
        using is_transparent = void;
        bool operator()(const std::string& a, const std::string& b) const { return a < b; }
        bool operator()(const std::string& a, const KeyParts& b) const { return Compare(a, b) < 0; }
        bool operator()(const KeyParts& a, const std::string& b) const { return Compare(b, a) > 0; }
    };
    // Below, at or above zero as key sorts before, as or after the joined parts.
    static int Compare(std::string_view key, const KeyParts& parts);

    std::map<std::string, std::shared_ptr<Property>, KeyLess>
        properties_;  // guarded by propertiesMutex_
    VorelMutex propertiesMutex_;
    std::set<std::string> groupGuids_;  // guarded by groupsMutex_
    VorelMutex groupsMutex_;
};
