#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/property_lookup.h"
#include "app/scenario.h"

class HostSession;
class Property;
class StringProperty;

// Runs scenario steps against a running host session. Names are resolved against the live
// tables before the first step runs, so that a scenario naming something the printer or the
// plugin does not know fails at once, with all such lines listed, instead of half-way through;
// only a printer name unknown before a restart with another model is looked up when its step
// runs. Expectations poll what the host sees until it holds or the time-out passes, and a set
// of a printer property waits until the host's own client has taken the value in.
class ScenarioRunner {
  public:
    ScenarioRunner(HostSession& session, uint32_t defaultTimeout);

    // 0 when every step ran and every expectation held; 1 at the first failed step (named with
    // its file and line); 2 when names or values do not resolve (nothing is run then), unless
    // no printer property is known at all (no server to look them up in), which is 1.
    int Run(const Scenario& scenario);
    // Steps read from a file descriptor (standard input) until its end or a stop request;
    // problems are shown and reading goes on. Returns 0.
    int RunInteractive(int fd);

  private:
    struct Resolved {
        const ScenarioStep* step = nullptr;
        // Printer property: where it lives and what kind of value it holds.
        std::string component;
        std::string groupGuid;
        std::string propertyGuid;
        std::string display;
        ValueKind kind = ValueKind::String;
        std::shared_ptr<Property> appProperty;
        std::shared_ptr<StringProperty> errorState;
        std::string value;  // canonical
        // A printer name that only a printer started later may know: resolved when it runs.
        bool lookupAtRun = false;
    };
    // What an expectation sees at one moment.
    struct Observation {
        bool holds = false;
        std::string seen;
    };

    bool Resolve(const ScenarioStep& step, Resolved* resolved, std::string* problem);
    bool Execute(const Resolved& resolved, std::string* failure);
    bool SetPrinter(const Resolved& resolved, std::string* failure);
    bool Expect(const Resolved& resolved, const std::function<Observation()>& observe,
                std::string* failure);
    Observation ObserveRequest(const Resolved& resolved, bool consume);
    std::string Describe(const Resolved& resolved) const;

    HostSession& session_;
    uint32_t timeout_;
    std::vector<bool> consumedRequests_;  // one per set request of the plugin, in order
    bool lateLookup_ = false;             // while resolving the steps after such a restart
};
