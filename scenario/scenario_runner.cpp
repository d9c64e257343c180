/*
 * Runs scenarios against a live session. Each step is first resolved against the printer
 * connection's properties, the host's application properties or the plugin's errors, then
 * executed. Its outcome goes to the session's timeline as a note and a JSON step record. Run
 * resolves a whole scenario before executing anything and stops at the first failed step, while
 * RunInteractive reads, resolves and executes one line at a time and carries on after failures.
 * Expectations poll an observation until it holds, then optionally until it has kept holding.
 * timeout_ is the default for these waits and for printer sets, and timeout steps change it.
 */
#include "scenario/scenario_runner.h"

#include <unistd.h>

#include <atomic>
#include <chrono>

#include "base/line_reader.h"
#include "base/stop_signals.h"
#include "errors/state_vocabulary.h"
#include "host/publishing_property_manager.h"
#include "picl/picl_property_kind.h"
#include "properties/string_property.h"
#include "scenario/printer_control.h"
#include "scenario/scenario_reader.h"
#include "session/error_watch.h"
#include "session/host_options.h"
#include "session/host_session.h"
#include "session/property_names.h"
#include "session/recording_picl_server_agent.h"
#include "session/timeline_printer.h"

namespace {

// Poll period for expectations and for waiting on a printer set.
constexpr uint32_t kPollMs = 5;
const char kInterrupted[] = "interrupted";
// How often reading standard input looks whether the output has failed meanwhile.
constexpr int kInputPollMs = 100;

std::string Quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// Prefix such as "tests/a.scn:12: " shared by rejection and failure messages.
std::string Where(const std::string& source, const ScenarioStep& step) {
    return source + ":" + std::to_string(step.line) + ": ";
}

// The host's own properties: its table without the error states.
std::vector<PropertyCandidate> AppProperties(HostSession& session) {
    std::vector<PropertyCandidate> candidates;
    for (std::shared_ptr<Property>& property : session.Manager().GetProperties()) {
        // Error states sit in the host's table under the printer-error group and are reached by
        // error steps, so they are not offered as application properties.
        if (property->GetGroupGuid() == kGroupPrinterErrorGuid) continue;
        candidates.push_back(PropertyCandidate{std::string(), std::move(property)});
    }
    return candidates;
}

}  // namespace

// The session comes from the printer control, so both refer to the same one.
ScenarioRunner::ScenarioRunner(PrinterControl& printer, uint32_t defaultTimeout)
    : printer_(printer), session_(printer.Session()), timeout_(defaultTimeout) {}

Result<ScenarioRunner::Resolved> ScenarioRunner::Resolve(const ScenarioStep& step) {
    Resolved resolved;
    resolved.step = &step;
    // Printer kinds look names up among the printer connection's properties, app kinds among the
    // host's own, and error kinds in the plugin's error list; the chosen identifiers and the
    // normalized value are kept for execution.
    switch (step.kind) {
        case StepKind::SetPrinter:
        case StepKind::ExpectPrinter:
        case StepKind::ExpectRequest: {
            const std::vector<PropertyCandidate> candidates = printer_.PrinterProperties();
            // An empty list means nothing was subscribed, so the failure points at the connection
            // rather than at the name.
            if (candidates.empty()) {
                return Fail("printer property " + Quoted(step.target) +
                            " cannot be looked up: no printer properties are known (is the "
                            "printer server reachable?)");
            }
            const Result<size_t> index = FindCandidate(candidates, step.target);
            if (!index) {
                // After a restart with another model, an unknown name is deferred and looked up
                // again when the step runs.
                if (lateLookup_) {
                    resolved.lookupAtRun = true;
                    return resolved;
                }
                return Fail("printer property: " + index.Problem());
            }
            const PropertyCandidate& candidate = candidates[index.Value()];
            resolved.component = candidate.component;
            resolved.groupGuid = candidate.property->GetGroupGuid();
            resolved.propertyGuid = candidate.property->GetGuid();
            return WithValue(std::move(resolved), *candidate.property);
        }
        case StepKind::SetApp:
        case StepKind::ExpectApp: {
            const std::vector<PropertyCandidate> candidates = AppProperties(session_);
            const Result<size_t> index = FindCandidate(candidates, step.target);
            if (!index) return Fail("application property: " + index.Problem());
            const std::shared_ptr<Property> property = candidates[index.Value()].property;
            resolved.appProperty = property;
            return WithValue(std::move(resolved), *property);
        }
        case StepKind::Answer:
        case StepKind::Write:
        case StepKind::ExpectError: {
            const ErrorWatch::Error* error = session_.Errors().Find(step.target);
            if (error == nullptr) {
                std::vector<std::string> names;
                for (const ErrorWatch::Error& known : session_.Errors().Errors()) {
                    names.push_back(known.description->name);
                }
                return Fail("no error " + Quoted(step.target) + " among the plugin's " +
                            std::to_string(names.size()) + " errors" +
                            SuggestionText(NearestNames(step.target, names)));
            }
            resolved.errorState = error->state;
            resolved.error = error->description;
            resolved.display = error->description->name;
            resolved.value = step.value;
            return resolved;
        }
        case StepKind::RestartPrinter:
            if (!session_.HasOwnSimulator()) {
                return Fail(
                    "restart printer needs the simulator started by the host program "
                    "(run without --socket and --tcp)");
            }
            // Checked now, so an unreadable model fails before any step runs rather than midway.
            if (!step.model.empty() && ::access(step.model.c_str(), R_OK) != 0) {
                return Fail("cannot read the printer model " + step.model);
            }
            return resolved;
        case StepKind::Wait:
        case StepKind::Timeout:
            return resolved;
    }
    return resolved;
}

Result<ScenarioRunner::Resolved> ScenarioRunner::WithValue(Resolved resolved,
                                                           const Property& property) {
    // The step's value is normalized for the property's kind once, here; every later comparison is
    // plain string equality against this text.
    resolved.display = DisplayName(property);
    resolved.kind = KindOf(property);
    const Result<std::string> value = NormalizeValue(resolved.kind, resolved.step->value);
    if (!value) {
        return Fail(resolved.display + " (" + KindName(resolved.kind) + "): " + value.Problem());
    }
    resolved.value = value.Value();
    return resolved;
}

// Expectations are described by resolved name and normalized value, for both the ok note and the
// failure message; other steps by their line text.
std::string ScenarioRunner::Describe(const Resolved& resolved) const {
    const ScenarioStep& step = *resolved.step;
    switch (step.kind) {
        case StepKind::ExpectError:
            return "error " + Quoted(resolved.display) + " is " + resolved.value;
        case StepKind::ExpectPrinter:
            return "the host sees printer property " + resolved.display + " = " + resolved.value;
        case StepKind::ExpectApp:
            return "application property " + resolved.display + " = " + resolved.value;
        case StepKind::ExpectRequest:
            return "the plugin asked the printer to set " + resolved.display + " = " +
                   resolved.value;
        default:
            return step.text;
    }
}

Status ScenarioRunner::Expect(const Resolved& resolved,
                              const std::function<Observation()>& observe) {
    const ScenarioStep& step = *resolved.step;
    // A step's own within replaces the current default for that step only.
    const uint32_t within = step.hasWithin ? step.within : timeout_;
    const auto start = std::chrono::steady_clock::now();
    auto elapsed = [&start] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
            .count();
    };
    // Observed once before any time check, so within 0 means a single look that fails at once
    // unless the state already holds.
    Observation seen = observe();
    while (!seen.holds) {
        if (elapsed() >= within) {
            return Fail("expected " + Describe(resolved) + ", but after " + std::to_string(within) +
                        " ms " + seen.seen);
        }
        if (!SleepUnlessStopped(kPollMs)) return Fail(kInterrupted);
        seen = observe();
    }
    // Time until the state first held, reported in the note; the hold period is measured from this
    // point.
    const long long heldAfter = elapsed();
    if (step.holdFor > 0) {
        const auto holdStart = std::chrono::steady_clock::now();
        for (;;) {
            // Measured before each sleep, so the state is observed about every kPollMs ms; holdFor
            // 50 needs it to hold at every poll for 50 ms after it first held.
            const long long held = std::chrono::duration_cast<std::chrono::milliseconds>(
                                       std::chrono::steady_clock::now() - holdStart)
                                       .count();
            if (held >= step.holdFor) break;
            if (!SleepUnlessStopped(kPollMs)) return Fail(kInterrupted);
            const Observation now = observe();
            if (!now.holds) {
                return Fail("expected " + Describe(resolved) + " for " +
                            std::to_string(step.holdFor) + " ms, but it held only " +
                            std::to_string(held) + " ms; then " + now.seen);
            }
        }
    }
    session_.Timeline().Note(
        "line " + std::to_string(step.line) + ": ok, " + Describe(resolved) + " (after " +
        std::to_string(heldAfter) + " ms" +
        (step.holdFor ? ", held " + std::to_string(step.holdFor) + " ms" : std::string()) + ")");
    return Done();
}

ScenarioRunner::Observation ScenarioRunner::ObserveRequest(const Resolved& resolved, bool consume) {
    // Requests are matched by position in the host agent's recorded list, and consumedRequests_
    // grows alongside it so that each flag stays with its request.
    const std::vector<SetRequestRecord> requests = session_.HostAgent().SetRequests();
    if (consumedRequests_.size() < requests.size()) consumedRequests_.resize(requests.size());
    std::vector<std::string> values;
    size_t match = requests.size();
    for (size_t i = 0; i < requests.size(); ++i) {
        const SetRequestRecord& request = requests[i];
        // Only requests for this property that no earlier expectation consumed count; their values
        // are normalized, falling back to the raw text, for both the match and the message.
        if (request.component != resolved.component || request.groupGuid != resolved.groupGuid ||
            request.propertyGuid != resolved.propertyGuid || consumedRequests_[i]) {
            continue;
        }
        const Result<std::string> normalized = NormalizeValue(resolved.kind, request.value);
        const std::string canonical = normalized ? normalized.Value() : request.value;
        values.push_back(canonical);
        // The first such request that was sent and carries the expected value is the match.
        if (match == requests.size() && request.sent && canonical == resolved.value) match = i;
    }
    std::shared_ptr<Property> printer =
        printer_.PrinterView(resolved.component, resolved.groupGuid, resolved.propertyGuid);
    const std::string holds = printer ? printer->GetValueString() : "(unknown)";
    Observation observation;
    // Both must hold: the plugin asked for the value and the printer now holds it.
    observation.holds = match < requests.size() && holds == resolved.value;
    // Consuming the request makes a second expect request for the same value wait for a new
    // request.
    if (observation.holds && consume) consumedRequests_[match] = true;
    std::string list;
    for (const std::string& value : values) list += (list.empty() ? "" : ", ") + value;
    observation.seen = "the plugin's requests not yet checked for it: [" + list +
                       "], and the printer holds " + holds;
    return observation;
}

Status ScenarioRunner::SetPrinter(const Resolved& resolved) {
    // Waits, with the current default time-out, for the second connection, which may still be
    // reconnecting.
    if (!printer_.WaitConnected(timeout_)) {
        return Fail("no connection to the printer server to set " + resolved.display);
    }
    // Raised on the host's receiving thread after the plain subscribers (the detectors) have
    // run, so that what follows the set sees their reaction too, not just the new value.
    auto arrived = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Property> known =
        session_.HostView(resolved.component, resolved.groupGuid, resolved.propertyGuid);
    uint32_t key = 0;
    if (known) {
        const std::string expected = resolved.value;
        // Subscribed before the set is sent, so a change that arrives quickly is not missed; the
        // flag is shared so it stays valid for the callback.
        key = known->SubscribeKeyed([arrived, expected](const std::shared_ptr<Property>& changed) {
            if (changed->GetValueString() == expected) arrived->store(true);
        });
    }
    // When the host already holds the value, no change will arrive to wait for, so that case waits
    // on WaitHandled instead.
    const bool already = known && known->GetValueString() == resolved.value;
    const bool sent =
        printer_.Set(resolved.component, resolved.groupGuid, resolved.propertyGuid, resolved.value);
    const auto start = std::chrono::steady_clock::now();
    bool seen = false;
    std::string holds = "it does not know the property";
    std::string failure;
    if (sent && already) {
        // The host holding the value says nothing of the set: the printer handles it later,
        // and a request that the plugin makes meanwhile on its own connection (for an answer,
        // say) could be handled first and then undone by it. Once the printer has answered a
        // request sent after the set on the same connection, the set has been applied.
        seen = printer_.WaitHandled(resolved.component, resolved.groupGuid, resolved.propertyGuid,
                                    timeout_);
        if (!seen) {
            failure = "the printer did not confirm the set of " + resolved.display + " = " +
                      resolved.value + " within " + std::to_string(timeout_) + " ms";
        }
    }
    // Otherwise polls every kPollMs until the value is seen, the time-out passes or a stop is
    // requested.
    while (sent && !already && !seen) {
        if (known) {
            seen = arrived->load();
            holds = "it holds " + known->GetValueString();
        } else if (std::shared_ptr<Property> now = session_.HostView(
                       resolved.component, resolved.groupGuid, resolved.propertyGuid)) {
            // New to the host: it comes with its value, and nothing can be subscribed to it yet.
            seen = now->GetValueString() == resolved.value;
            holds = "it holds " + now->GetValueString();
        }
        if (seen) break;
        if (std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeout_)) {
            failure = "the host's printer client did not see " + resolved.display + " = " +
                      resolved.value + " within " + std::to_string(timeout_) + " ms; " + holds;
            break;
        }
        // A stop request ends the wait with the interrupted failure.
        if (!SleepUnlessStopped(kPollMs)) {
            failure = kInterrupted;
            break;
        }
    }
    // Unsubscribed on every path before returning; a failed send is reported ahead of a value not
    // seen.
    if (known) known->UnsubscribeKeyed(key);
    if (!sent) return Fail("the request to set " + resolved.display + " could not be sent");
    if (!seen) return Fail(failure);
    return Done();
}

Status ScenarioRunner::Execute(const Resolved& resolved) {
    // Run clears lateLookup_ before executing, so this second Resolve either resolves or fails,
    // and the recursion goes one level deep.
    if (resolved.lookupAtRun) {
        // A name only the restarted printer knows: looked up now that it runs.
        const Result<Resolved> late = Resolve(*resolved.step);
        if (!late) return late.Forward();
        return Execute(late.Value());
    }
    const ScenarioStep& step = *resolved.step;
    TimelinePrinter& timeline = session_.Timeline();
    // Expectations show their outcome instead.
    if (!IsExpectation(step.kind)) {
        timeline.Note("line " + std::to_string(step.line) + ": " + step.text);
    }
    switch (step.kind) {
        case StepKind::SetPrinter:
            return SetPrinter(resolved);
        case StepKind::SetApp:
            // A write by the host: through the property's setter, so its callbacks run here.
            resolved.appProperty->FromString(resolved.value);
            return Done();
        case StepKind::Answer: {
            // The touch screen's path, which the panel's buttons take too, with its check.
            const Status answered = session_.Errors().Answer(
                *resolved.error, resolved.value,
                AnswerOrigin{"scenario", source_ + ":" + std::to_string(step.line), "", ""});
            // A refused answer fails the step with the refusal's reason; the origin above names
            // this scenario's source and line.
            if (!answered) return Fail("the answer was refused: " + answered.Problem());
            return Done();
        }
        case StepKind::Write:
            // What the interface's own host may write, unchecked: through the property's setter,
            // so the plugin's callbacks run here as for its screen's write. No answer of ours,
            // so the outputs see only the changes of state it causes.
            resolved.errorState->FromString(resolved.value);
            return Done();
        case StepKind::Wait:
            // A stop request cuts the wait short and fails the step.
            if (!SleepUnlessStopped(step.milliseconds)) return Fail(kInterrupted);
            return Done();
        case StepKind::Timeout:
            // Applies to every later step: their printer sets and their expectations without
            // within.
            timeout_ = step.milliseconds;
            return Done();
        case StepKind::ExpectError:
            // Each observer is called repeatedly by Expect and returns whether the state holds and
            // what was seen, for the failure message.
            return Expect(resolved, [&resolved] {
                const std::string value = resolved.errorState->GetValue();
                return Observation{value == resolved.value, "it is " + value};
            });
        case StepKind::ExpectPrinter:
            return Expect(resolved, [this, &resolved] {
                std::shared_ptr<Property> seen = session_.HostView(
                    resolved.component, resolved.groupGuid, resolved.propertyGuid);
                if (!seen) return Observation{false, "the host does not know it"};
                const std::string value = seen->GetValueString();
                return Observation{value == resolved.value, "the host sees " + value};
            });
        case StepKind::ExpectApp:
            return Expect(resolved, [&resolved] {
                const std::string value = resolved.appProperty->GetValueString();
                return Observation{value == resolved.value, "it is " + value};
            });
        case StepKind::ExpectRequest:
            // Consumes the matched request, so it satisfies this expectation only once.
            return Expect(resolved, [this, &resolved] { return ObserveRequest(resolved, true); });
        case StepKind::RestartPrinter:
            // Waits for the printer connection to come back; names a new model brings were
            // deferred and resolve when their steps run.
            return printer_.RestartPrinter(step.model);
    }
    return Done();
}

void ScenarioRunner::Report(const std::string& source, int line, const std::string& text,
                            const char* result, const std::string& detail) {
    // One JSON record per step, with a detail only for a failure or a rejection.
    JsonRecord record("step");
    record.Text("source", source).Integer("line", line).Text("step", text).Text("result", result);
    if (!detail.empty()) record.Text("detail", detail);
    session_.Timeline().Record(record);
}

ScenarioRunner::Verdict ScenarioRunner::Run(const Scenario& scenario) {
    TimelinePrinter& timeline = session_.Timeline();
    std::vector<Resolved> steps;
    bool resolved = true;
    // Every step is resolved before any runs, so all unknown names are reported together.
    for (const ScenarioStep& step : scenario.steps) {
        Result<Resolved> found = Resolve(step);
        if (found) {
            steps.push_back(std::move(found).Value());
        } else {
            timeline.Problem(Where(scenario.source, step) + found.Problem());
            Report(scenario.source, step.line, step.text, "rejected", found.Problem());
            ++tally_.rejected;
            resolved = false;
        }
        // Another model may bring printer properties that nothing knows yet.
        if (step.kind == StepKind::RestartPrinter && !step.model.empty()) lateLookup_ = true;
    }
    lateLookup_ = false;
    // Names that nothing could be looked up in point at the connection, not at the scenario.
    if (!resolved) {
        // Example: with the printer server unreachable, every printer name is rejected and the
        // verdict is Failure, not BadInput.
        return printer_.PrinterProperties().empty() ? Verdict::Failure : Verdict::BadInput;
    }
    // Kept for the answer origin of answer steps.
    source_ = scenario.source;
    timeline.Note("running " + scenario.source + " (" + std::to_string(steps.size()) + " steps)");
    for (const Resolved& step : steps) {
        const Status done = Execute(step);
        // What the step caused reaches the timeline before its verdict and the next step.
        session_.SettleNews();
        // A broken output ends the run at once, before the step's own record.
        if (timeline.OutputFailed()) return Verdict::Failure;
        Report(scenario.source, step.step->line, step.step->text, done ? "ok" : "failed",
               done.Problem());
        // The first failure ends the run; later steps are not executed.
        if (!done) {
            ++tally_.failed;
            timeline.Problem(Where(scenario.source, *step.step) + "failed: " + step.step->text);
            timeline.Problem(Where(scenario.source, *step.step) + done.Problem());
            return Verdict::StepFailed;
        }
        ++tally_.ok;
    }
    timeline.Note("scenario " + scenario.source + " passed: " + std::to_string(steps.size()) +
                  " steps");
    return timeline.OutputFailed() ? Verdict::Failure : Verdict::Passed;
}

ScenarioRunner::Verdict ScenarioRunner::RunInteractive(int fd) {
    TimelinePrinter& timeline = session_.Timeline();
    timeline.Note("reading steps from standard input (scenario format; end with Ctrl-D)");
    const std::string source = "stdin";
    // Set when a rejection happened while no printer properties were known, turning the final
    // verdict into Failure.
    bool printerUnknown = false;
    int number = 0;
    // Used for parse failures, resolve failures and overlong lines; each counts as rejected and
    // reading goes on.
    auto reject = [&](const std::string& text, const std::string& problem) {
        timeline.Problem(source + ":" + std::to_string(number) + ": " + problem);
        Report(source, number, text, "rejected", problem);
        ++tally_.rejected;
    };
    auto handle = [&](const std::string& line) {
        ++number;
        Result<std::optional<ScenarioStep>> read = ReadScenarioLine(line, number);
        if (!read) {
            reject(line, read.Problem());
            return;
        }
        if (!read.Value()) return;
        // Resolved steps point at their step, which stays put from here on.
        const auto step = std::make_unique<ScenarioStep>(std::move(*read.Value()));
        const Result<Resolved> resolved = Resolve(*step);
        if (!resolved) {
            reject(step->text, resolved.Problem());
            if (printer_.PrinterProperties().empty()) printerUnknown = true;
            return;
        }
        // Executed as soon as it resolves; no lookup is deferred here, so a printer name is found
        // only once a printer that knows it runs.
        const Status done = Execute(resolved.Value());
        session_.SettleNews();
        // With the output gone, the loop below stops at its next check.
        if (timeline.OutputFailed()) return;
        Report(source, number, step->text, done ? "ok" : "failed", done.Problem());
        if (done) {
            ++tally_.ok;
            return;
        }
        ++tally_.failed;
        // Failures are counted and shown, but reading goes on.
        timeline.Problem(source + ":" + std::to_string(number) + ": " + done.Problem());
    };
    // Watches the stop descriptor besides the input and cuts lines at kMaxLineBytes.
    LineReader reader(fd, StopFd(), kMaxLineBytes);
    LineSplitter::Line line;
    // Stops on a stop request or a failed output, checked again at least every kInputPollMs.
    while (!StopRequested() && !timeline.OutputFailed()) {
        const LineReader::Outcome outcome = reader.Next(&line, kInputPollMs);
        // No line came within kInputPollMs, so the stop and output checks run again.
        if (outcome == LineReader::Outcome::Quiet) continue;
        // Any outcome other than a complete line ends reading.
        if (outcome != LineReader::Outcome::Line) break;
        if (!line.cut) {
            handle(line.text);
            continue;
        }
        // An overlong line still takes a line number and is rejected, showing only its first 40
        // characters.
        ++number;
        reject(line.text.substr(0, 40) + "...",
               "line longer than " + std::to_string(kMaxLineBytes / 1024) + " KiB");
    }
    // A broken output or an unknown printer outranks rejected lines, which outrank failed steps.
    if (timeline.OutputFailed() || printerUnknown) return Verdict::Failure;
    if (tally_.rejected > 0) return Verdict::BadInput;
    return tally_.failed > 0 ? Verdict::StepFailed : Verdict::Passed;
}

int ExitCodeOf(ScenarioRunner::Verdict verdict) {
    switch (verdict) {
        case ScenarioRunner::Verdict::Passed:
            return kExitPassed;
        case ScenarioRunner::Verdict::StepFailed:
            return kExitStepFailed;
        case ScenarioRunner::Verdict::BadInput:
            return kExitBadInput;
        case ScenarioRunner::Verdict::Failure:
            // Failure, and any value outside the switch, lead to kExitFailure.
            break;
    }
    return kExitFailure;
}
