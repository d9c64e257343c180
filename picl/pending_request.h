#pragma once

#include <deque>
#include <memory>
#include <string>

#include "picl/property_subscribe_request.h"
#include "sync/simple_event.h"

// One answer of the server. Only the status "Successful" counts as success.
struct PropertyGetResponse {
    std::string GroupGuid;
    std::string GroupName;
    std::string PropertyGuid;
    std::string PropertyName;
    std::string Value;
    std::string Status;
    // The property's kind as the server names it ("Bool", "String", "UInt32", "UInt64"); empty
    // when the answer did not say.
    std::string Kind;
};

// Where the receiving side leaves answers for one waiting requester: it appends, then sets the
// event. Shared so that the requester's copy keeps both alive whatever the pending table does.
struct AnswerSlot {
    std::shared_ptr<SimpleEvent> event;
    std::deque<PropertyGetResponse> answers;  // filled before event is set; read after the wait
};

struct PendingRequest {
    PropertySubscribeRequest request;
    std::shared_ptr<AnswerSlot> slot;
};
