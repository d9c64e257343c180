#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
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
    std::shared_ptr<Property> Find(std::string propertyGuid, std::string groupGuid);

    // Every property held, in key order (group keys left out).
    std::vector<std::shared_ptr<Property>> GetProperties();
    // The group GUID of every property ever added, in byte order.
    std::set<std::string> GetGroups();

    static std::string PropertyKey(const std::string& groupGuid, const std::string& propertyGuid) {
        return groupGuid + ":" + propertyGuid;
    }

  private:
    std::map<std::string, std::shared_ptr<Property>> properties_;  // guarded by propertiesMutex_
    VorelMutex propertiesMutex_;
    std::set<std::string> groupGuids_;  // guarded by groupsMutex_
    VorelMutex groupsMutex_;
};
