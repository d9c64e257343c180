/*
 * Runs the checks in a fixed order: scenario, restart steps, state file, model and plugin
 * metadata. It returns at the first failure, so later inputs go unchecked. The complain helper
 * writes the program name and the text to standard error, and returns the same text, without the
 * name, as the failure.
 */
#include "scenario/input_check.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "scenario/scenario_reader.h"
#include "session/host_session.h"
#include "session/plugin_loader.h"
#include "session/remembered_values.h"
#include "session/timeline_printer.h"

Result<Scenario> CheckInputs(const HostOptions& options) {
    const TimelinePrinter::Sink errors = TimelinePrinter::FdSink(STDERR_FILENO);
    auto complain = [&](const std::string& text) {
        errors(options.program + ": " + text + "\n");
        return Fail(text);
    };
    Scenario scenario;
    if (!options.scenario.empty()) {
        std::vector<std::string> malformed;
        Result<Scenario> loaded = LoadScenario(options.scenario, &malformed);
        if (!loaded) {
            // With no malformed lines, the loader's own problem is told. Otherwise each malformed
            // line is printed as given, ahead of the summary.
            if (malformed.empty()) return complain(loaded.Problem() + "; nothing was started");
            for (const std::string& line : malformed) errors(line + "\n");
            return complain("the scenario is malformed; nothing was started");
        }
        scenario = std::move(loaded).Value();
        if (options.HasServer()) {
            for (const ScenarioStep& step : scenario.steps) {
                if (step.kind != StepKind::RestartPrinter) continue;
                const std::string line =
                    options.scenario + ":" + std::to_string(step.line) +
                    ": restart printer needs the simulator started by the host program (run "
                    "without --socket and --tcp)";
                errors(line + "\n");
                return Fail(line);
            }
        }
    }
    if (!options.stateFile.empty()) {
        if (const Result<std::string> state = RememberedValues::Check(options.stateFile); !state) {
            return complain(state.Problem());
        }
    }
    // The simulator reads the model; one it cannot open is said here, before it starts.
    if (!options.model.empty() && ::access(options.model.c_str(), R_OK) != 0) {
        return complain("--model " + options.model + ": " + std::strerror(errno) +
                        "; nothing was started");
    }
    if (const Status plugin = LoadedPlugin::CheckMetadata(HostSession::PluginPath(options));
        !plugin) {
        return complain(plugin.Problem());
    }
    // With no scenario option, this is the empty Scenario built above.
    return scenario;
}
