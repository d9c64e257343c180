// Any text as a simulator script, read against the shipped printer model and, when it reads
// cleanly, run against a fresh state (sleeps return at once). A refused script names each
// bad line on one line of its own; every command read names its line.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "simulator/line_output.h"
#include "simulator/printer_model.h"
#include "simulator/printer_state.h"
#include "simulator/simulator_commands.h"

namespace {

class QuickControl : public SimulatorControl {
  public:
    void DropClients() override {}
    void Quit() override {}
    bool Sleep(uint32_t) override { return true; }
};

const PrinterModel& ShippedModel() {
    static const PrinterModel model = [] {
        Result<PrinterModel> loaded = LoadPrinterModel(VOREL_PRINTER_MODEL);
        if (!loaded) std::abort();
        return std::move(loaded).Value();
    }();
    return model;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    PrinterState state(ShippedModel());
    std::vector<std::string> errors;
    const Result<std::vector<Command>> script = ParseScript(text, "script", state, &errors);
    if (!script) {
        if (errors.empty() || script.Problem() != errors.front()) __builtin_trap();
        for (const std::string& error : errors) {
            if (error.rfind("script:", 0) != 0 || error.find('\n') != std::string::npos) {
                __builtin_trap();
            }
        }
        return 0;
    }
    const std::vector<Command>& commands = script.Value();
    const long lines = static_cast<long>(std::count(text.begin(), text.end(), '\n')) + 1;
    std::ostringstream out;
    std::ostringstream err;
    LineOutput output(out, err);
    QuickControl control;
    CommandExecutor executor(state, output, control);
    for (const Command& command : commands) {
        if (command.line < 1 || command.line > lines) __builtin_trap();
        if ((command.kind == CommandKind::Set || command.kind == CommandKind::Show) &&
            command.property >= state.Count()) {
            __builtin_trap();
        }
        if (!executor.Execute(command)) break;
    }
    return 0;
}
