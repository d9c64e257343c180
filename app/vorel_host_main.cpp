// vorel-host: the printer interface host's stand-in. Loads the error detectors plugin on a
// publishing manager and a printer client, shows every state change of every error, and runs
// scenarios that drive the printer and answer errors as the user would.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "app/host_options.h"
#include "app/host_session.h"
#include "app/plugin_loader.h"
#include "app/scenario_reader.h"
#include "app/scenario_runner.h"
#include "app/timeline_printer.h"

namespace {

constexpr int kExitBadInput = 2;
constexpr int kExitOutputFailed = 3;

// Everything that can be checked before anything is started: a bad input then starts nothing.
int CheckInputs(const HostOptions& options, Scenario* scenario) {
    if (!options.scenario.empty()) {
        std::vector<std::string> errors;
        if (!LoadScenario(options.scenario, scenario, &errors)) {
            for (const std::string& error : errors) std::cerr << error << "\n";
            std::cerr << "vorel-host: the scenario is malformed; nothing was started\n";
            return kExitBadInput;
        }
        if (options.HasServer()) {
            for (const ScenarioStep& step : scenario->steps) {
                if (step.kind != StepKind::RestartPrinter) continue;
                std::cerr << options.scenario << ":" << step.line
                          << ": restart printer needs the simulator started by the host program "
                             "(run without --socket and --tcp)\n";
                return kExitBadInput;
            }
        }
    }
    std::string error;
    if (!LoadedPlugin::CheckMetadata(HostSession::PluginPath(options), &error)) {
        std::cerr << "vorel-host: " << error << "\n";
        return kExitBadInput;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    HostOptions options;
    std::string problem;
    const OptionsOutcome outcome =
        ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &problem);
    if (outcome == OptionsOutcome::Help) {
        std::cout << HostUsage();
        return 0;
    }
    if (outcome == OptionsOutcome::Bad) {
        std::cerr << "vorel-host: " << problem << "\n" << HostUsage();
        return kExitBadInput;
    }
    Scenario scenario;
    if (const int code = CheckInputs(options, &scenario)) return code;
    // A write to a closed connection or pipe is reported by its result, not by a signal.
    signal(SIGPIPE, SIG_IGN);

    TimelinePrinter timeline(std::cout, std::cerr, options.json);
    HostSession session(options, timeline);
    int code = session.Start();
    if (code == 0) {
        ScenarioRunner runner(session, options.expectTimeout);
        code =
            options.scenario.empty() ? runner.RunInteractive(STDIN_FILENO) : runner.Run(scenario);
    }
    session.Shutdown();
    // Remembered values that could not be written are lost output.
    if (code == 0 && session.StateSaveFailed()) code = kExitOutputFailed;
    return code;
}
