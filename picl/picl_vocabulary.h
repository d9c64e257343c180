#pragma once

#include <string>

// The words of the PICL protocol. Defined once in the core library so that every user shares
// the same objects.

// Top-level keys: one per message kind.
extern const std::string PICLPropertyGetRequests;
extern const std::string PICLPropertySetRequests;
extern const std::string PICLPropertyGetResponses;
extern const std::string PICLGetAllProperties;
extern const std::string PICLGetAllPropertiesResponse;
extern const std::string PICLPropertySubscribeRequests;
extern const std::string PICLSubscribeAllCurrentAndNewProperties;
extern const std::string PICLDisconnect;

// Keys inside one entry of a message.
extern const std::string PICLEntryGUID;  // group GUID ":" property GUID
extern const std::string PICLEntryComponent;
extern const std::string PICLEntryGroupString;
extern const std::string PICLEntryNameString;
extern const std::string PICLEntryValue;
extern const std::string PICLEntryStatus;
extern const std::string PICLEntryComponentString;
// Ours: the kind of the property in an answer, a KindName word (picl/picl_property_kind.h).
extern const std::string PICLEntryKind;
// Ours: the property entries of one component in a "GetAllPropertiesResponse".
extern const std::string PICLEntryProperties;

// Status texts; only "Successful" counts as success.
extern const std::string PICLStatusSuccessful;
extern const std::string PICLStatusPropertyNotFound;
extern const std::string PICLStatusPropertyNoLongerAvailable;
extern const std::string PICLStatusInvalidValue;
