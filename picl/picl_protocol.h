#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "json/json_value.h"
#include "picl/pending_request.h"
#include "picl/property_subscribe_request.h"

// The PICL messages beyond the subscription list that JSONPICL writes: set requests, the
// subscribe-all request and the server's answers, for both ends of the connection. Texts are
// written as given (the JSON writer escapes nothing): the client side puts GUIDs and already
// escaped values in, the server side escapes every text it writes. Readers skip every entry that
// is not an object with the required string members; they never throw for bad input.

// One entry of "PropertyGetResponses": the answer about one property of a component.
struct ComponentPropertyResponse {
    std::string Component;
    PropertyGetResponse Response;
};

// One entry of "GetAllPropertiesResponse": every property of a component.
struct ComponentPropertiesResponse {
    std::string Component;
    std::string Status;
    std::vector<PropertyGetResponse> Properties;
};

// One entry of "PropertySetRequests". Value is the text as parsed, i.e. unescaped.
struct PropertySetRequest {
    std::string Component;
    std::string GroupGuid;
    std::string PropertyGuid;
    std::string Value;
};

// Splits "group:property" at its first colon; false when there is no colon.
bool SplitPropertyKey(const std::string& key, std::string* groupGuid, std::string* propertyGuid);

// Client side: appends {"Component", "GUID", "Value"} to "PropertySetRequests"; escapedValue
// goes between the quotes unchanged.
void AddPropertySetRequest(JSONObject& root, const std::string& component,
                           const std::string& groupGuid, const std::string& propertyGuid,
                           const std::string& escapedValue);
// Client side: appends {"Component"} to "SubscribeAllCurrentAndNewProperties".
void AddSubscribeAllRequest(JSONObject& root, const std::string& component);
// Client side: the well-formed entries of "PropertyGetResponses". An entry needs the strings
// "Component", "GUID" (with a colon) and "Status", and "Value" when the status is "Successful";
// "GroupString", "NameString" and "Kind" are optional strings.
std::vector<ComponentPropertyResponse> ReadPropertyGetResponses(const JSONObject& root);
// The same entries read in place: pointers to the message's own strings (null for an absent
// optional member) and the GUID's two parts, valid while the message is. Copy() gives the entry
// as ReadPropertyGetResponses does.
struct PropertyResponseView {
    const std::string* Component = nullptr;
    std::string_view GroupGuid;
    std::string_view PropertyGuid;
    const std::string* Status = nullptr;
    const std::string* Value = nullptr;
    const std::string* GroupName = nullptr;
    const std::string* PropertyName = nullptr;
    const std::string* Kind = nullptr;
    PropertyGetResponse Copy() const;
};
std::vector<PropertyResponseView> ReadPropertyGetResponseViews(const JSONObject& root);

// Client side: the well-formed entries of "GetAllPropertiesResponse" (strings "Component" and
// "Status"; "Properties" an array, optional when the status is not "Successful"). Each property
// entry is read as above, its "Component" being optional.
std::vector<ComponentPropertiesResponse> ReadGetAllPropertiesResponses(const JSONObject& root);

// Server side: the well-formed entries of the client's requests.
std::vector<PropertySubscribeRequest> ReadPropertySubscribeRequests(const JSONObject& root);
std::vector<PropertySetRequest> ReadPropertySetRequests(const JSONObject& root);
std::vector<std::string> ReadSubscribeAllRequests(const JSONObject& root);
// Server side: one answer entry with every text escaped.
JSONValue MakePropertyResponseEntry(const std::string& component,
                                    const PropertyGetResponse& response);
// Server side: whole messages, ready to be the root of a document.
JSONObject MakePropertyGetResponses(const std::vector<ComponentPropertyResponse>& entries);
JSONObject MakeGetAllPropertiesResponse(const std::vector<ComponentPropertiesResponse>& entries);
