#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "picl/pending_request.h"
#include "picl/picl_messages.h"
#include "properties/property.h"
#include "sync/simple_event.h"

class PICLServerAgent;

// The property of a component the client knows already, or empty; sends nothing.
std::shared_ptr<Property> FindKnownProperty(PICLServerAgent& client, const std::string& component,
                                            const std::string& groupGuid,
                                            const std::string& propertyGuid);

// Registers the request before it is sent, so that its answer always finds the entry.
std::shared_ptr<AnswerSlot> RegisterPendingRequest(PICLServerAgent& client,
                                                   const PropertySubscribeRequest& request);

// Removes the request that holds slot, if the receiving side has not answered it yet.
void ForgetPendingRequest(PICLServerAgent& client, const std::shared_ptr<AnswerSlot>& slot);

// True when the document went out whole and the event came within timeout milliseconds;
// otherwise the first matching pending entry is removed.
bool SendAndWait(PICLServerAgent& client, JSONPICL& document, SimpleEvent* event,
                 const std::string& component, const std::string& groupGuid,
                 const std::string& propertyGuid, uint32_t timeout);

// The component's property (known already, or asked for and cached on a "Successful" answer),
// or empty. T is BoolProperty, UInt32Property or UInt64Property. An answer whose value text T
// cannot parse gives an empty result, so bad server input cannot bring the caller down.
template <class T>
std::shared_ptr<Property> Subscribe(PICLServerAgent& client, const std::string& component,
                                    const std::string& groupGuid, const std::string& propertyGuid,
                                    uint32_t timeout);
