#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "tests/child_process.h"

// A mosquitto of the test's own, from a configuration file it writes in folder: the lines given
// (listeners, TLS files, ...) and what every test broker needs besides: nothing kept on disk,
// anonymous clients, and the user running the test, whom a broker started as root would
// otherwise leave for "mosquitto", who cannot read the test's folder. Running once constructed,
// when Started() says so; stopped when it goes.
class MosquittoBroker {
  public:
    MosquittoBroker(const std::string& folder, const std::string& name, const std::string& lines,
                    std::chrono::milliseconds startLimit);

    bool Started() const { return started_; }
    // What it logged so far: every connection, refusal and TLS failure.
    std::string Log() const { return process_->Errors() + process_->Output(); }
    std::string Describe() const { return process_->Describe(); }

  private:
    std::unique_ptr<TestProcess> process_;
    bool started_ = false;
};
