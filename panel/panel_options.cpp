/*
 * Parses vorel-panel's command line with the option table it shares with the host program, and
 * supplies the panel's help and version texts. ParsePanelOptions fills a local record and copies
 * it out only for a Run request, so on help, version or an error *options keeps what it held.
 */
#include "panel/panel_options.h"

#ifndef VOREL_VERSION
// When the build defines no version, PanelVersion reports "unknown".
#define VOREL_VERSION "unknown"
#endif

Result<CommandLineRequest> ParsePanelOptions(const std::vector<std::string>& arguments,
                                             PanelOptions* options) {
    PanelOptions result;
    const Result<CommandLineRequest> request =
        ParseHostOptions(arguments, &result.host, HostProgram::Panel);
    if (!request || request.Value() != CommandLineRequest::Run) return request;
    // The screenshot path is parsed into the host options and copied into the panel's own field,
    // which main reads.
    result.screenshot = result.host.screenshot;
    *options = result;
    return request;
}

std::string PanelUsage() {
    // The host's option help is placed between the panel's description and the lines on refused
    // outputs and exit codes.
    return "usage: vorel-panel [options]\n"
           "Shows the printer's errors as its touch screen does: loads the printer error\n"
           "detectors plugin as the interface host does, connects it to a printer server and\n"
           "shows every error that stands with its texts and answer buttons (an acknowledged\n"
           "one marked so, by whom), the maintenance reminders apart, and the link to the\n"
           "printer. Without --socket or --tcp it starts the printer simulator itself.\n"
           "\n" +
           HostOptionHelp(HostProgram::Panel) +
           "vorel-host's outputs (--json, --watch, --history, --list-*, --mqtt, --metrics and\n"
           "their companions) are refused: the panel shows a window.\n"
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
