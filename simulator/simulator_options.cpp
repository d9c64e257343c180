/*
 * Builds the printer-simulator's option table, whose rows store each value into one
 * SimulatorOptions through TakeText, TakeFlag or a checking lambda, and uses that same table both
 * to read the command line and to render help. ParseSimulatorOptions reads into a local struct and
 * copies it out only after the arguments are read and, for a run, at least one listener is given,
 * so *options is left untouched on any failure. SimulatorUsage builds the table over a throwaway
 * struct only for its row text.
 */
#include "simulator/simulator_options.h"

#include "base/host_port.h"
#include "base/install_layout.h"
#include "platform/bounded_file.h"
#include "simulator/printer_model.h"
#include "simulator/simulator_commands.h"

namespace {

OptionTable SimulatorOptionTable(SimulatorOptions* into) {
    SimulatorOptions& o = *into;
    // The --model help text names the first two of these places, reading places[0] and places[1].
    const std::vector<std::string> places = InstallPlaces(InstalledFile::PrinterModel);
    OptionTable table;
    table.program = "printer-simulator";
    table.rows = {
        {"--model",
         OptionValue::Required,
         "FILE",
         "",
         "the printer to play (docs/printer-model.md); by default\n"
         "the first of " +
             places[0] + "\nand " + places[1],
         kEveryProgram,
         "",
         0,
         "",
         kEveryMode,
         {},
         {},
         TakeText(&o.model)},
        {"--socket",
         OptionValue::Required,
         "PATH",
         "",
         "serve on a Unix domain socket (@NAME: an abstract one)",
         kEveryProgram,
         "",
         0,
         "",
         kEveryMode,
         {},
         {},
         TakeText(&o.socketPath)},
        {"--tcp",
         OptionValue::Required,
         "ADDRESS:PORT",
         "",
         "serve on a loopback TCP address (127.0.0.0/8, [::1] or\n"
         "localhost); port 0 picks a free one",
         kEveryProgram,
         "",
         0,
         "",
         kEveryMode,
         {},
         {},
         [&o](const std::string& value) -> Status {
             // The address is checked by the same ParseHostPort rule (kPrinterServerListen) that
             // SimulatorServer::ListenTcp applies later, so a bad --tcp fails while options are
             // read; only the text is kept, and it is parsed again when listening.
             const Result<HostPort> address = ParseHostPort("--tcp", value, kPrinterServerListen);
             if (!address) return address.Forward();
             o.tcpAddress = value;
             return Done();
         }},
        {"--script",
         OptionValue::Required,
         "FILE",
         "",
         "run these commands first (checked wholly before starting)",
         kEveryProgram,
         "",
         0,
         "",
         kEveryMode,
         {},
         {},
         TakeText(&o.script)},
        {"--exit-after-script",
         OptionValue::None,
         "",
         "",
         "quit when the script is done instead of reading commands",
         kEveryProgram,
         "",
         0,
         "",
         kEveryMode,
         {{{"--script"}, "--exit-after-script needs --script"}},
         {},
         TakeFlag(&o.exitAfterScript)},
    };
    // The shared version and help rows follow the simulator's own, so help lists them last.
    for (OptionRow& row : VersionAndHelpRows()) table.rows.push_back(std::move(row));
    return table;
}

}  // namespace

Result<CommandLineRequest> ParseSimulatorOptions(const std::vector<std::string>& arguments,
                                                 SimulatorOptions* options) {
    SimulatorOptions result;
    const Result<CommandLine> line = ReadCommandLine(SimulatorOptionTable(&result), arguments);
    if (!line) return line.Forward();
    // Only a run needs a listener; a help or version request passes without --socket or --tcp.
    if (line->request == CommandLineRequest::Run && result.socketPath.empty() &&
        result.tcpAddress.empty()) {
        return Fail("give --socket PATH and/or --tcp 127.0.0.1:PORT");
    }
    *options = result;
    return line->request;
}

std::string SimulatorUsage() {
    // The table's setters need somewhere to write; nothing reads these values.
    SimulatorOptions unused;
    return "usage: printer-simulator [options]\n"
           "Plays a printer's property server for PICL clients on a Unix domain socket and/or\n"
           "a loopback TCP address; give --socket, --tcp or both.\n"
           "\n" +
           OptionHelp(SimulatorOptionTable(&unused)) +
           "Commands (script and standard input): set <property> <value>, show <property>, list,\n"
           "sleep <ms>, drop-clients, quit; '#' starts a comment.\n"
           "A model file of at most " +
           platform::SizeText(kLargestPrinterModel) + " and a script of at most " +
           platform::SizeText(kLargestScript) +
           " are read; each must be a regular file.\n"
           "SIGINT, SIGTERM, SIGHUP and SIGQUIT stop it cleanly (exit 0, socket file removed).\n";
}
