// vorel-host: the printer interface host's stand-in. Loads the error detectors plugin on a
// publishing manager and a printer client, shows every state change of every error, and runs
// scenarios that drive the printer and answer errors as the user would.
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/host_usage.h"
#include "app/metrics_feed.h"
#include "app/mqtt_error_feed.h"
#include "app/mqtt_settings.h"
#include "app/service_notifier.h"
#include "app/snmp_alert_feed.h"
#include "base/stop_signals.h"
#include "errors/error_description.h"
#include "errors/printer_mib_mapping.h"
#include "fleet/mqtt_credentials.h"
#include "fleet/retired_printer.h"
#include "journal/alarm_journal.h"
#include "journal/history_report.h"
#include "json/json_parser.h"
#include "json/json_string_literal.h"
#include "picl/picl_property_kind.h"
#include "properties/property.h"
#include "scenario/input_check.h"
#include "scenario/printer_control.h"
#include "scenario/property_lookup.h"
#include "scenario/scenario_runner.h"
#include "session/host_options.h"
#include "session/host_session.h"
#include "session/property_names.h"
#include "session/timeline_printer.h"

namespace {

// Where the JSON parser's messages go while the session runs; they come from the receiving
// threads of the printer connections.
TimelinePrinter* linkTimeline = nullptr;

void ReportPrinterLinkError(const char* reason) {
    if (linkTimeline != nullptr)
        linkTimeline->Problem(std::string("printer link: error: ") + reason);
}

void Complain(const std::string& text) {
    TimelinePrinter::FdSink(STDERR_FILENO)("vorel-host: " + text + "\n");
}

// --help and --version: a full disk or a closed pipe is still an error.
int Say(const std::string& text) {
    if (TimelinePrinter::FdSink(STDOUT_FILENO)(text)) return kExitPassed;
    Complain(std::string("cannot write standard output: ") + std::strerror(errno));
    return kExitFailure;
}

const char* Verdict(int code, bool watch) {
    switch (code) {
        case kExitPassed:
            return watch ? "stopped" : "passed";
        case kExitStepFailed:
            return "failed";
        case kExitBadInput:
            return "bad input";
        default:
            return "failure";
    }
}

// The bridge's files: the credentials are read now, so that a file others may read is refused
// before anything starts; libmosquitto reads the TLS files only when it connects.
int CheckMqttInputs(const HostOptions& options, MqttCredentials* credentials) {
    if (!options.mqttCredentials.empty()) {
        const Result<MqttCredentials> read = ReadMqttCredentials(options.mqttCredentials);
        if (!read) {
            Complain("--mqtt-credentials: " + read.Problem() + "; nothing was started");
            return kExitBadInput;
        }
        *credentials = read.Value();
    }
    for (const std::string* file :
         {&options.mqttCaFile, &options.mqttCertFile, &options.mqttKeyFile}) {
        if (file->empty() || ::access(file->c_str(), R_OK) == 0) continue;
        Complain(*file + ": " + std::strerror(errno) + "; nothing was started");
        return kExitBadInput;
    }
    return kExitPassed;
}

// A text of several lines, its continuation lines under the first; blank lines stay empty.
std::string Aligned(const std::string& text) {
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        result += text[i];
        if (text[i] == '\n' && i + 1 < text.size() && text[i + 1] != '\n') {
            result += "                ";
        }
    }
    return result;
}

void ListErrors(TimelinePrinter& out) {
    for (size_t index = 0; index < kErrorReference.size(); ++index) {
        const ErrorDescription error = DescribeError(index, kErrorReference[index]);
        const bool answers = error.handling != AnswerHandling::None;
        const PrinterMibAlert mib = PrinterMibAlertOf(error);
        const std::string code =
            std::string(AlertCodeName(mib.code)) + "(" + std::to_string(mib.code) + ")";
        if (out.Json()) {
            out.Record(JsonRecord("error")
                           .Text("name", error.name)
                           .Text("guid", error.guid)
                           .Text("raised_by", error.raisedBy)
                           .Flag("takes_answers", answers)
                           .Text("answers", answers ? kAnswerWords : "")
                           .Text("answer_effect", AnswerEffect(error.handling))
                           .Text("reactivate_effect", ReactivateEffect(error.handling))
                           .Text("title", error.title.text)
                           .Text("title_source", TextSourceName(error.title.source))
                           .Text("body", error.body.text)
                           .Text("body_source", TextSourceName(error.body.source))
                           .Text("remedy", error.remedy.text)
                           .Text("remedy_source", TextSourceName(error.remedy.source))
                           .Text("ipp_reason", error.ippReason)
                           .Text("snmp_severity", AlertSeverityName(mib.severity))
                           .Text("snmp_training", AlertTrainingName(mib.training))
                           .Text("snmp_group", AlertGroupName(mib.group))
                           .Text("snmp_code", code)
                           .Text("snmp_detected", DetectedErrorName(mib.detected)));
            continue;
        }
        out.Print(
            error.name + " (" + error.guid + ")\n    raised by:  " + error.raisedBy +
            "\n    answers:    " + (answers ? std::string(kAnswerWords) + ": " : std::string()) +
            AnswerEffect(error.handling) + "\n    Reactivate: " + ReactivateEffect(error.handling) +
            "\n    title:      " + Aligned(error.title.text) + " (" +
            TextSourceName(error.title.source) + ")\n    body:       " + Aligned(error.body.text) +
            " (" + TextSourceName(error.body.source) +
            ")\n    remedy:     " + Aligned(error.remedy.text) + " (" +
            TextSourceName(error.remedy.source) + ")\n    IPP:        " + error.ippReason +
            "\n    SNMP alert: " + AlertSeverityName(mib.severity) + ", " +
            AlertTrainingName(mib.training) + ", group " + AlertGroupName(mib.group) + ", code " +
            code + "; hrPrinterDetectedErrorState: " + DetectedErrorName(mib.detected));
    }
}

// --history: the journal read as it is, without connecting to anything.
int History(const HostOptions& options) {
    // A reader that has seen enough (| head) ends the output quietly, as coreutils do.
    signal(SIGPIPE, SIG_DFL);
    HistoryQuery query;
    query.format = options.json  ? HistoryQuery::Format::Json
                   : options.csv ? HistoryQuery::Format::Csv
                                 : HistoryQuery::Format::Table;
    query.summary = options.summary;
    query.since = options.since;
    query.until = options.until;
    query.error = options.errorFilter;
    TimelinePrinter out(TimelinePrinter::FdSink(STDOUT_FILENO),
                        TimelinePrinter::FdSink(STDERR_FILENO), false);
    const Status written = WriteHistory(options.journal, query, [&out](const std::string& line) {
        out.Print(line);
        return !out.OutputFailed();
    });
    if (out.OutputFailed()) {
        Complain("cannot write standard output: " + out.OutputError());
        return kExitFailure;
    }
    if (!written) {
        Complain("--journal: " + written.Problem());
        return kExitBadInput;
    }
    return kExitPassed;
}

// --forget: a retired printer's retained topics emptied on the broker, without its printer.
int Forget(const HostOptions& options, const MqttCredentials& credentials) {
    const MqttBridge::Settings settings =
        MqttSettingsOf(options, options.mqttCredentials.empty() ? nullptr : &credentials);
    bool unknown = false;
    const Status forgotten = ForgetRetiredPrinter(
        settings, std::chrono::milliseconds(options.connectTimeout), options.forceForget, &unknown);
    if (!forgotten) {
        Complain("mqtt: " + forgotten.Problem());
        return unknown ? kExitBadInput : kExitFailure;
    }
    const RetiredPrinterTopics removed = TopicsOfRetiredPrinter(settings);
    const std::string discovery =
        removed.discovery.empty() ? std::string()
                                  : ", and " + std::to_string(removed.discovery.size()) +
                                        " discovery configs under " + options.discoveryPrefix + "/";
    return Say("removed " + options.mqttPrefix + "/" + options.printerId + " from " +
               BrokersPhrase(settings.brokers) + ": its status, printer link, summary and " +
               std::to_string(removed.records.size()) + " error records, " +
               std::to_string(removed.answers.size()) + " answer topics" + discovery + "\n");
}

// Watch mode once the session runs: every change is shown by the session's own threads until a
// stop is requested. 0 on that stop, 3 when standard output fails.
int RunWatch(HostSession& session) {
    TimelinePrinter& timeline = session.Timeline();
    timeline.Note("watching the printer's errors until stopped (SIGTERM or Ctrl-C)");
    // The output is looked at now and then: a failed write is kept, not signalled.
    constexpr int kOutputCheckMs = 1000;
    while (!StopRequested() && !timeline.OutputFailed()) {
        struct pollfd wait = {StopFd(), POLLIN, 0};
        ::poll(&wait, StopFd() >= 0 ? 1 : 0, kOutputCheckMs);
    }
    if (timeline.OutputFailed()) return kExitFailure;
    timeline.Note("stop requested; stopping");
    return kExitPassed;
}

// The outputs of a service, each an observer of the session, started before it waits for its
// printer: the broker (--mqtt), the metrics (--metrics, --metrics-textfile), SNMP
// (--snmp-agentx) and systemd.
struct ServiceOutputs {
    std::unique_ptr<MqttErrorFeed> mqtt;
    std::unique_ptr<MetricsFeed> metrics;
    std::unique_ptr<SnmpAlertFeed> snmp;
    std::unique_ptr<ServiceNotifier> notifier;

    // 0, or the exit code when one could not be started.
    int Start(const HostOptions& options, const MqttCredentials& credentials,
              HostSession& session) {
        if (!options.watch) return kExitPassed;
        // Before their threads start, so that they inherit the stop signals blocked.
        InstallStopHandlers();
        if (options.HasMqtt()) {
            mqtt = std::make_unique<MqttErrorFeed>(
                options, options.mqttCredentials.empty() ? nullptr : &credentials, session);
            if (Status started = mqtt->Start(); !started) {
                session.Timeline().Problem("vorel-host: mqtt: " + started.Problem());
                return kExitFailure;
            }
            session.AddObserver(*mqtt);
        }
        if (options.metrics || !options.metricsTextfile.empty()) {
            metrics = std::make_unique<MetricsFeed>(options, session, session.Timeline());
            // A file that cannot be written is the user's to mend; an address in use may be
            // free at the next start.
            if (Status written = metrics->StartTextfile(); !written) {
                Complain(written.Problem());
                return kExitBadInput;
            }
            if (Status serving = metrics->StartServer(); !serving) {
                Complain(serving.Problem());
                return kExitFailure;
            }
            session.AddObserver(*metrics);
        }
        if (!options.snmpAgentx.empty()) {
            snmp = std::make_unique<SnmpAlertFeed>(options, session.Timeline());
            if (Status started = snmp->Start(); !started) {
                Complain("--snmp-agentx: " + started.Problem());
                return kExitBadInput;
            }
            session.AddObserver(*snmp);
        }
        notifier = std::make_unique<ServiceNotifier>(session);
        session.AddObserver(*notifier);
        notifier->Start();
        return kExitPassed;
    }

    // "offline" goes to the broker, the last page is served and systemd hears of the stop
    // while the session is still whole.
    void Stop() {
        if (mqtt) mqtt->Stop();
        if (metrics) metrics->Stop();
        if (snmp) snmp->Stop();
        if (notifier) notifier->Stop();
    }
};

int ListProperties(PrinterControl& printer, TimelinePrinter& out) {
    const std::vector<PropertyCandidate> candidates = printer.PrinterProperties();
    if (candidates.empty()) {
        Complain("the printer reported no properties (is the printer server reachable?)");
        return kExitFailure;
    }
    for (const PropertyCandidate& candidate : candidates) {
        const Property& property = *candidate.property;
        const char* kind = KindName(KindOf(property));
        if (out.Json()) {
            out.Record(JsonRecord("property")
                           .Text("name", property.GetName())
                           .Text("group", property.GetGroupName())
                           .Text("kind", kind)
                           .Text("value", property.GetValueString())
                           .Text("component", candidate.component)
                           .Text("group_guid", property.GetGroupGuid())
                           .Text("guid", property.GetGuid()));
            continue;
        }
        // Quoted like a scenario word, so that each value stays on its line.
        out.Print(DisplayName(property) + " (" + kind +
                  ") = " + JsonStringLiteral(property.GetValueString()));
    }
    return kExitPassed;
}

// The steps of the scenario or of standard input, or the listing of the printer's properties:
// both look at the printer through a control connection of their own.
int RunSteps(HostSession& session, const Scenario& scenario, TimelinePrinter& out,
             ScenarioRunner::Tally* tally) {
    const HostOptions& options = session.Options();
    PrinterControl printer(session);
    printer.Start();
    if (options.listProperties) return ListProperties(printer, out);
    ScenarioRunner runner(printer, options.expectTimeout);
    const ScenarioRunner::Verdict verdict =
        options.scenario.empty() ? runner.RunInteractive(STDIN_FILENO) : runner.Run(scenario);
    *tally = runner.Counts();
    return ExitCodeOf(verdict);
}

}  // namespace

int main(int argc, char** argv) {
    // A write to a closed connection or pipe is reported by its result, not by a signal.
    signal(SIGPIPE, SIG_IGN);

    HostOptions options;
    const Result<CommandLineRequest> request =
        ParseHostOptions(std::vector<std::string>(argv + 1, argv + argc), &options);
    if (!request) {
        Complain(request.Problem() + "\nTry 'vorel-host --help'.");
        return kExitBadInput;
    }
    switch (request.Value()) {
        case CommandLineRequest::Help:
            return Say(HostUsage());
        case CommandLineRequest::Version:
            return Say(HostVersion() + "\n");
        case CommandLineRequest::Run:
            break;
    }
    if (options.history) return History(options);
    if (options.listErrors) {
        TimelinePrinter out(TimelinePrinter::FdSink(STDOUT_FILENO),
                            TimelinePrinter::FdSink(STDERR_FILENO), options.json);
        ListErrors(out);
        if (!out.OutputFailed()) return kExitPassed;
        Complain("cannot write standard output: " + out.OutputError());
        return kExitFailure;
    }
    MqttCredentials mqttCredentials;
    if (options.forget) {
        if (const int code = CheckMqttInputs(options, &mqttCredentials)) return code;
        return Forget(options, mqttCredentials);
    }
    const Result<Scenario> checked = CheckInputs(options);
    if (!checked) return kExitBadInput;
    const Scenario& scenario = checked.Value();
    if (const int code = CheckMqttInputs(options, &mqttCredentials)) return code;

    // A listing keeps the session's timeline to itself: its problems still go to stderr.
    TimelinePrinter out(TimelinePrinter::FdSink(STDOUT_FILENO),
                        TimelinePrinter::FdSink(STDERR_FILENO), options.json, options.watch);
    TimelinePrinter quiet(TimelinePrinter::Discard(), TimelinePrinter::FdSink(STDERR_FILENO),
                          false);
    TimelinePrinter& timeline = options.listProperties ? quiet : out;
    linkTimeline = &timeline;
    SetJSONErrorReporter(ReportPrinterLinkError);

    std::unique_ptr<AlarmJournal> journal;
    if (!options.journal.empty()) {
        // The events wait in the journal for the broker, where there is one.
        JournalLimits limits = options.journalLimits;
        limits.keepUnsent = options.watch && options.HasMqtt();
        Result<std::unique_ptr<AlarmJournal>> opened =
            AlarmJournal::Open(options.journal, limits, timeline.AsLog());
        if (!opened) {
            Complain("--journal: " + opened.Problem() + "; nothing was started");
            return kExitBadInput;
        }
        journal = std::move(opened).Value();
    }
    ScenarioRunner::Tally tally;
    int code = kExitPassed;
    bool stoppedWaiting = false;
    {
        HostSession session(options, timeline, journal.get());
        ServiceOutputs outputs;
        code = outputs.Start(options, mqttCredentials, session);
        if (code == kExitPassed) {
            const StartResult started = session.Start();
            switch (started.outcome) {
                case StartResult::Outcome::Running:
                    break;
                case StartResult::Outcome::Stopped:
                    // A service stopped while it waited for its printer stopped cleanly, with no
                    // errors to watch.
                    stoppedWaiting = true;
                    code = options.watch ? kExitPassed : kExitStepFailed;
                    break;
                case StartResult::Outcome::BadInput:
                    timeline.Problem("vorel-host: " + started.problem);
                    code = kExitBadInput;
                    break;
                case StartResult::Outcome::Failed:
                    timeline.Problem("vorel-host: " + started.problem);
                    code = kExitFailure;
                    break;
            }
        }
        if (code == kExitPassed && !stoppedWaiting && !out.OutputFailed()) {
            code = options.watch ? RunWatch(session) : RunSteps(session, scenario, out, &tally);
        }
        outputs.Stop();
        session.Shutdown();
        // Remembered values that could not be written are lost output.
        if (code == kExitPassed && session.StateSaveFailed()) code = kExitFailure;
    }
    journal.reset();
    SetJSONErrorReporter(nullptr);
    linkTimeline = nullptr;

    if (!options.listProperties && !out.OutputFailed()) {
        const char* verdict = Verdict(code, options.watch);
        out.Note("finished: " + std::string(verdict) + " (exit " + std::to_string(code) + ")" +
                 (options.watch ? std::string()
                                : "; steps: " + std::to_string(tally.ok) + " ok, " +
                                      std::to_string(tally.failed) + " failed, " +
                                      std::to_string(tally.rejected) + " rejected"));
        const std::string source = options.watch              ? "watch"
                                   : options.scenario.empty() ? "stdin"
                                                              : options.scenario;
        out.Record(JsonRecord("summary")
                       .Text("verdict", verdict)
                       .Integer("exit_code", code)
                       .Text("source", source)
                       .Integer("ok", tally.ok)
                       .Integer("failed", tally.failed)
                       .Integer("rejected", tally.rejected));
    }
    if (out.OutputFailed()) {
        Complain("cannot write standard output: " + out.OutputError() + "; the run was ended");
        return kExitFailure;
    }
    return code;
}
