/*
 * Defines each PICL protocol word declared in the header once, as a single shared std::string
 * object: the message-kind keys, the keys inside one entry of a message, and the status texts.
 */
#include "picl/picl_vocabulary.h"

// Each text is the key exactly as it is written in a message, so editing one changes the protocol
// that both sides must share.
const std::string PICLPropertyGetRequests = "PropertyGetRequests";
const std::string PICLPropertySetRequests = "PropertySetRequests";
const std::string PICLPropertyGetResponses = "PropertyGetResponses";
const std::string PICLGetAllProperties = "GetAllProperties";
const std::string PICLGetAllPropertiesResponse = "GetAllPropertiesResponse";
const std::string PICLPropertySubscribeRequests = "PropertySubscribeRequests";
const std::string PICLSubscribeAllCurrentAndNewProperties = "SubscribeAllCurrentAndNewProperties";
const std::string PICLDisconnect = "Disconnect";

const std::string PICLEntryGUID = "GUID";
const std::string PICLEntryComponent = "Component";
const std::string PICLEntryGroupString = "GroupString";
const std::string PICLEntryNameString = "NameString";
const std::string PICLEntryValue = "Value";
const std::string PICLEntryStatus = "Status";
const std::string PICLEntryComponentString = "ComponentString";
const std::string PICLEntryKind = "Kind";
const std::string PICLEntryProperties = "Properties";

// The status texts hold spaces, unlike the keys; Subscribe in rendezvous tests an answer's status
// against Successful alone, so the other three only say why something failed.
const std::string PICLStatusSuccessful = "Successful";
const std::string PICLStatusPropertyNotFound = "Property Not Found";
const std::string PICLStatusPropertyNoLongerAvailable = "Property No Longer Available";
const std::string PICLStatusInvalidValue = "Invalid Value";
