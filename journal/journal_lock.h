#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "journal/journal_identity.h"

// One host per journal file, however a path reaches it (a symlink, a hard link, another
// spelling): an exclusive lock (flock) on the journal file's own descriptor, which the kernel
// lets go when the host ends, by SIGKILL or a crash too. The file PATH.lock beside the journal
// (PATH with its symlinks resolved) is locked as well and holds one line, "pid=1234
// file=2049:131 journal=ID last_seq=10 sent_through=6 path=/var/lib/vorel-host/journal.db": who
// holds the journal, through which path, and how far the events of the journal at the path went,
// so that the next host can tell on the broker a journal that was deleted, kept aside or put back
// from an older copy meanwhile.
//
// SQLite keeps POSIX locks on the journal file, and closing any descriptor of a file drops all of
// the process's POSIX locks on it. So the descriptor held here is closed only after SQLite closed
// the journal, and a process never opens a journal file it holds once more: a second Take of it
// in the same process is refused from the table of the files the process holds.
class JournalLock {
  public:
    // Takes the lock of the journal at journalPath, creating an empty file there when there is
    // none (SQLite starts a journal in it); fails (one line naming the journal, and the other
    // host's pid and path where it noted them) while another host holds it.
    static Result<std::unique_ptr<JournalLock>> Take(const std::string& journalPath);
    JournalLock(const JournalLock&) = delete;
    JournalLock& operator=(const JournalLock&) = delete;
    // Lets the lock go; the file PATH.lock and its mark stay for the next host. Only once the
    // journal is closed.
    ~JournalLock();

    // What the host before noted; empty when nothing was (a first start, a file lost or
    // written by hand).
    const std::optional<JournalMark>& Found() const { return found_; }
    // The first bytes of the journal file (fewer when it is shorter), read through the lock's
    // own descriptor: opening and closing the file again would drop SQLite's locks on it.
    std::string Head(size_t bytes) const;
    // The file at the path was moved aside: the lock goes to the new one there, created empty.
    // Fails when another host holds that one.
    Status FollowNewFile();
    // Notes mark with this host's pid when it differs from the last one noted. Not synced to
    // the disk: a mark lost to a power cut leaves the one before, which tells less.
    void Note(const JournalMark& mark);

    // A journal file, by device and inode.
    struct FileId {
        dev_t device = 0;
        ino_t inode = 0;
        bool operator<(const FileId& other) const;
        bool operator==(const FileId& other) const;
    };

  private:
    JournalLock(std::string path, std::string absolute, int file, FileId id, int mark,
                std::optional<JournalMark> found);
    // Writes the line of PATH.lock: this host, then mark where there is one.
    bool Write(const std::optional<JournalMark>& mark);

    const std::string path_;      // as the host was given it
    const std::string absolute_;  // the same, from the root, as the line notes it
    int file_;                    // the journal file's descriptor, which holds the lock
    FileId id_;
    const int mark_;  // PATH.lock's descriptor
    const std::optional<JournalMark> found_;
    std::optional<JournalMark> noted_;  // the caller's thread
};
