#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

class PublishingPropertyManager;
class TimelinePrinter;

// Keeps what the host remembers across runs: a thread takes the manager's change records as
// they are signalled, shows them, and writes the remembered values to the state file after
// every batch, so that an acknowledged reminder stays acknowledged even if the host program
// is killed later. Without a state file the records are still taken (and shown).
class RememberedValues {
  public:
    RememberedValues(std::shared_ptr<PublishingPropertyManager> manager, std::string stateFile,
                     TimelinePrinter& timeline);
    RememberedValues(const RememberedValues&) = delete;
    RememberedValues& operator=(const RememberedValues&) = delete;
    ~RememberedValues();

    // Fills the manager's stored values from the state file, before anything is published.
    // A missing file is a first start; malformed lines are reported and skipped.
    void Load();
    void Start();
    // Takes the last records, saves once more and ends the thread.
    void Stop();

  private:
    void Run();
    void TakeAndSave();

    const std::shared_ptr<PublishingPropertyManager> manager_;
    const std::string stateFile_;
    TimelinePrinter& timeline_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
