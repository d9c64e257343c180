/*
 * Connects publication to the change log. PublishTracked refuses a repeated GUID pair, applies and
 * consumes any stored text quietly, attaches a weakly bound recorder, and then hands the property
 * to the table's Add. Each later notified change reaches RecordChange, which appends a record and
 * sets bit 1 of the records event. A text stored after its pair was published is never applied.
 */
#include "properties/property_publisher.h"

#include <boost/thread/condition_variable.hpp>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "sync/any_event.h"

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
    const std::shared_ptr<Property> publishedProperty = property;
    bool added = false;
    {
        std::lock_guard<VorelMutex> publishGuard(publishMutex_);
        std::lock_guard<VorelMutex> storedGuard(changeLog_.storedValuesMutex);
        for (const auto& earlier : published_) {
            // Duplicates are judged only against earlier tracked publications. A property added to
            // the table directly is caught later by Add, and Add's false is what gets returned.
            if (earlier->GetGuid() == guid && earlier->GetGroupGuid() == groupGuid) return false;
        }
        const auto stored = changeLog_.storedValues.find(key);
        if (stored != changeLog_.storedValues.end()) {
            const std::string text = stored->second->GetValue();
            // Used once either way: a text the kind rejects changed nothing and is dropped.
            changeLog_.storedValues.erase(stored);
            try {
                // Quiet, so the restored value makes no record; the recorder is not attached yet
                // in any case.
                property->FromStringQuietly(text);
            } catch (const std::invalid_argument&) {
                dropped = true;
                droppedText = text;
            } catch (const std::out_of_range&) {
                dropped = true;
                droppedText = text;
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
    // Reported after the guards have closed, so an override may call StoreValue or HasStoredValue
    // without waiting on locks this method held.
    if (dropped) StoredValueDropped(*publishedProperty, droppedText);
    return added;
}

void PropertyPublisher::StoredValueDropped(const Property&, const std::string&) {}

void PropertyPublisher::RecordChange(const std::shared_ptr<Property>& property) {
    std::lock_guard<VorelMutex> publishGuard(publishMutex_);
    // The value is read here rather than passed in, so a change that lands before this runs may
    // already show its later value.
    ChangeRecord record{PropertyText(*property), ChangeLine(*property), sourceName_};
    {
        std::lock_guard<VorelMutex> recordsGuard(changeLog_.recordsMutex);
        changeLog_.records.push_back(std::move(record));
    }
    // Set after the records lock is released; a waiter that wakes finds the record already queued.
    changeLog_.recordsEvent->Set(1u);
}

void PropertyPublisher::StoreValue(const std::string& groupGuid, const std::string& propertyGuid,
                                   const std::string& text) {
    std::lock_guard<VorelMutex> guard(changeLog_.storedValuesMutex);
    // A later call for the same pair replaces the earlier text. The holder keeps only the text and
    // the two GUIDs, with empty names.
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
    // Example: group G, GUID P, group name Grp and name N give "G:P|Grp:N". ChangeLine with value
    // 5 gives "G:P|Grp:N=5".
    return property.GetGroupGuid() + ":" + property.GetGuid() + "|" + property.GetGroupName() +
           ":" + property.GetName();
}

std::string PropertyPublisher::ChangeLine(const Property& property) {
    return PropertyText(property) + "=" + property.GetValueString();
}
