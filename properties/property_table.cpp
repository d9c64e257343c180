/*
 * Keeps property keys and group keys in one ordered map, and GetProperties tells them apart by the
 * trailing colon. Find searches that map through a transparent comparator, so no key string is
 * built. Add writes both keys under the index lock and takes the group lock inside it.
 */
#include "properties/property_table.h"

#include <algorithm>
#include <mutex>
#include <utility>

PropertyTable::PropertyTable() = default;

PropertyTable::~PropertyTable() = default;

bool PropertyTable::Add(std::shared_ptr<Property> property) {
    const std::string groupGuid = property->GetGroupGuid();
    const std::string propertyKey = PropertyKey(groupGuid, property->GetGuid());
    const std::string groupKey = groupGuid + ":";

    std::lock_guard<VorelMutex> guard(propertiesMutex_);
    // A repeated pair returns here, before either key or the group set is touched.
    if (properties_.count(propertyKey) != 0) return false;
    properties_.emplace(propertyKey, property);
    properties_.emplace(groupKey, std::move(property));  // keeps an earlier entry
    std::lock_guard<VorelMutex> groupsGuard(groupsMutex_);
    groupGuids_.insert(groupGuid);
    return true;
}

// Walks the key against "group", ":" and "guid" piece by piece without joining them. Example: key
// "AB:C" against parts {"AB","CD"}. "AB" and ":" match, leaving at 3. Then n is 1 and "C" matches
// the first letter of "CD", but the key ends inside it, so the result is -1.
int PropertyTable::Compare(std::string_view key, const KeyParts& parts) {
    const std::string_view pieces[3] = {parts.group, ":", parts.guid};
    size_t at = 0;
    for (const std::string_view& piece : pieces) {
        const size_t n = std::min(piece.size(), key.size() - at);
        const int order = key.substr(at, n).compare(piece.substr(0, n));
        if (order != 0) return order;
        if (n < piece.size()) return -1;  // the key ends inside the joined parts
        at += n;
    }
    // Every piece matched, so a key with text left over is the longer one and sorts after.
    return at < key.size() ? 1 : 0;
}

std::shared_ptr<Property> PropertyTable::Find(std::string_view propertyGuid,
                                              std::string_view groupGuid) {
    // Without this a lookup could land on a group key.
    if (propertyGuid.empty()) return nullptr;
    std::lock_guard<VorelMutex> guard(propertiesMutex_);
    const auto found = properties_.find(KeyParts{groupGuid, propertyGuid});
    return found == properties_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<Property>> PropertyTable::GetProperties() {
    std::vector<std::shared_ptr<Property>> result;
    std::lock_guard<VorelMutex> guard(propertiesMutex_);
    result.reserve(properties_.size());
    for (const auto& entry : properties_) {
        // Skips group keys, the ones ending in ':'.
        if (entry.first.back() != ':') result.push_back(entry.second);
    }
    return result;
}

std::set<std::string> PropertyTable::GetGroups() {
    std::lock_guard<VorelMutex> guard(groupsMutex_);
    // Returned as a copy, so the caller can iterate while other threads keep adding.
    return groupGuids_;
}
