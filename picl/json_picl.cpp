/*
 * Builds the subscription list of a PICL message in root, each entry holding a Component and a
 * "group:property" GUID. Export and Import forward to the base class unchanged.
 */
#include "picl/json_picl.h"

#include <string>
#include <utility>

#include "picl/picl_vocabulary.h"

namespace {

JSONValue MakeSubscribeEntry(PropertySubscribeRequest& request) {
    JSONObject entry;
    // The GUIDs are copied into the key, while Component is moved out, so the caller's request is
    // left without its component.
    entry[PICLEntryGUID] = JSONValue(request.GroupGuid + ":" + request.PropertyGuid);
    entry[PICLEntryComponent] = JSONValue(std::move(request.Component));
    return JSONValue(std::move(entry));
}

}  // namespace

bool JSONPICL::Export(ByteStream* stream) {
    return JSONPICLImporterExporter::Export(stream);
}

bool JSONPICL::Import(ByteStream* stream) {
    return JSONPICLImporterExporter::Import(stream);
}

void JSONPICL::AddPropertySubscribeRequest(PropertySubscribeRequest request) {
    JSONValue entry = MakeSubscribeEntry(request);
    JSONArray list;
    // A member of another kind is replaced by a new list that holds only this entry.
    if (JSONValue* existing = root.Find(PICLPropertySubscribeRequests)) {
        if (existing->kind == JSONKind::Array) list = existing->array;
    }
    list.Append(std::move(entry));
    // The list is copied out, extended and assigned back, so each single append copies every
    // earlier entry.
    root[PICLPropertySubscribeRequests] = JSONValue(std::move(list));
}

void JSONPICL::AddPropertySubscribeRequests(
    std::unique_ptr<std::deque<PropertySubscribeRequest>> requests) {
    JSONArray list;
    if (requests) {
        for (PropertySubscribeRequest& request : *requests) {
            list.Append(MakeSubscribeEntry(request));
        }
    }
    root[PICLPropertySubscribeRequests] = JSONValue(std::move(list));
    requests.reset();
}
