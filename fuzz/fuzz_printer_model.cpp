// Any text as a printer model. A refused model gives one line saying where and what; an accepted
// one holds only canonical values that its state takes back unchanged, and every property can be
// found by its own GUIDs.
#include <cstddef>
#include <cstdint>
#include <string>

#include "simulator/printer_model.h"
#include "simulator/printer_state.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const Result<PrinterModel> model = ParsePrinterModel(text, "model.json");
    if (!model) {
        const std::string& error = model.Problem();
        if (error.rfind("model.json:", 0) != 0 || error.find('\n') != std::string::npos) {
            __builtin_trap();
        }
        return 0;
    }

    PrinterState state(model.Value());
    for (size_t index = 0; index < state.Count(); ++index) {
        const Result<PrinterState::Applied> again = state.Set(index, state.Value(index));
        if (!again || again->changed) __builtin_trap();
        const SimulatedProperty& identity = state.Identity(index);
        size_t found = 0;
        if (!state.Find(identity.componentGuid, identity.groupGuid, identity.guid, &found) ||
            found != index) {
            __builtin_trap();
        }
    }
    return 0;
}
