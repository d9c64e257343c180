// printer-simulator: plays a printer's property server for the PICL clients of this project.
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "base/install_layout.h"
#include "base/line_reader.h"
#include "base/stop_signals.h"
#include "platform/bounded_file.h"
#include "simulator/line_output.h"
#include "simulator/printer_model.h"
#include "simulator/printer_state.h"
#include "simulator/simulator_commands.h"
#include "simulator/simulator_options.h"
#include "simulator/simulator_server.h"

#ifndef VOREL_VERSION
// When the build defines no VOREL_VERSION, --version prints "unknown".
#define VOREL_VERSION "unknown"
#endif

namespace {

const char kProgram[] = "printer-simulator";

// Usage errors and unreadable inputs: one line, the pointer to --help, exit code 2.
int Refuse(const std::string& message) {
    std::cerr << kProgram << ": " << ControlBytesEscaped(message) << "\nTry '" << kProgram
              << " --help'.\n";
    return 2;
}

// The model named by --model, or else the first default place that holds a file.
int LoadModel(const SimulatorOptions& options, PrinterModel* model) {
    // The source is remembered before path is overwritten with a default location, because the
    // refusal below is worded differently for --model and for the default file.
    const bool hasModel = !options.model.empty();
    std::string path = options.model;
    if (!hasModel) {
        path = FindInstalled(InstalledFile::PrinterModel);
        // Only existence is tested here. A file that exists but cannot be read fails in
        // ReadBoundedFile below, with its own reason.
        if (access(path.c_str(), F_OK) != 0) {
            const std::vector<std::string> places = InstallPlaces(InstalledFile::PrinterModel);
            return Refuse("no --model given and no printer model at " + places[0] + " or " +
                          places[1]);
        }
    }
    std::string text;
    std::string error;
    if (platform::ReadBoundedFile(path, kLargestPrinterModel, &text, &error) !=
        platform::FileRead::Ok) {
        return Refuse((hasModel ? "--model " : "the default model ") + error);
    }
    // The path doubles as the source name, so parse problems read "<path>:<line>: ...".
    Result<PrinterModel> parsed = ParsePrinterModel(text, path);
    if (!parsed) return Refuse(parsed.Problem());
    *model = std::move(parsed).Value();
    return 0;
}

// Every bad line of the script, then the pointer to --help once.
int LoadScriptFile(const SimulatorOptions& options, const PrinterState& state,
                   std::vector<Command>* script) {
    std::string text;
    std::string error;
    if (platform::ReadBoundedFile(options.script, kLargestScript, &text, &error) !=
        platform::FileRead::Ok) {
        return Refuse("--script " + error);
    }
    std::vector<std::string> errors;
    // Script lines are resolved against the state, so unknown properties and bad values stop the
    // program before any socket is opened.
    Result<std::vector<Command>> parsed = ParseScript(text, options.script, state, &errors);
    if (parsed) {
        *script = std::move(parsed).Value();
        return 0;
    }
    // When parsing fails, errors holds every bad line. All but the last are printed plainly, and
    // the last goes through Refuse so the --help pointer appears once, at the end.
    for (size_t at = 0; at + 1 < errors.size(); ++at) {
        std::cerr << kProgram << ": " << errors[at] << "\n";
    }
    return Refuse(errors.back());
}

// Routes the commands' side effects: drop-clients goes to the server and quit requests a process
// stop. Sleep's bool result becomes Execute's result, where false ends both the script loop and
// ReadCommands.
class Control : public SimulatorControl {
  public:
    explicit Control(SimulatorServer& server) : server_(server) {}
    void DropClients() override { server_.DropClients(); }
    void Quit() override { RequestStop(); }
    bool Sleep(uint32_t milliseconds) override { return SleepUnlessStopped(milliseconds); }

  private:
    SimulatorServer& server_;
};

// A line no command comes near; a longer one is reported, not run in pieces.
constexpr size_t kLongestCommand = 64 * 1024;

void ReadCommands(PrinterState& state, const Log& log, CommandExecutor& executor) {
    LineReader reader(STDIN_FILENO, StopFd(), kLongestCommand);
    LineSplitter::Line line;
    // number counts every line, including over-long, blank and comment lines, so messages point at
    // the real stdin line.
    for (int number = 1;; ++number) {
        const LineReader::Outcome outcome = reader.Next(&line);
        if (outcome == LineReader::Outcome::Stopped) return;
        // The end of input is no quit: a simulator started in the background keeps serving.
        if (outcome == LineReader::Outcome::End) break;
        const std::string where = "stdin: line " + std::to_string(number) + ": ";
        // An over-long line is only logged; the loop goes on with the next line.
        if (line.cut) {
            log(Severity::Error,
                where + "longer than " + std::to_string(kLongestCommand / 1024) + " KiB");
            continue;
        }
        const Result<std::optional<Command>> command = ParseCommandLine(line.text, state);
        if (!command) {
            log(Severity::Error, where + command.Problem());
        } else if (command.Value() && !executor.Execute(*command.Value())) {
            return;
        }
    }
    // After end of input the server keeps running until a stop is requested.
    WaitForStop();
}

}  // namespace

int main(int argc, char** argv) {
    SimulatorOptions options;
    const Result<CommandLineRequest> request =
        ParseSimulatorOptions(std::vector<std::string>(argv + 1, argv + argc), &options);
    // Option errors exit with 2. Help and version exit with 0 before any file is read.
    if (!request) return Refuse(request.Problem());
    if (request.Value() == CommandLineRequest::Help) {
        std::cout << SimulatorUsage();
        return 0;
    }
    if (request.Value() == CommandLineRequest::Version) {
        std::cout << kProgram << " " << VOREL_VERSION << "\n";
        return 0;
    }
    // With SIGPIPE ignored, a write to a client that has gone away fails with an error instead of
    // ending the process.
    signal(SIGPIPE, SIG_IGN);

    // Every input is read and checked before anything is started.
    PrinterModel model;
    if (const int code = LoadModel(options, &model)) return code;
    // The state must exist before the script is parsed, because script lines name properties
    // through it.
    PrinterState state(model);
    std::vector<Command> script;
    if (!options.script.empty()) {
        if (const int code = LoadScriptFile(options, state, &script)) return code;
    }

    // Before the server's threads, which then leave the stop signals to the one that waits.
    InstallStopHandlers();
    LineOutput output(std::cout, std::cerr);
    SimulatorServer server(state, output);
    // Each step runs only if the one before succeeded, so only the first failure is reported.
    // Server failures exit with 1, unlike the 2 of usage and input errors.
    Status serving = Done();
    if (!options.socketPath.empty()) serving = server.ListenUnix(options.socketPath);
    if (serving && !options.tcpAddress.empty()) serving = server.ListenTcp(options.tcpAddress);
    if (serving) serving = server.Start();
    if (!serving) {
        std::cerr << "printer-simulator: " << serving.Problem() << "\n";
        return 1;
    }
    // Each address is announced on stdout before any script command runs.
    for (const std::string& address : server.Addresses()) output.Line("listening on " + address);

    Control control(server);
    CommandExecutor executor(state, output, control);
    bool going = true;
    for (const Command& command : script) {
        // A quit, or a sleep that returns false, leaves going false, so stdin is never read.
        if (!(going = executor.Execute(command))) break;
    }
    if (going && !options.exitAfterScript) ReadCommands(state, output.AsLog(), executor);
    // Reached after quit, a stop request or the end of the script, so the server is stopped on
    // each normal way out.
    server.Stop();
    return 0;
}
