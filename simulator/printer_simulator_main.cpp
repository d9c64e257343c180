// printer-simulator: plays a printer's property server for the PICL clients of this project.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "simulator/line_output.h"
#include "simulator/line_reader.h"
#include "simulator/printer_model.h"
#include "simulator/printer_state.h"
#include "simulator/simulator_commands.h"
#include "simulator/simulator_server.h"
#include "simulator/stop_signal.h"

#ifndef VOREL_SIMULATOR_DEFAULT_MODEL
#define VOREL_SIMULATOR_DEFAULT_MODEL "simulator/models/printer.json"
#endif

namespace {

const char kUsage[] =
    "usage: printer-simulator [--model FILE] [--socket PATH] [--tcp 127.0.0.1:PORT]\n"
    "                         [--script FILE] [--exit-after-script]\n"
    "  --model FILE         the printer to play (default: " VOREL_SIMULATOR_DEFAULT_MODEL
    ")\n"
    "  --socket PATH        serve on a Unix domain socket (@NAME: an abstract one)\n"
    "  --tcp ADDRESS:PORT   serve on a loopback TCP address; port 0 picks a free one\n"
    "  --script FILE        run these commands first (checked wholly before starting)\n"
    "  --exit-after-script  quit when the script is done instead of reading commands\n"
    "Commands (script and standard input): set <property> <value>, show <property>, list,\n"
    "sleep <ms>, drop-clients, quit; '#' starts a comment.\n";

struct Options {
    std::string model = VOREL_SIMULATOR_DEFAULT_MODEL;
    std::string socketPath;
    std::string tcpAddress;
    std::string script;
    bool exitAfterScript = false;
};

// 0 when parsed, otherwise the exit code.
int ParseOptions(int argc, char** argv, Options* options) {
    for (int at = 1; at < argc; ++at) {
        const std::string option = argv[at];
        if (option == "--help" || option == "-h") {
            std::cout << kUsage;
            return -1;
        }
        if (option == "--exit-after-script") {
            options->exitAfterScript = true;
            continue;
        }
        std::string* target = option == "--model"    ? &options->model
                              : option == "--socket" ? &options->socketPath
                              : option == "--tcp"    ? &options->tcpAddress
                              : option == "--script" ? &options->script
                                                     : nullptr;
        if (target == nullptr) {
            std::cerr << "printer-simulator: unknown option \"" << option << "\"\n" << kUsage;
            return 2;
        }
        if (at + 1 >= argc) {
            std::cerr << "printer-simulator: " << option << " needs a value\n";
            return 2;
        }
        *target = argv[++at];
    }
    if (options->socketPath.empty() && options->tcpAddress.empty()) {
        std::cerr << "printer-simulator: give --socket PATH and/or --tcp 127.0.0.1:PORT\n"
                  << kUsage;
        return 2;
    }
    std::string host;
    uint16_t port = 0;
    std::string problem;
    if (!options->tcpAddress.empty() &&
        !SimulatorServer::ParseTcpAddress(options->tcpAddress, &host, &port, &problem)) {
        std::cerr << "printer-simulator: --tcp: " << problem << "\n";
        return 2;
    }
    if (options->exitAfterScript && options->script.empty()) {
        std::cerr << "printer-simulator: --exit-after-script needs --script\n";
        return 2;
    }
    return 0;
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

    std::string error;
    PrinterModel model;
    if (!LoadPrinterModel(options.model, &model, &error)) {
        std::cerr << "printer-simulator: " << error << "\n";
        return 2;
    }
    PrinterState state(model);
    std::vector<Command> script;
    if (!options.script.empty() && !LoadScript(options.script, state, &script, &error)) {
        std::cerr << "printer-simulator: " << error << "\n";
        return 2;
    }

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
