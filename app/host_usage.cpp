#include "app/host_usage.h"

#include "session/host_options.h"

#ifndef VOREL_VERSION
#define VOREL_VERSION "unknown"
#endif

std::string HostUsage() {
    return "usage: vorel-host [options]\n"
           "Loads the printer error detectors plugin as the printer's interface host does,\n"
           "connects it to a printer server and shows every state change of every error.\n"
           "Without --socket or --tcp it starts the printer simulator itself.\n"
           "\n" +
           HostOptionHelp(HostProgram::Host) +
           "\n"
           "ADDRESS, HOST and PORT: an IPv6 address in brackets ([::1]:5000); loopback is\n"
           "127.0.0.0/8, [::1] and localhost.\n"
           "Exit codes, from a scenario file and from standard input alike:\n"
           "  0  every step ran and every expectation held; with --watch, a stop by signal\n"
           "  1  a step or an expectation failed\n"
           "  2  bad usage or input: an option, an unreadable file, a malformed step, a name\n"
           "     or value the printer or the plugin does not know, a journal another host\n"
           "     holds, a printer --forget finds no status of; nothing is started when the\n"
           "     options, the scenario file or the journal are bad\n"
           "  3  the printer, the plugin or the output failed (no simulator, no printer\n"
           "     server within --connect-timeout, standard output not writable); with\n"
           "     --forget, the broker was not reached or did not confirm every removal\n"
           "Scenario format and JSON records: docs/scenarios.md; errors: docs/errors.md.\n";
}

std::string HostVersion() {
    return "vorel-host " + HostVersionNumber();
}

std::string HostVersionNumber() {
    return VOREL_VERSION;
}
