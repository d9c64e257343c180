#include "panel/panel_options.h"

#ifndef VOREL_VERSION
#define VOREL_VERSION "unknown"
#endif

namespace {

constexpr const char kScreenshot[] = "--screenshot";

// vorel-host's options that the panel has no use for.
const RefusedOptions& HostOnlyOptions() {
    static const RefusedOptions refused = [] {
        RefusedOptions table;
        for (const char* option :
             {"--json", "--list-errors", "--list-properties", "--watch", "--history", "--csv",
              "--summary", "--since", "--until", "--error"}) {
            table[option] = "is an option of vorel-host; the panel shows a window";
        }
        for (const char* option :
             {"--mqtt", "--printer-id", "--mqtt-prefix", "--mqtt-credentials", "--mqtt-cafile",
              "--mqtt-certfile", "--mqtt-keyfile", "--homeassistant", "--forget"}) {
            table[option] = "is an option of vorel-host; the panel publishes nothing to a broker";
        }
        return table;
    }();
    return refused;
}

}  // namespace

OptionsOutcome ParsePanelOptions(const std::vector<std::string>& arguments, PanelOptions* options,
                                 std::string* problem) {
    PanelOptions result;
    bool screenshotGiven = false;
    std::vector<std::string> hostArguments;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool inlineValue = argument.rfind(std::string(kScreenshot) + "=", 0) == 0;
        if (argument != kScreenshot && !inlineValue) {
            hostArguments.push_back(argument);
            continue;
        }
        if (screenshotGiven) {
            *problem = std::string(kScreenshot) + " given twice";
            return OptionsOutcome::Bad;
        }
        screenshotGiven = true;
        if (inlineValue) {
            result.screenshot = argument.substr(sizeof kScreenshot);
        } else if (i + 1 < arguments.size()) {
            result.screenshot = arguments[++i];
        }
        if (result.screenshot.empty()) {
            *problem = std::string(kScreenshot) + " needs a file name";
            return OptionsOutcome::Bad;
        }
    }
    const OptionsOutcome outcome =
        ParseHostOptions(hostArguments, &result.host, problem, HostOnlyOptions());
    if (outcome != OptionsOutcome::Run) return outcome;
    result.host.program = "vorel-panel";
    *options = result;
    return OptionsOutcome::Run;
}

std::string PanelUsage() {
    return "usage: vorel-panel [options]\n"
           "Shows the printer's errors as its touch screen does: loads the printer error\n"
           "detectors plugin as the interface host does, connects it to a printer server and\n"
           "shows every raised error with its texts and answer buttons, the maintenance\n"
           "reminders apart, and the link to the printer. Without --socket or --tcp it starts\n"
           "the printer simulator itself.\n"
           "\n"
           "  --scenario FILE        play the steps of FILE (vorel-host's format) while showing\n"
           "  --screenshot FILE.png  save the window as PNG (after the scenario) and exit\n"
           "  --verbose              the host's timeline on standard output, and the started\n"
           "                         simulator's own output\n"
           "  --version              the program's version\n"
           "  --help                 this text\n"
           "The server, plugin, journal and time-out options are vorel-host's (see\n"
           "vorel-host --help): --socket, --tcp, --simulator, --model, --plugin,\n"
           "  --state-file, --journal, --journal-keep, --timeout, --reply-timeout,\n"
           "  --connect-timeout\n"
           "\n"
           "Exit codes: 0 closed normally, or the scenario passed and the screenshot was saved;\n"
           "1 a step of the scenario failed; 2 bad usage or input; 3 the printer, the plugin,\n"
           "the window or the screenshot failed; 4 Qt's display platform could not be opened.\n"
           "Qt's own settings come from the environment: QT_QPA_PLATFORM chooses the\n"
           "platform (linuxfb, eglfs; offscreen draws without a display). Without OpenGL the\n"
           "panel draws with Qt Quick's software renderer and says so.\n";
}

std::string PanelVersion() {
    return std::string("vorel-panel ") + VOREL_VERSION;
}
