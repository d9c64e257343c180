// vorel-panel: the printer's error screen. Plays the interface host's part as vorel-host does
// and shows every standing error in a Qt Quick window with its texts and answer buttons; plays a
// scenario and saves the window for reproducible screenshots.
#include <errno.h>
#include <signal.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/stop_signals.h"
#include "journal/alarm_journal.h"
#include "panel/display_platform.h"
#include "panel/panel_options.h"
#include "panel/panel_screen.h"
#include "panel/scene_graph_choice.h"
#include "scenario/input_check.h"
#include "scenario/printer_control.h"
#include "scenario/scenario_runner.h"
#include "session/host_session.h"
#include "session/timeline_printer.h"

namespace {

// News still on its way to the screen when the scenario's last step has been checked.
constexpr int kSettleMs = 300;

void Complain(const std::string& text) {
    TimelinePrinter::FdSink(STDERR_FILENO)("vorel-panel: " + text + "\n");
}

int Say(const std::string& text) {
    if (TimelinePrinter::FdSink(STDOUT_FILENO)(text)) return kExitPassed;
    Complain(std::string("cannot write standard output: ") + std::strerror(errno));
    return kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    signal(SIGPIPE, SIG_IGN);

    PanelOptions options;
    const Result<CommandLineRequest> request =
        ParsePanelOptions(std::vector<std::string>(argv + 1, argv + argc), &options);
    if (!request) {
        Complain(request.Problem() + "\nTry 'vorel-panel --help'.");
        return kExitBadInput;
    }
    switch (request.Value()) {
        case CommandLineRequest::Help:
            return Say(PanelUsage());
        case CommandLineRequest::Version:
            return Say(PanelVersion() + "\n");
        case CommandLineRequest::Run:
            break;
    }
    // The scenario and the plugin are checked before a window opens or a simulator starts.
    const Result<Scenario> checked = CheckInputs(options.host);
    if (!checked) return kExitBadInput;
    const Scenario& scenario = checked.Value();

    // Qt reads options of its own from the command line, among them "--plugin"; the panel's
    // were read above, and Qt's settings come from the environment.
    int qtArgc = 1;
    Result<std::unique_ptr<QGuiApplication>> opened =
        OpenDisplayPlatform(qtArgc, argv, "vorel-panel");
    if (!opened) {
        Complain(opened.Problem());
        return kExitNoDisplay;
    }
    const std::unique_ptr<QGuiApplication> display = std::move(opened).Value();
    QGuiApplication& app = *display;
    const std::string renderer = ChooseSceneGraph();
    if (!renderer.empty()) Complain(renderer);
    TimelinePrinter timeline(
        options.host.verbose ? TimelinePrinter::FdSink(STDOUT_FILENO) : TimelinePrinter::Discard(),
        TimelinePrinter::FdSink(STDERR_FILENO), false);

    std::unique_ptr<AlarmJournal> journal;
    if (!options.host.journal.empty()) {
        // The panel sends no events: none waits in the journal for a broker.
        JournalLimits limits = options.host.journalLimits;
        limits.keepUnsent = false;
        Result<std::unique_ptr<AlarmJournal>> opened =
            AlarmJournal::Open(options.host.journal, limits, timeline.AsLog());
        if (!opened) {
            Complain("--journal: " + opened.Problem() + "; nothing was started");
            return kExitBadInput;
        }
        journal = std::move(opened).Value();
    }
    PanelScreen screen(options.host, timeline, journal.get());
    // A scenario needs its printer; the screen alone waits for it as long as it takes, and
    // says so meanwhile.
    const StartResult started = screen.Start(
        options.host.scenario.empty() ? PrinterWait::InBackground : PrinterWait::Needed);
    int code = kExitPassed;
    if (started.outcome == StartResult::Outcome::BadInput) {
        Complain(started.problem);
        code = kExitBadInput;
    } else if (started.outcome == StartResult::Outcome::Failed) {
        Complain(started.problem);
        code = kExitFailure;
    } else if (started.outcome == StartResult::Outcome::Stopped) {
        code = kExitStepFailed;
    }
    std::atomic<int> played{kExitPassed};
    if (code == kExitPassed) {
        QSocketNotifier stop(StopFd(), QSocketNotifier::Read);
        QObject::connect(&stop, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
        auto finish = [&] {
            QTimer::singleShot(kSettleMs, &app, [&] {
                if (options.host.show.kind != PanelView::Kind::Errors) {
                    // The history lists what the journal holds: all of the scenario's.
                    if (journal != nullptr) journal->Flush();
                    const Status shown = screen.Show(options.host.show);
                    if (!shown) {
                        Complain(shown.Problem());
                        code = kExitBadInput;
                        app.quit();
                        return;
                    }
                }
                if (!options.screenshot.empty()) {
                    const Status saved =
                        screen.SaveScreenshot(QString::fromStdString(options.screenshot));
                    if (!saved) {
                        Complain(saved.Problem());
                        code = kExitFailure;
                    }
                }
                if (!options.screenshot.empty()) app.quit();
            });
        };
        // The scenario plays on a thread of its own while the window goes on drawing; its end
        // reaches the GUI thread as the thread's finished signal.
        std::unique_ptr<QThread> player(QThread::create([&] {
            PrinterControl printer(screen.Session());
            printer.Start();
            ScenarioRunner runner(printer, options.host.expectTimeout);
            played = ExitCodeOf(runner.Run(scenario));
        }));
        QObject::connect(player.get(), &QThread::finished, &app, finish);
        // Without a scenario the picture is of the printer's errors, taken once they are known;
        // with no printer within the connect time-out, of the screen that waits for it.
        bool finishing = false;
        auto finishOnce = [&] {
            if (finishing) return;
            finishing = true;
            finish();
        };
        if (!options.host.scenario.empty()) {
            player->start();
        } else if (!options.screenshot.empty() ||
                   options.host.show.kind != PanelView::Kind::Errors) {
            QObject::connect(&screen.Board(), &ErrorBoard::waitingChanged, &app, finishOnce);
            QTimer::singleShot(static_cast<int>(options.host.connectTimeout), &app, finishOnce);
            if (!screen.Board().waiting()) finishOnce();
        }
        app.exec();
        // A window closed while the scenario plays ends its waits as Ctrl-C would.
        if (player->isRunning()) {
            RequestStop();
            player->wait();
        }
        if (code == kExitPassed) code = played;
    }
    screen.Shutdown();
    if (code == kExitPassed && screen.Session().StateSaveFailed()) code = kExitFailure;
    return code;
}
