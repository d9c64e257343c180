#include "app/host_usage.h"

#ifndef VOREL_VERSION
#define VOREL_VERSION "unknown"
#endif

std::string HostUsage() {
    return "usage: vorel-host [options]\n"
           "Loads the printer error detectors plugin as the printer's interface host does,\n"
           "connects it to a printer server and shows every state change of every error.\n"
           "Without --socket or --tcp it starts the printer simulator itself.\n"
           "\n"
           "  --scenario FILE        run the steps of FILE and exit; without it, steps are\n"
           "                         read from standard input until its end\n"
           "  --watch                no steps: show every change until SIGTERM or Ctrl-C,\n"
           "                         waiting for the printer server as long as it takes;\n"
           "                         log lines go to stderr, one each (for a service)\n"
           "  --socket PATH          printer server on a Unix domain socket\n"
           "  --tcp HOST:PORT        printer server over TCP on a loopback address\n"
           "  --simulator PATH       printer-simulator to start (default: the build tree's,\n"
           "                         else the one installed beside this program)\n"
           "  --model FILE           printer model for the started simulator\n"
           "  --plugin FILE          plugin to load (default: ../plugins/"
           "libvorel_error_detectors.so\n"
           "                         next to this program, else the installed one)\n"
           "  --state-file FILE      remembered values: read at start, written on change\n"
           "  --json                 records as JSON lines on stdout, the rest on stderr\n"
           "  --timeout MS           default time-out of expectations (2000)\n"
           "  --reply-timeout MS     wait for the printer's answer to one request (3000)\n"
           "  --connect-timeout MS   how long to try connecting at start (5000; not with\n"
           "                         --watch, which tries until stopped)\n"
           "  --verbose              also show the started simulator's own output\n"
           "  --mqtt HOST[:PORT]     publish the errors on an MQTT broker and take answers\n"
           "                         from it (port 1883, 8883 with TLS); docs/fleet.md\n"
           "  --printer-id ID        this printer's topic level (default: the host name)\n"
           "  --mqtt-prefix PREFIX   the topics' first levels (default: printers)\n"
           "  --mqtt-credentials FILE  user=NAME and password=SECRET lines; only its owner\n"
           "                         may read the file\n"
           "  --mqtt-cafile FILE     TLS to the broker, trusting the CAs of FILE\n"
           "  --mqtt-certfile FILE   client certificate for TLS (with --mqtt-keyfile FILE)\n"
           "  --mqtt-keyfile FILE    the client certificate's private key\n"
           "  --metrics ADDRESS:PORT  serve Prometheus metrics at http://ADDRESS:PORT/metrics\n"
           "                         (127.0.0.1:9464, [::1]:9464, :9464 for every IPv4\n"
           "                         address; with --watch); docs/metrics.md\n"
           "  --metrics-textfile FILE  keep the same page in FILE for node_exporter's\n"
           "                         textfile collector (replaced whole on each change)\n"
           "  --journal FILE         the alarm journal (SQLite): every occurrence of every\n"
           "                         error and who answered it; docs/journal.md\n"
           "  --journal-keep AGE[,SIZE]  what the journal keeps (default 365d,256MB)\n"
           "  --history              print the journal's occurrences and exit (with\n"
           "                         --journal; --csv or --json, --since TIME, --until TIME,\n"
           "                         --error NAME, --summary for figures per error)\n"
           "  --list-errors          the 24 errors: GUID, what raises each, its answers\n"
           "  --list-properties      the printer's properties: name, group, kind, value\n"
           "  --version              the program's version\n"
           "  --help                 this text\n"
           "\n"
           "Exit codes, from a scenario file and from standard input alike:\n"
           "  0  every step ran and every expectation held; with --watch, a stop by signal\n"
           "  1  a step or an expectation failed\n"
           "  2  bad usage or input: an option, an unreadable file, a malformed step, a name\n"
           "     or value the printer or the plugin does not know; nothing is started when\n"
           "     the options or the scenario file are bad\n"
           "  3  the printer, the plugin or the output failed (no simulator, no server to\n"
           "     look names up in, standard output not writable)\n"
           "Scenario format and JSON records: docs/scenarios.md; errors: docs/errors.md.\n";
}

std::string HostVersion() {
    return "vorel-host " + HostVersionNumber();
}

std::string HostVersionNumber() {
    return VOREL_VERSION;
}
