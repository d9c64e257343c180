#include "properties/property.h"

#include <algorithm>
#include <utility>

namespace {
constexpr size_t kInitialSubscriberRoom = 10;
}

Property::Property(std::string guid, std::string name, std::string groupGuid, std::string groupName)
    : guid_(std::move(guid)),
      name_(std::move(name)),
      groupGuid_(std::move(groupGuid)),
      groupName_(std::move(groupName)) {
    (void)reserved_;
}

Property::~Property() = default;

void Property::Subscribe(PropertyCallback callback) {
    std::lock_guard<std::mutex> guard(subscribersLock_);
    // Never changed in place: a notification on another thread may be walking the old list.
    // Subscriptions are few and made while detectors are built, so the copy costs little.
    auto list = std::make_shared<CallbackList>();
    list->reserve(std::max(kInitialSubscriberRoom, (subscribers_ ? subscribers_->size() : 0) + 1));
    if (subscribers_) list->insert(list->end(), subscribers_->begin(), subscribers_->end());
    list->push_back(std::move(callback));
    subscribers_ = std::move(list);
}

uint32_t Property::SubscribeKeyed(PropertyCallback callback) {
    std::lock_guard<VorelMutex> guard(mutex_);
    if (!keyedSubscribers_)
        keyedSubscribers_ = std::make_unique<std::map<uint32_t, PropertyCallback>>();
    const uint32_t key = nextKey_++;
    (*keyedSubscribers_)[key] = std::move(callback);
    return key;
}

bool Property::UnsubscribeKeyed(uint32_t key) {
    std::lock_guard<VorelMutex> guard(mutex_);
    return keyedSubscribers_ && keyedSubscribers_->erase(key) == 1;
}

bool Property::HasSubscriberList() const {
    std::lock_guard<std::mutex> guard(subscribersLock_);
    return subscribers_ != nullptr;
}

void Property::Notify() {
    std::shared_ptr<CallbackList> snapshot;
    {
        std::lock_guard<std::mutex> guard(subscribersLock_);
        snapshot = subscribers_;
    }
    if (snapshot) {
        const std::shared_ptr<Property> self = shared_from_this();
        for (const auto& callback : *snapshot) callback(self);
    }
    // Keyed subscribers never make a notification wait: if another thread holds the mutex,
    // they miss this change.
    if (!mutex_.try_lock()) return;
    std::lock_guard<VorelMutex> guard(mutex_, std::adopt_lock);
    if (keyedSubscribers_) {
        const std::shared_ptr<Property> self = shared_from_this();
        for (const auto& entry : *keyedSubscribers_) entry.second(self);
    }
}

std::string DisplayName(const Property& property) {
    return property.GetGroupName() + "/" + property.GetName();
}
