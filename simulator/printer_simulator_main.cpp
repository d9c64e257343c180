// printer-simulator: plays a printer's property server for the PICL clients of this project.
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "platform/bounded_file.h"
#include "simulator/line_output.h"
#include "simulator/line_reader.h"
#include "simulator/printer_model.h"
#include "simulator/printer_state.h"
#include "simulator/simulator_commands.h"
#include "simulator/simulator_server.h"
#include "simulator/stop_signal.h"

#ifndef VOREL_VERSION
#define VOREL_VERSION "unknown"
#endif

namespace {

const char kProgram[] = "printer-simulator";

// Where the default model is looked for: next to the program in the build tree, then where an
// install under a prefix puts it (<prefix>/bin and <prefix>/share/vorel).
#ifndef VOREL_BIN_TO_DATA
#define VOREL_BIN_TO_DATA "../share/vorel"
#endif
std::vector<std::string> DefaultModelPlaces() {
    char target[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", target, sizeof(target) - 1);
    std::string directory = ".";
    if (length > 0) {
        const std::string self(target, static_cast<size_t>(length));
        const size_t slash = self.rfind('/');
        if (slash != std::string::npos) directory = slash == 0 ? "/" : self.substr(0, slash);
    }
    return {directory + "/models/printer.json",
            directory + "/" VOREL_BIN_TO_DATA "/models/printer.json"};
}

std::string Usage() {
    const std::vector<std::string> places = DefaultModelPlaces();
    return "usage: printer-simulator [--model FILE] [--socket PATH] [--tcp 127.0.0.1:PORT]\n"
           "                         [--script FILE] [--exit-after-script]\n"
           "  --model FILE         the printer to play (docs/printer-model.md); by default the\n"
           "                       first of " +
           places[0] + "\n                       and " + places[1] +
           "\n"
           "  --socket PATH        serve on a Unix domain socket (@NAME: an abstract one)\n"
           "  --tcp ADDRESS:PORT   serve on a loopback TCP address; port 0 picks a free one\n"
           "  --script FILE        run these commands first (checked wholly before starting)\n"
           "  --exit-after-script  quit when the script is done instead of reading commands\n"
           "  --help, --version    print this help or the version, and exit\n"
           "Commands (script and standard input): set <property> <value>, show <property>, list,\n"
           "sleep <ms>, drop-clients, quit; '#' starts a comment.\n"
           "A model file of at most " +
           platform::SizeText(kLargestPrinterModel) + " and a script of at most " +
           platform::SizeText(kLargestScript) + " are read; each must be a regular file.\n";
}

// Usage errors and unreadable inputs: one line, the pointer to --help, exit code 2.
int Refuse(const std::string& message) {
    std::cerr << kProgram << ": " << ControlBytesEscaped(message) << "\nTry '" << kProgram
              << " --help'.\n";
    return 2;
}

struct Options {
    std::string model;
    std::string socketPath;
    std::string tcpAddress;
    std::string script;
    bool hasModel = false;
    bool hasScript = false;
    bool exitAfterScript = false;
};

// 0 when parsed, -1 when done (help, version), otherwise the exit code.
int ParseOptions(int argc, char** argv, Options* options) {
    std::set<std::string> seen;
    for (int at = 1; at < argc; ++at) {
        const std::string option = argv[at];
        if (option == "--help" || option == "-h") {
            std::cout << Usage();
            return -1;
        }
        if (option == "--version") {
            std::cout << kProgram << " " << VOREL_VERSION << "\n";
            return -1;
        }
        const bool known = option == "--exit-after-script" || option == "--model" ||
                           option == "--socket" || option == "--tcp" || option == "--script";
        if (!known) return Refuse("unknown option \"" + option + "\"");
        // A second value would silently win over the first; say so instead.
        if (!seen.insert(option).second) return Refuse(option + " is given more than once");
        if (option == "--exit-after-script") {
            options->exitAfterScript = true;
            continue;
        }
        if (at + 1 >= argc) return Refuse(option + " needs a value");
        const std::string value = argv[++at];
        if (option == "--model") {
            options->model = value;
            options->hasModel = true;
        } else if (option == "--socket") {
            options->socketPath = value;
        } else if (option == "--tcp") {
            options->tcpAddress = value;
        } else {
            options->script = value;
            options->hasScript = true;
        }
    }
    if (options->socketPath.empty() && options->tcpAddress.empty()) {
        return Refuse("give --socket PATH and/or --tcp 127.0.0.1:PORT");
    }
    std::string host;
    uint16_t port = 0;
    std::string problem;
    if (!options->tcpAddress.empty() &&
        !SimulatorServer::ParseTcpAddress(options->tcpAddress, &host, &port, &problem)) {
        return Refuse("--tcp: " + problem);
    }
    if (options->exitAfterScript && !options->hasScript) {
        return Refuse("--exit-after-script needs --script");
    }
    return 0;
}

// The model named by --model, or else the first default place that holds a file.
int LoadModel(const Options& options, PrinterModel* model) {
    std::string path = options.model;
    if (!options.hasModel) {
        const std::vector<std::string> places = DefaultModelPlaces();
        for (const std::string& place : places) {
            struct stat info {};
            if (stat(place.c_str(), &info) == 0) {
                path = place;
                break;
            }
        }
        if (path.empty()) {
            return Refuse("no --model given and no printer model at " + places[0] + " or " +
                          places[1]);
        }
    }
    std::string text;
    std::string error;
    if (platform::ReadBoundedFile(path, kLargestPrinterModel, &text, &error) !=
        platform::FileRead::Ok) {
        return Refuse((options.hasModel ? "--model " : "the default model ") + error);
    }
    if (!ParsePrinterModel(text, path, model, &error)) return Refuse(error);
    return 0;
}

// Every bad line of the script, then the pointer to --help once.
int LoadScriptFile(const Options& options, const PrinterState& state,
                   std::vector<Command>* script) {
    std::string text;
    std::string error;
    if (platform::ReadBoundedFile(options.script, kLargestScript, &text, &error) !=
        platform::FileRead::Ok) {
        return Refuse("--script " + error);
    }
    std::vector<std::string> errors;
    if (ParseScript(text, options.script, state, script, &errors)) return 0;
    for (size_t at = 0; at + 1 < errors.size(); ++at) {
        std::cerr << kProgram << ": " << errors[at] << "\n";
    }
    return Refuse(errors.back());
}

class Control : public SimulatorControl {
  public:
    Control(SimulatorServer& server, StopSignal& stop) : server_(server), stop_(stop) {}
    void DropClients() override { server_.DropClients(); }
    void Quit() override { stop_.Raise(); }
    bool Sleep(uint32_t milliseconds) override { return !stop_.WaitFor(milliseconds); }

  private:
    SimulatorServer& server_;
    StopSignal& stop_;
};

void ReadCommands(PrinterState& state, LineOutput& output, CommandExecutor& executor,
                  StopSignal& stop) {
    LineReader reader(STDIN_FILENO, stop.Fd());
    std::string line;
    for (int number = 1;; ++number) {
        const LineReader::Result result = reader.Next(&line);
        if (result == LineReader::Result::Stopped) return;
        // The end of input is no quit: a simulator started in the background keeps serving.
        if (result == LineReader::Result::End) break;
        Command command;
        std::string problem;
        const ParseOutcome outcome = ParseCommandLine(line, state, &command, &problem);
        if (outcome == ParseOutcome::Bad) {
            output.Error("stdin: line " + std::to_string(number) + ": " + problem);
        } else if (outcome == ParseOutcome::Command && !executor.Execute(command)) {
            return;
        }
    }
    stop.Wait();
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (const int code = ParseOptions(argc, argv, &options)) return code < 0 ? 0 : code;
    signal(SIGPIPE, SIG_IGN);

    // Every input is read and checked before anything is started.
    PrinterModel model;
    if (const int code = LoadModel(options, &model)) return code;
    PrinterState state(model);
    std::vector<Command> script;
    if (options.hasScript) {
        if (const int code = LoadScriptFile(options, state, &script)) return code;
    }

    std::string error;
    LineOutput output(std::cout, std::cerr);
    StopSignal stop;
    stop.CatchTerminationSignals();
    SimulatorServer server(state, output);
    if ((!options.socketPath.empty() && !server.ListenUnix(options.socketPath, &error)) ||
        (!options.tcpAddress.empty() && !server.ListenTcp(options.tcpAddress, &error)) ||
        !server.Start(&error)) {
        std::cerr << "printer-simulator: " << error << "\n";
        return 1;
    }
    for (const std::string& address : server.Addresses()) output.Line("listening on " + address);

    Control control(server, stop);
    CommandExecutor executor(state, output, control);
    bool going = true;
    for (const Command& command : script) {
        if (!(going = executor.Execute(command))) break;
    }
    if (going && !options.exitAfterScript) ReadCommands(state, output, executor, stop);
    server.Stop();
    return 0;
}
