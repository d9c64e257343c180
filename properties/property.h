#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sync/vorel_mutex.h"

class Property;
// The property is lent for the call: a subscriber that keeps it copies the pointer.
using PropertyCallback = std::function<void(const std::shared_ptr<Property>&)>;

// One typed value with a fixed identity (GUID, name, group GUID, group name) and a text form.
// Always owned by a std::shared_ptr (make_shared): notification hands subscribers the property.
// Setters notify only on a real change, on the changing thread, in subscription order; keyed
// subscribers follow in key order, skipped for a change whose try-lock of the mutex fails.
// Callbacks never run under a lock of the property except the keyed ones (under its mutex).
class Property : public std::enable_shared_from_this<Property> {
  public:
    Property(std::string guid, std::string name, std::string groupGuid, std::string groupName);
    Property(const Property&) = delete;
    Property& operator=(const Property&) = delete;
    virtual ~Property();

    virtual std::string ToString() const = 0;
    // Parses text by the kind's rule and sets the value, notifying only if it changed. A text
    // that does not parse throws (unsigned kinds) and changes nothing.
    virtual void FromString(const std::string& text) = 0;
    // Parses and stores without comparing and without notifying.
    virtual void FromStringQuietly(const std::string& text) = 0;
    virtual std::string GetValueString() const = 0;
    virtual void Notify();

    // There is no removal: a subscriber that may outlive what it captured holds a weak pointer.
    void Subscribe(PropertyCallback callback);
    // Keyed subscription, removable by its key; both wait for the property's mutex.
    uint32_t SubscribeKeyed(PropertyCallback callback);
    bool UnsubscribeKeyed(uint32_t key);

    std::string GetGuid() const { return guid_; }
    std::string GetName() const { return name_; }
    std::string GetGroupGuid() const { return groupGuid_; }
    std::string GetGroupName() const { return groupName_; }

    // Whether the subscriber list has been created (it is, lazily, by the first Subscribe).
    bool HasSubscriberList() const;

  private:
    using CallbackList = std::vector<PropertyCallback>;

    const std::string guid_;
    const std::string name_;
    const std::string groupGuid_;
    const std::string groupName_;
    uint32_t reserved_ = 10;  // read by nobody
    // Replaced, never changed in place, so that a Subscribe on another thread cannot pull the
    // list from under a running Notify.
    std::shared_ptr<CallbackList> subscribers_;  // guarded by subscribersLock_
    mutable std::mutex subscribersLock_;
    VorelMutex mutex_;
    uint32_t nextKey_ = 0;                                                    // guarded by mutex_
    std::unique_ptr<std::map<uint32_t, PropertyCallback>> keyedSubscribers_;  // guarded by mutex_
};

// "Group/Name" of a property, as messages show it.
std::string DisplayName(const Property& property);
