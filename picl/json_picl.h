#pragma once

#include <deque>
#include <memory>

#include "picl/json_picl_importer_exporter.h"
#include "picl/property_subscribe_request.h"

// The PICL message this library composes itself: a list of property subscription requests
// under "PropertySubscribeRequests", each entry {"Component": c, "GUID": "group:property"}.
class JSONPICL : public JSONPICLImporterExporter {
  public:
    bool Export(ByteStream* stream) override;
    bool Import(ByteStream* stream) override;

    // Appends one entry to the subscription list (created when absent).
    virtual void AddPropertySubscribeRequest(PropertySubscribeRequest request);
    // Replaces the subscription list by one entry per queued request, in queue order; an empty
    // queue leaves an empty list. The queue is consumed.
    virtual void AddPropertySubscribeRequests(
        std::unique_ptr<std::deque<PropertySubscribeRequest>> requests);
};
