#pragma once

#include <deque>
#include <map>
#include <memory>
#include <string>

#include "properties/property_table.h"
#include "properties/string_property.h"
#include "sync/event.h"
#include "sync/vorel_mutex.h"

// One recorded change: "group GUID:GUID|group name:name", that text + "=" + value, and the
// publisher's source name. No separator is escaped.
struct ChangeRecord {
    std::string propertyText;
    std::string changeLine;
    std::wstring sourceName;
};

// Stored values wait for the first tracked publication of their key (group GUID:GUID), which
// applies and consumes them; records pile up in change order and the records event gets bit 1
// for each.
struct ChangeLog {
    ChangeLog();

    std::map<std::string, std::shared_ptr<StringProperty>>
        storedValues;  // guarded by storedValuesMutex
    VorelMutex storedValuesMutex;
    VorelMutex recordsMutex;
    std::deque<ChangeRecord> records;  // guarded by recordsMutex
    std::unique_ptr<Event> recordsEvent;
};

// A property table that also publishes properties with tracking: a value stored for a property
// beforehand is applied to it quietly, and every later change is recorded. A stored value that
// the property's kind cannot parse is dropped (the property keeps its own value) and reported
// to StoredValueDropped, so that a bad remembered value never stops a publication. Lock order: the
// publish mutex before the stored-values mutex or the records mutex. Owned by a std::shared_ptr:
// change recording holds it weakly and stops once it is gone.
class PropertyPublisher : public virtual PropertyTable,
                          public std::enable_shared_from_this<PropertyPublisher> {
  public:
    explicit PropertyPublisher(std::wstring sourceName);

    // False when a property with the same GUID and group GUID went through here before;
    // otherwise the result of Add.
    bool PublishTracked(std::shared_ptr<Property> property);
    // Appends a record of the property's current value and signals the records event.
    void RecordChange(const std::shared_ptr<Property>& property);

    // Keeps a text to apply at the first tracked publication of (groupGuid, propertyGuid).
    void StoreValue(const std::string& groupGuid, const std::string& propertyGuid,
                    const std::string& text);
    bool HasStoredValue(const std::string& groupGuid, const std::string& propertyGuid);
    // Takes every record made so far, oldest first.
    std::deque<ChangeRecord> TakeRecords();
    // Bit 1 is set once for each record (auto-reset: a wait consumes it).
    Event& GetRecordsEvent() { return *changeLog_.recordsEvent; }
    std::wstring GetSourceName() const { return sourceName_; }

    static std::string PropertyText(const Property& property);
    static std::string ChangeLine(const Property& property);

  protected:
    // Called by PublishTracked, after it released its locks, for a stored text that the
    // property could not take (the parse error's own words are for programs, not for the one
    // who wrote the text). Does nothing here.
    virtual void StoredValueDropped(const Property& property, const std::string& text);

  private:
    std::deque<std::shared_ptr<Property>> published_;  // guarded by publishMutex_
    VorelMutex publishMutex_;
    const std::wstring sourceName_;
    ChangeLog changeLog_;
};
