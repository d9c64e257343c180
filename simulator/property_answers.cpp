/*
 * Builds a simulated printer's replies from a PrinterState. DescribeProperty fills one successful
 * response from a property's model identity and a given value. AnswerPropertyRequests turns each
 * request into such a response, or into a not-found one, and RenderFrame serializes a JSON message
 * into its wire text.
 */
#include "simulator/property_answers.h"

#include <utility>

#include "picl/json_importer_exporter.h"
#include "picl/picl_vocabulary.h"
#include "picl/property_kind.h"
#include "simulator/buffer_byte_stream.h"

PropertyGetResponse DescribeProperty(const PrinterState& state, size_t index,
                                     const std::string& value) {
    const SimulatedProperty& property = state.Identity(index);
    PropertyGetResponse response;
    response.GroupGuid = property.groupGuid;
    response.GroupName = property.groupName;
    response.PropertyGuid = property.guid;
    response.PropertyName = property.name;
    response.Value = value;
    response.Status = PICLStatusSuccessful;
    response.Kind = KindName(property.kind);
    return response;
}

std::vector<ComponentPropertyResponse> AnswerPropertyRequests(
    const PrinterState& state, const std::vector<std::string>& values,
    const std::vector<PropertySubscribeRequest>& requests, std::vector<size_t>* found) {
    std::vector<ComponentPropertyResponse> entries;
    entries.reserve(requests.size());
    for (const PropertySubscribeRequest& request : requests) {
        ComponentPropertyResponse entry;
        entry.Component = request.Component;
        size_t index = 0;
        // The lookup uses the request's GUIDs exactly as sent. values must be indexed like the
        // state's properties, for example a snapshot taken through Inspect.
        if (state.Find(request.Component, request.GroupGuid, request.PropertyGuid, &index)) {
            entry.Response = DescribeProperty(state, index, values[index]);
            found->push_back(index);
        } else {
            entry.Response.GroupGuid = request.GroupGuid;
            entry.Response.PropertyGuid = request.PropertyGuid;
            entry.Response.Status = PICLStatusPropertyNotFound;
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string RenderFrame(const JSONObject& message) {
    JSONImporterExporter document;
    document.root = message;
    BufferByteStream stream;
    // The message is exported into a memory buffer, whose bytes are the frame.
    document.Export(&stream);
    return stream.Written();
}
