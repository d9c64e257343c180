#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "base/result.h"

class PublishingPropertyManager;
class TimelinePrinter;

// Keeps what the host remembers across runs: a thread takes the manager's change records as
// they are signalled, shows them, and writes the remembered values to the state file after
// every batch, so that an acknowledged reminder stays acknowledged even if the host program
// is killed later. Without a state file the records are still taken (and shown).
//
// The state file is a regular file, or a symbolic link to one: the link stays and the file it
// leads to is read and replaced. Anything else there is refused before anything is written. A
// file with lines (or values) this host cannot use is copied aside before its first save.
class RememberedValues {
  public:
    // program names the program in its problems ("vorel-host").
    RememberedValues(std::shared_ptr<PublishingPropertyManager> manager, std::string stateFile,
                     std::string program, TimelinePrinter& timeline);
    RememberedValues(const RememberedValues&) = delete;
    RememberedValues& operator=(const RememberedValues&) = delete;
    ~RememberedValues();

    // What can be known of a state file before anything starts: a symbolic link must lead to
    // something, and the folder of the file must take new files. The file that is read and
    // replaced (the state file, or where its link leads), or the whole line that refuses it.
    static Result<std::string> Check(const std::string& stateFile);
    // Checks, then fills the manager's stored values from the state file, before anything is
    // published.
    // A missing file is a first start; malformed lines are reported and skipped. Fails, saying
    // why, when the state file cannot be used at all.
    Status Load();
    // Remembers a value of the host's own (not a published property's), or with an empty text
    // forgets it, and saves with the next batch; from any thread.
    void Remember(const std::string& groupGuid, const std::string& propertyGuid,
                  const std::string& text);
    std::shared_ptr<PublishingPropertyManager> Manager() const { return manager_; }
    bool Keeps() const { return !stateFile_.empty(); }
    void Start();
    // Takes the last records, saves once more and ends the thread.
    void Stop();
    // True once a save of the state file failed (each failure is reported).
    bool SaveFailed() const { return saveFailed_.load(); }

  private:
    void Run();
    void TakeAndSave();
    void Save();
    void SaveProblem(const std::string& text);

    const std::shared_ptr<PublishingPropertyManager> manager_;
    const std::string stateFile_;
    const std::string program_;
    TimelinePrinter& timeline_;
    std::string target_;       // the state file with a symbolic link resolved
    bool loadedFile_ = false;  // a file was read at start
    bool unreadable_ = false;  // it held lines this host cannot read
    bool keptAside_ = false;   // what it held is safe under another name
    std::string lastProblem_;  // the last save problem reported, not repeated
    std::atomic<bool> saveFailed_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> unsaved_{false};  // a value of the host's own waits to be saved
    std::thread thread_;
};
