#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "picl/property_kind.h"
#include "scenario/property_lookup.h"
#include "scenario/scenario.h"

struct ErrorDescription;
class HostSession;
class PrinterControl;
class Property;
class StringProperty;

// Runs scenario steps against a running host session, playing the printer's side through a
// control connection to its printer. Names are resolved against the live tables before the
// first step runs, so that a scenario naming something the printer or the plugin does not know
// fails at once, with all such lines listed, instead of half-way through; only a printer name
// unknown before a restart with another model is looked up when its step runs. Expectations
// poll what the host sees until it holds or the time-out passes, and a set of a printer
// property waits until the host's own client has taken the value in (a value it held already:
// until the printer has applied the set).
class ScenarioRunner {
  public:
    // How the steps went, for the final summary.
    struct Tally {
        int ok = 0;
        int failed = 0;
        int rejected = 0;  // malformed, or names and values that do not resolve
    };

    // How the steps went; each program has an exit code for each.
    enum class Verdict {
        Passed,      // every step ran and every expectation held
        StepFailed,  // a step or an expectation failed
        BadInput,    // lines, names or values that do not resolve
        Failure,     // no printer property is known at all, or the output failed
    };

    // Longest line of steps read from a descriptor; a longer one is rejected.
    static constexpr size_t kMaxLineBytes = 64 * 1024;

    ScenarioRunner(PrinterControl& printer, uint32_t defaultTimeout);

    // Passed when every step ran and every expectation held; StepFailed at the first failed
    // step (named with its file and line); BadInput when names or values do not resolve
    // (nothing is run then); Failure when no printer property is known at all (no server to
    // look them up in) or the output failed.
    Verdict Run(const Scenario& scenario);
    // Steps read from a file descriptor (standard input) until its end or a stop request;
    // problems are shown and reading goes on. Ends with the verdict a file of the same steps
    // would have: BadInput when any line was rejected, else StepFailed when any step failed,
    // Failure over both when no printer property could be looked up or the output failed.
    Verdict RunInteractive(int fd);
    const Tally& Counts() const { return tally_; }

  private:
    struct Resolved {
        const ScenarioStep* step = nullptr;
        // Printer property: where it lives and what kind of value it holds.
        std::string component;
        std::string groupGuid;
        std::string propertyGuid;
        std::string display;
        PropertyKind kind = PropertyKind::String;
        std::shared_ptr<Property> appProperty;
        std::shared_ptr<StringProperty> errorState;
        std::shared_ptr<const ErrorDescription> error;
        std::string value;  // canonical
        // A printer name that only a printer started later may know: resolved when it runs.
        bool lookupAtRun = false;
    };
    // What an expectation sees at one moment.
    struct Observation {
        bool holds = false;
        std::string seen;
    };

    Result<Resolved> Resolve(const ScenarioStep& step);
    // The step's value checked against the property's kind, with the property's name.
    static Result<Resolved> WithValue(Resolved resolved, const Property& property);
    Status Execute(const Resolved& resolved);
    Status SetPrinter(const Resolved& resolved);
    Status Expect(const Resolved& resolved, const std::function<Observation()>& observe);
    Observation ObserveRequest(const Resolved& resolved, bool consume);
    std::string Describe(const Resolved& resolved) const;
    // The step's result as a JSON record ("ok", "failed" or "rejected").
    void Report(const std::string& source, int line, const std::string& text, const char* result,
                const std::string& detail);

    PrinterControl& printer_;
    HostSession& session_;
    uint32_t timeout_;
    std::vector<bool> consumedRequests_;  // one per set request of the plugin, in order
    bool lateLookup_ = false;             // while resolving the steps after such a restart
    Tally tally_;
    std::string source_ = "stdin";  // where the steps come from, for the journal's attribution
};

// The exit code of session/host_options.h that both programs give for a verdict.
int ExitCodeOf(ScenarioRunner::Verdict verdict);
