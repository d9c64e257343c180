/*
 * Reads and writes the PICL message lists held in a root JSONObject. Readers find a named array
 * with GetArray and keep only the entries whose members pass GetString or StringIn, so a malformed
 * entry is dropped instead of failing the message. Response entries go through
 * ReadResponseEntryView, which gathers the members in one walk and points into the message;
 * ReadResponseEntry copies them out. Writers append through AppendToList or build a whole root
 * whose texts pass through Escaped.
 */
#include "picl/picl_protocol.h"

#include <utility>

#include "json/json_escape.h"
#include "picl/picl_vocabulary.h"

namespace {

// The member as a string: true with *out set when it is one, true with *out untouched when it
// is absent and optional, false when it has another kind or is required and absent.
bool GetString(const JSONObject& object, const std::string& name, bool required, std::string* out) {
    const JSONValue* member = nullptr;
    // An optional absent member gives true and leaves *out as it was, so a default the caller set
    // beforehand survives.
    if (!object.Find(name, &member)) return !required;
    if (member->kind != JSONKind::String) return false;
    *out = member->string;
    return true;
}

const JSONArray* GetArray(const JSONObject& root, const std::string& name) {
    const JSONValue* member = nullptr;
    // An absent list and a member of another kind both count as no list, and the callers then
    // return empty.
    if (!root.Find(name, &member) || member->kind != JSONKind::Array) return nullptr;
    return &member->array;
}

// As GetString, on a member found already (null when absent), pointing at its string instead
// of copying it.
bool StringIn(const JSONValue* member, bool required, const std::string** out) {
    // Absent here means FindEntryMembers saw no member of that name.
    if (member == nullptr) return !required;
    if (member->kind != JSONKind::String) return false;
    *out = &member->string.str();
    return true;
}

// The members an entry may have, found in one walk over the entry: a client reads thousands of
// entries a frame, and one look-up per member cost more than the walk.
struct EntryMembers {
    const JSONValue* component = nullptr;
    const JSONValue* guid = nullptr;
    const JSONValue* status = nullptr;
    const JSONValue* value = nullptr;
    const JSONValue* groupName = nullptr;
    const JSONValue* propertyName = nullptr;
    const JSONValue* kind = nullptr;
};

EntryMembers FindEntryMembers(const JSONObject& entry) {
    // Member pointers let one table fill any field of EntryMembers; the names are held by pointer,
    // so no string is copied per entry.
    const std::pair<const std::string*, const JSONValue * EntryMembers::*> kNames[] = {
        {&PICLEntryComponent, &EntryMembers::component},
        {&PICLEntryGUID, &EntryMembers::guid},
        {&PICLEntryStatus, &EntryMembers::status},
        {&PICLEntryValue, &EntryMembers::value},
        {&PICLEntryGroupString, &EntryMembers::groupName},
        {&PICLEntryNameString, &EntryMembers::propertyName},
        {&PICLEntryKind, &EntryMembers::kind},
    };
    EntryMembers found;
    // Each member of the entry is compared with at most the seven names, and a member with none of
    // them is ignored. If the object holds a name twice, the later one wins, because the slot is
    // overwritten.
    for (const auto& [name, value] : entry) {
        for (const auto& [wanted, slot] : kNames) {
            if (name == *wanted) {
                found.*slot = &value;
                break;
            }
        }
    }
    return found;
}

bool ReadResponseEntryView(const JSONValue& value, bool componentRequired,
                           PropertyResponseView* view) {
    if (value.kind != JSONKind::Object) return false;
    const EntryMembers entry = FindEntryMembers(value.object);
    const std::string* key = nullptr;
    // Component is tested first and may be optional; the GUID is required in every case.
    if (!StringIn(entry.component, componentRequired, &view->Component) ||
        !StringIn(entry.guid, true, &key)) {
        return false;
    }
    // The split is at the first colon: "g1:p:x" gives group "g1" and property "p:x". Both views
    // point into the message's GUID string.
    const size_t colon = key->find(':');
    if (colon == std::string::npos) return false;
    view->GroupGuid = std::string_view(*key).substr(0, colon);
    view->PropertyGuid = std::string_view(*key).substr(colon + 1);
    // Status is read first because Value is required only when Status is "Successful"; for any
    // other status an absent Value is allowed and left null. The short-circuit guarantees Status
    // is set before it is dereferenced.
    return StringIn(entry.status, true, &view->Status) &&
           StringIn(entry.value, *view->Status == PICLStatusSuccessful, &view->Value) &&
           StringIn(entry.groupName, false, &view->GroupName) &&
           StringIn(entry.propertyName, false, &view->PropertyName) &&
           StringIn(entry.kind, false, &view->Kind);
}

// As ReadResponseEntryView, with the entry's strings copied out.
bool ReadResponseEntry(const JSONValue& value, bool componentRequired, std::string* component,
                       PropertyGetResponse* response) {
    PropertyResponseView view;
    if (!ReadResponseEntryView(value, componentRequired, &view)) return false;
    // Component is null when it is optional and absent; *component is then left untouched.
    if (view.Component) *component = *view.Component;
    *response = view.Copy();
    return true;
}

void AppendToList(JSONObject& root, const std::string& name, JSONValue entry) {
    JSONArray list;
    if (JSONValue* existing = root.Find(name)) {
        // A member of another kind is dropped, and the new list holds only this entry.
        if (existing->kind == JSONKind::Array) list = existing->array;
    }
    list.Append(std::move(entry));
    // Assigning replaces the old member, so the whole list is copied on every append.
    root[name] = JSONValue(std::move(list));
}

JSONValue Escaped(const std::string& text) {
    // Every text written on the server side passes through EscapeJSONString here, because the
    // writer emits strings as given.
    return JSONValue(EscapeJSONString(text));
}

}  // namespace

bool SplitPropertyKey(const std::string& key, std::string* groupGuid, std::string* propertyGuid) {
    const size_t colon = key.find(':');
    // Only the first colon splits, so "a:b:c" gives "a" and "b:c". On false neither output is
    // touched.
    if (colon == std::string::npos) return false;
    *groupGuid = key.substr(0, colon);
    *propertyGuid = key.substr(colon + 1);
    return true;
}

void AddPropertySetRequest(JSONObject& root, const std::string& component,
                           const std::string& groupGuid, const std::string& propertyGuid,
                           const std::string& escapedValue) {
    JSONObject entry;
    // Component and GUIDs are stored as given, and escapedValue must already be escaped by the
    // caller.
    entry[PICLEntryComponent] = JSONValue(component);
    entry[PICLEntryGUID] = JSONValue(groupGuid + ":" + propertyGuid);
    entry[PICLEntryValue] = JSONValue(escapedValue);
    AppendToList(root, PICLPropertySetRequests, JSONValue(std::move(entry)));
}

void AddSubscribeAllRequest(JSONObject& root, const std::string& component) {
    JSONObject entry;
    entry[PICLEntryComponent] = JSONValue(component);
    // Each call adds one more entry, so two calls for the same component leave two entries.
    AppendToList(root, PICLSubscribeAllCurrentAndNewProperties, JSONValue(std::move(entry)));
}

std::vector<ComponentPropertyResponse> ReadPropertyGetResponses(const JSONObject& root) {
    std::vector<ComponentPropertyResponse> result;
    const JSONArray* list = GetArray(root, PICLPropertyGetResponses);
    if (list == nullptr) return result;
    for (const JSONValue& value : *list) {
        ComponentPropertyResponse entry;
        // Component is required at this level; an entry that fails is skipped without any report.
        if (ReadResponseEntry(value, true, &entry.Component, &entry.Response)) {
            result.push_back(std::move(entry));
        }
    }
    return result;
}

PropertyGetResponse PropertyResponseView::Copy() const {
    PropertyGetResponse response;
    response.GroupGuid = std::string(GroupGuid);
    response.PropertyGuid = std::string(PropertyGuid);
    // Absent optional members stay empty strings in the copy, so an absent Kind and an empty Kind
    // look alike after Copy.
    if (GroupName) response.GroupName = *GroupName;
    if (PropertyName) response.PropertyName = *PropertyName;
    if (Value) response.Value = *Value;
    if (Status) response.Status = *Status;
    if (Kind) response.Kind = *Kind;
    return response;
}

std::vector<PropertyResponseView> ReadPropertyGetResponseViews(const JSONObject& root) {
    std::vector<PropertyResponseView> result;
    const JSONArray* list = GetArray(root, PICLPropertyGetResponses);
    if (list == nullptr) return result;
    // Room for every entry is reserved, malformed ones included, so the vector never regrows
    // during the loop.
    result.reserve(list->size());
    for (const JSONValue& value : *list) {
        PropertyResponseView view;
        // The view is pushed only when the read succeeded; a failed read may have left it partly
        // filled.
        if (ReadResponseEntryView(value, true, &view)) result.push_back(view);
    }
    return result;
}

std::vector<ComponentPropertiesResponse> ReadGetAllPropertiesResponses(const JSONObject& root) {
    std::vector<ComponentPropertiesResponse> result;
    const JSONArray* list = GetArray(root, PICLGetAllPropertiesResponse);
    if (list == nullptr) return result;
    for (const JSONValue& value : *list) {
        if (value.kind != JSONKind::Object) continue;
        ComponentPropertiesResponse entry;
        // Component and Status are both required on the outer entry.
        if (!GetString(value.object, PICLEntryComponent, true, &entry.Component) ||
            !GetString(value.object, PICLEntryStatus, true, &entry.Status)) {
            continue;
        }
        const JSONValue* properties = nullptr;
        // A Properties member that is not an array drops the whole entry, whatever its items hold.
        if (value.object.Find(PICLEntryProperties, &properties)) {
            if (properties->kind != JSONKind::Array) continue;
            for (const JSONValue& item : properties->array) {
                std::string ignoredComponent;
                PropertyGetResponse response;
                // Items need no Component; one that is present is read into ignoredComponent and
                // discarded, because the outer Component covers them all.
                if (ReadResponseEntry(item, false, &ignoredComponent, &response)) {
                    entry.Properties.push_back(std::move(response));
                }
            }
        } else if (entry.Status == PICLStatusSuccessful) {
            continue;
        }
        result.push_back(std::move(entry));
    }
    return result;
}

std::vector<PropertySubscribeRequest> ReadPropertySubscribeRequests(const JSONObject& root) {
    std::vector<PropertySubscribeRequest> result;
    const JSONArray* list = GetArray(root, PICLPropertySubscribeRequests);
    if (list == nullptr) return result;
    for (const JSONValue& value : *list) {
        if (value.kind != JSONKind::Object) continue;
        PropertySubscribeRequest request;
        std::string key;
        // Each check runs only if the previous one passed; a GUID without a colon drops the
        // request.
        if (GetString(value.object, PICLEntryComponent, true, &request.Component) &&
            GetString(value.object, PICLEntryGUID, true, &key) &&
            SplitPropertyKey(key, &request.GroupGuid, &request.PropertyGuid)) {
            result.push_back(std::move(request));
        }
    }
    return result;
}

std::vector<PropertySetRequest> ReadPropertySetRequests(const JSONObject& root) {
    std::vector<PropertySetRequest> result;
    const JSONArray* list = GetArray(root, PICLPropertySetRequests);
    if (list == nullptr) return result;
    for (const JSONValue& value : *list) {
        if (value.kind != JSONKind::Object) continue;
        PropertySetRequest request;
        std::string key;
        if (GetString(value.object, PICLEntryComponent, true, &request.Component) &&
            GetString(value.object, PICLEntryGUID, true, &key) &&
            SplitPropertyKey(key, &request.GroupGuid, &request.PropertyGuid) &&
            GetString(value.object, PICLEntryValue, true, &request.Value)) {
            result.push_back(std::move(request));
        }
    }
    return result;
}

std::vector<std::string> ReadSubscribeAllRequests(const JSONObject& root) {
    std::vector<std::string> result;
    const JSONArray* list = GetArray(root, PICLSubscribeAllCurrentAndNewProperties);
    if (list == nullptr) return result;
    for (const JSONValue& value : *list) {
        if (value.kind != JSONKind::Object) continue;
        std::string component;
        // Entries are kept in list order, and a repeated component appears once per entry.
        if (GetString(value.object, PICLEntryComponent, true, &component)) {
            result.push_back(std::move(component));
        }
    }
    return result;
}

JSONValue MakePropertyResponseEntry(const std::string& component,
                                    const PropertyGetResponse& response) {
    JSONObject entry;
    entry[PICLEntryComponent] = Escaped(component);
    // The key is joined before escaping, so the colon stays the separator in the written text.
    entry[PICLEntryGUID] = Escaped(response.GroupGuid + ":" + response.PropertyGuid);
    entry[PICLEntryGroupString] = Escaped(response.GroupName);
    entry[PICLEntryNameString] = Escaped(response.PropertyName);
    entry[PICLEntryValue] = Escaped(response.Value);
    entry[PICLEntryStatus] = Escaped(response.Status);
    // Every member is written even when its text is empty, so an unknown Kind goes out as an empty
    // string.
    entry[PICLEntryKind] = Escaped(response.Kind);
    return JSONValue(std::move(entry));
}

JSONObject MakePropertyGetResponses(const std::vector<ComponentPropertyResponse>& entries) {
    JSONArray list;
    for (const ComponentPropertyResponse& entry : entries) {
        list.Append(MakePropertyResponseEntry(entry.Component, entry.Response));
    }
    JSONObject root;
    root[PICLPropertyGetResponses] = JSONValue(std::move(list));
    return root;
}

JSONObject MakeGetAllPropertiesResponse(const std::vector<ComponentPropertiesResponse>& entries) {
    JSONArray list;
    for (const ComponentPropertiesResponse& entry : entries) {
        JSONArray properties;
        for (const PropertyGetResponse& response : entry.Properties) {
            // Each property entry repeats the outer Component, which readers of this list treat as
            // optional.
            properties.Append(MakePropertyResponseEntry(entry.Component, response));
        }
        JSONObject item;
        item[PICLEntryComponent] = Escaped(entry.Component);
        item[PICLEntryStatus] = Escaped(entry.Status);
        // Properties is written even when empty, so a "Successful" entry with no properties still
        // reads back.
        item[PICLEntryProperties] = JSONValue(std::move(properties));
        list.Append(JSONValue(std::move(item)));
    }
    JSONObject root;
    root[PICLGetAllPropertiesResponse] = JSONValue(std::move(list));
    return root;
}
