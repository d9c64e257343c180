#pragma once

#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "journal/journal_identity.h"

// One host per journal: an exclusive lock (flock) on the file PATH.lock beside the journal,
// which the kernel lets go when the host ends, by SIGKILL or a crash too. The file holds one
// line, "pid=1234 journal=ID last_seq=10 sent_through=6": who holds it, and how far the events
// of the journal at the path went, so that the next host can tell on the broker a journal that
// was deleted or kept aside meanwhile.
class JournalLock {
  public:
    // Takes the lock of the journal at journalPath; fails (one line naming the journal, and the
    // other host's pid where the file says it) while another host holds it.
    static Result<std::unique_ptr<JournalLock>> Take(const std::string& journalPath);
    JournalLock(const JournalLock&) = delete;
    JournalLock& operator=(const JournalLock&) = delete;
    // Lets the lock go; the file and its mark stay for the next host.
    ~JournalLock();

    // What the host before noted; empty when nothing was (a first start, a file lost or
    // written by hand).
    const std::optional<JournalMark>& Found() const { return found_; }
    // Notes mark with this host's pid when it differs from the last one noted. Not synced to
    // the disk: a mark lost to a power cut leaves the one before, which tells less.
    void Note(const JournalMark& mark);

  private:
    JournalLock(int fd, std::optional<JournalMark> found) : fd_(fd), found_(std::move(found)) {}

    const int fd_;
    const std::optional<JournalMark> found_;
    std::optional<JournalMark> noted_;  // the caller's thread
};
