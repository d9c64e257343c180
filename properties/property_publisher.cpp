#include "properties/property_publisher.h"

#include <boost/thread/condition_variable.hpp>
#include <cstdint>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "properties/uint32_property.h"
#include "sync/any_event.h"

namespace {

// The largest value the property holds: only the unsigned kinds refuse a text, and the
// parser's own words ("invalid stoull argument") tell the one who wrote it nothing.
std::string LargestText(const Property& property) {
    return std::to_string(dynamic_cast<const UInt32Property*>(&property) != nullptr
                              ? uint64_t{std::numeric_limits<uint32_t>::max()}
                              : std::numeric_limits<uint64_t>::max());
}

}  // namespace

ChangeLog::ChangeLog()
    : recordsEvent(std::make_unique<AnyEvent<VorelMutex, boost::condition_variable_any>>(true)) {}

PropertyPublisher::PropertyPublisher(std::wstring sourceName)
    : sourceName_(std::move(sourceName)) {}

bool PropertyPublisher::PublishTracked(std::shared_ptr<Property> property) {
    const std::string guid = property->GetGuid();
    const std::string groupGuid = property->GetGroupGuid();
    const std::string key = PropertyKey(groupGuid, guid);

    bool dropped = false;  // a stored text the property could not take
    std::string droppedText;
    std::string dropReason;
    const std::shared_ptr<Property> publishedProperty = property;
    bool added = false;
    {
        std::lock_guard<VorelMutex> publishGuard(publishMutex_);
        std::lock_guard<VorelMutex> storedGuard(changeLog_.storedValuesMutex);
        for (const auto& earlier : published_) {
            if (earlier->GetGuid() == guid && earlier->GetGroupGuid() == groupGuid) return false;
        }
        const auto stored = changeLog_.storedValues.find(key);
        if (stored != changeLog_.storedValues.end()) {
            const std::string text = stored->second->GetValue();
            // Used once either way: a text the kind rejects changed nothing and is dropped.
            changeLog_.storedValues.erase(stored);
            try {
                property->FromStringQuietly(text);
            } catch (const std::invalid_argument&) {
                dropped = true;
                droppedText = text;
                dropReason = "not a whole number from 0 to " + LargestText(*property);
            } catch (const std::out_of_range&) {
                dropped = true;
                droppedText = text;
                dropReason = "larger than " + LargestText(*property) + ", the most it holds";
            }
        }
        // Weak: the publisher holds the property, so a strong reference back would never be
        // freed.
        std::weak_ptr<PropertyPublisher> publisher = weak_from_this();
        property->Subscribe([publisher](const std::shared_ptr<Property>& changed) {
            if (auto alive = publisher.lock()) alive->RecordChange(changed);
        });
        published_.push_back(property);
        added = Add(std::move(property));
    }
    if (dropped) StoredValueDropped(*publishedProperty, droppedText, dropReason);
    return added;
}

void PropertyPublisher::StoredValueDropped(const Property&, const std::string&,
                                           const std::string&) {}

void PropertyPublisher::RecordChange(const std::shared_ptr<Property>& property) {
    std::lock_guard<VorelMutex> publishGuard(publishMutex_);
    ChangeRecord record{PropertyText(*property), ChangeLine(*property), sourceName_};
    {
        std::lock_guard<VorelMutex> recordsGuard(changeLog_.recordsMutex);
        changeLog_.records.push_back(std::move(record));
    }
    changeLog_.recordsEvent->Set(1u);
}

void PropertyPublisher::StoreValue(const std::string& groupGuid, const std::string& propertyGuid,
                                   const std::string& text) {
    std::lock_guard<VorelMutex> guard(changeLog_.storedValuesMutex);
    changeLog_.storedValues[PropertyKey(groupGuid, propertyGuid)] =
        std::make_shared<StringProperty>(text, propertyGuid, "", groupGuid, "");
}

bool PropertyPublisher::HasStoredValue(const std::string& groupGuid,
                                       const std::string& propertyGuid) {
    std::lock_guard<VorelMutex> guard(changeLog_.storedValuesMutex);
    return changeLog_.storedValues.count(PropertyKey(groupGuid, propertyGuid)) != 0;
}

std::deque<ChangeRecord> PropertyPublisher::TakeRecords() {
    std::lock_guard<VorelMutex> guard(changeLog_.recordsMutex);
    std::deque<ChangeRecord> taken;
    taken.swap(changeLog_.records);
    return taken;
}

std::string PropertyPublisher::PropertyText(const Property& property) {
    return property.GetGroupGuid() + ":" + property.GetGuid() + "|" + property.GetGroupName() +
           ":" + property.GetName();
}

std::string PropertyPublisher::ChangeLine(const Property& property) {
    return PropertyText(property) + "=" + property.GetValueString();
}
