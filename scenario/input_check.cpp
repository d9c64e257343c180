#include "scenario/input_check.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "scenario/scenario_reader.h"
#include "session/host_session.h"
#include "session/plugin_loader.h"
#include "session/timeline_printer.h"

int CheckInputs(const HostOptions& options, Scenario* scenario) {
    const TimelinePrinter::Sink errors = TimelinePrinter::FdSink(STDERR_FILENO);
    auto complain = [&](const std::string& text) { errors(options.program + ": " + text + "\n"); };
    if (!options.scenario.empty()) {
        std::vector<std::string> malformed;
        std::string unreadable;
        if (!LoadScenario(options.scenario, scenario, &malformed, &unreadable)) {
            if (!unreadable.empty()) {
                complain(unreadable + "; nothing was started");
                return kExitBadInput;
            }
            for (const std::string& line : malformed) errors(line + "\n");
            complain("the scenario is malformed; nothing was started");
            return kExitBadInput;
        }
        if (options.HasServer()) {
            for (const ScenarioStep& step : scenario->steps) {
                if (step.kind != StepKind::RestartPrinter) continue;
                errors(options.scenario + ":" + std::to_string(step.line) +
                       ": restart printer needs the simulator started by the host program (run "
                       "without --socket and --tcp)\n");
                return kExitBadInput;
            }
        }
    }
    if (const Status plugin = LoadedPlugin::CheckMetadata(HostSession::PluginPath(options));
        !plugin) {
        complain(plugin.Problem());
        return kExitBadInput;
    }
    return kExitPassed;
}
