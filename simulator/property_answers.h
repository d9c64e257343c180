#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "json/json_value.h"
#include "picl/picl_protocol.h"
#include "simulator/printer_state.h"

// How a simulated printer answers: shared by every server that serves a PrinterState.

// One property's answer: its identity and kind from the model, with the given value.
PropertyGetResponse DescribeProperty(const PrinterState& state, size_t index,
                                     const std::string& value);

// The answers to subscribe (or get) requests, in request order, from one snapshot of the
// values; a property the printer lacks is answered "Property Not Found". The index of each
// property found is appended to *found.
std::vector<ComponentPropertyResponse> AnswerPropertyRequests(
    const PrinterState& state, const std::vector<std::string>& values,
    const std::vector<PropertySubscribeRequest>& requests, std::vector<size_t>* found);

// A message as one frame on the wire.
std::string RenderFrame(const JSONObject& message);
