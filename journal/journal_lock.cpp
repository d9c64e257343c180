#include "journal/journal_lock.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sstream>
#include <tuple>
#include <vector>

#include "base/decimal_number.h"
#include "platform/file_folder.h"

namespace {

using FileId = JournalLock::FileId;

// The journal files this process holds, by the path each was taken through, with the
// descriptors of the Takes refused meanwhile that got as far as opening the file: those may only
// be closed with the holder's, once SQLite let go of the file.
struct HeldFile {
    std::string path;
    std::vector<int> refused;
};

std::mutex& HeldLock() {
    static std::mutex lock;
    return lock;
}

// Guarded by HeldLock().
std::map<FileId, HeldFile>& Held() {
    static std::map<FileId, HeldFile> held;
    return held;
}

FileId IdOf(const struct stat& info) {
    return FileId{info.st_dev, info.st_ino};
}

std::string FileText(const FileId& id) {
    return std::to_string(id.device) + ":" + std::to_string(id.inode);
}

std::string Absolute(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    char folder[PATH_MAX];
    if (::getcwd(folder, sizeof folder) == nullptr) return path;
    return std::string(folder) + "/" + path;
}

// The path with every symlink resolved, so that all the ways to the journal through symlinks
// share one PATH.lock; the path itself when that cannot be told.
std::string Resolved(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return path;
    std::string text(resolved);
    std::free(resolved);
    return text;
}

// The line of a lock file: its fields by name, and the path the holder noted, which is the rest
// of the line (it may hold spaces) after " path=".
struct Record {
    std::map<std::string, std::string> fields;
    std::string path;
};

Record ReadRecord(int fd) {
    char buffer[PATH_MAX + 512];
    const ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (got <= 0) return {};
    std::string line(buffer, static_cast<size_t>(got));
    line = line.substr(0, line.find('\n'));
    Record record;
    const size_t path = line.find(" path=");
    if (path != std::string::npos) {
        record.path = line.substr(path + 6);
        line.resize(path);
    }
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        const size_t equals = word.find('=');
        if (equals != std::string::npos) {
            record.fields[word.substr(0, equals)] = word.substr(equals + 1);
        }
    }
    return record;
}

std::optional<JournalMark> MarkOf(const std::map<std::string, std::string>& fields) {
    const auto journal = fields.find("journal");
    const auto last = fields.find("last_seq");
    const auto sent = fields.find("sent_through");
    if (journal == fields.end() || journal->second.empty() || last == fields.end() ||
        sent == fields.end()) {
        return std::nullopt;
    }
    const Result<uint64_t> lastSeq = ParseDecimal(last->second, 0, INT64_MAX);
    const Result<uint64_t> sentThrough = ParseDecimal(sent->second, 0, INT64_MAX);
    if (!lastSeq || !sentThrough) return std::nullopt;
    return JournalMark{journal->second, static_cast<int64_t>(lastSeq.Value()),
                       static_cast<int64_t>(sentThrough.Value())};
}

// The pid a record names, when it is a process that runs.
std::optional<std::string> LivePid(const Record& record) {
    const auto pid = record.fields.find("pid");
    if (pid == record.fields.end()) return std::nullopt;
    const Result<uint64_t> number = ParseDecimal(pid->second, 1, INT32_MAX);
    if (!number) return std::nullopt;
    if (::kill(static_cast<pid_t>(number.Value()), 0) != 0 && errno != EPERM) return std::nullopt;
    return pid->second;
}

Failure InUse(const std::string& journalPath, const std::string& absolute,
              const std::optional<std::string>& pid, const std::string& holderPath) {
    std::string who;
    if (pid) who = "pid " + *pid;
    // The path only where it is another way to the journal than this host's.
    if (!holderPath.empty() && holderPath != absolute) {
        who += (who.empty() ? "as " : ", as ") + holderPath;
    }
    return Fail(journalPath + " is in use by another host" +
                (who.empty() ? std::string() : " (" + who + ")"));
}

// The record of the host that holds the journal file id through another path: the lock files in
// the folder of the journal whose line names that file and a process that runs.
Record FindHolder(const std::string& folder, const FileId& id) {
    DIR* entries = ::opendir(folder.c_str());
    if (entries == nullptr) return {};
    Record found;
    const std::string file = FileText(id);
    // readdir64: on a 32-bit build the plain one fails (EOVERFLOW) on a folder whose entries
    // carry 64-bit offsets, as ext4's hashes do when the kernel is asked by a 64-bit call.
    while (const dirent64* entry = ::readdir64(entries)) {
        const std::string name = entry->d_name;
        if (name.size() <= 5 || name.compare(name.size() - 5, 5, ".lock") != 0) continue;
        const std::string path = folder + "/" + name;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0) continue;
        Record record = ReadRecord(fd);
        ::close(fd);
        const auto named = record.fields.find("file");
        if (named != record.fields.end() && named->second == file && LivePid(record)) {
            found = std::move(record);
            break;
        }
    }
    ::closedir(entries);
    return found;
}

// Opens the journal file at path (an empty one when there is none) and locks it; its
// descriptor and id, or why not. The caller holds HeldLock().
Result<std::pair<int, FileId>> LockJournalFile(const std::string& path,
                                               const std::string& absolute) {
    std::map<FileId, HeldFile>& held = Held();
    // A file renamed over the path between the open and the lock is not the journal: again.
    for (int attempt = 0; attempt < 5; ++attempt) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            const auto mine = held.find(IdOf(info));
            if (mine != held.end()) {
                return InUse(path, absolute, std::to_string(::getpid()), mine->second.path);
            }
        }
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0) return Fail(path + ": " + std::strerror(errno));
        if (::fstat(fd, &info) != 0) {
            const int error = errno;
            ::close(fd);
            return Fail(path + ": " + std::strerror(error));
        }
        const FileId id = IdOf(info);
        if (const auto mine = held.find(id); mine != held.end()) {
            // SQLite has this file open here: closing the descriptor would drop its locks.
            mine->second.refused.push_back(fd);
            return InUse(path, absolute, std::to_string(::getpid()), mine->second.path);
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            ::close(fd);
            if (error != EWOULDBLOCK)
                return Fail(path + ": cannot lock it: " + std::strerror(error));
            const Record holder = FindHolder(platform::FolderOf(Resolved(path)), id);
            return InUse(path, absolute, LivePid(holder), holder.path);
        }
        struct stat now {};
        if (::stat(path.c_str(), &now) == 0 && IdOf(now) == id) return std::make_pair(fd, id);
        ::close(fd);
    }
    return Fail(path + ": another file took its place while it was being locked");
}

}  // namespace

bool JournalLock::FileId::operator<(const FileId& other) const {
    return std::tie(device, inode) < std::tie(other.device, other.inode);
}

bool JournalLock::FileId::operator==(const FileId& other) const {
    return device == other.device && inode == other.inode;
}

JournalLock::JournalLock(std::string path, std::string absolute, int file, FileId id, int mark,
                         std::optional<JournalMark> found)
    : path_(std::move(path)),
      absolute_(std::move(absolute)),
      file_(file),
      id_(id),
      mark_(mark),
      found_(std::move(found)) {}

Result<std::unique_ptr<JournalLock>> JournalLock::Take(const std::string& journalPath) {
    const std::string absolute = Absolute(journalPath);
    std::lock_guard<std::mutex> hold(HeldLock());
    Result<std::pair<int, FileId>> locked = LockJournalFile(journalPath, absolute);
    if (!locked) return locked.Forward();
    const auto [file, id] = locked.Value();
    // Refusals here leave the journal file alone: it is not open in SQLite yet.
    const std::string path = Resolved(journalPath) + ".lock";
    const int mark = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (mark < 0) {
        const int error = errno;
        ::close(file);
        return Fail(path + ": " + std::strerror(error));
    }
    // Another host at this path, with another file than this one (put there under it).
    if (::flock(mark, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const Record holder = ReadRecord(mark);
        ::close(mark);
        ::close(file);
        if (error != EWOULDBLOCK) return Fail(path + ": cannot lock it: " + std::strerror(error));
        return InUse(journalPath, absolute, LivePid(holder), holder.path);
    }
    Held()[id] = HeldFile{absolute, {}};
    std::unique_ptr<JournalLock> lock(
        new JournalLock(journalPath, absolute, file, id, mark, MarkOf(ReadRecord(mark).fields)));
    // Who holds it, at once, for a host that comes through another path; the mark stays.
    lock->Write(lock->found_);
    return lock;
}

JournalLock::~JournalLock() {
    std::lock_guard<std::mutex> hold(HeldLock());
    const auto mine = Held().find(id_);
    if (mine != Held().end()) {
        for (const int fd : mine->second.refused) ::close(fd);
        Held().erase(mine);
    }
    ::close(file_);
    ::close(mark_);
}

std::string JournalLock::Head(size_t bytes) const {
    std::string head(bytes, '\0');
    const ssize_t got = ::pread(file_, &head[0], bytes, 0);
    head.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return head;
}

Status JournalLock::FollowNewFile() {
    std::lock_guard<std::mutex> hold(HeldLock());
    Result<std::pair<int, FileId>> locked = LockJournalFile(path_, absolute_);
    if (!locked) return locked.Forward();
    // The file moved aside is closed in SQLite: its descriptor may go.
    const auto before = Held().find(id_);
    if (before != Held().end()) {
        for (const int fd : before->second.refused) ::close(fd);
        Held().erase(before);
    }
    ::close(file_);
    std::tie(file_, id_) = locked.Value();
    Held()[id_] = HeldFile{absolute_, {}};
    Write(noted_ ? noted_ : found_);
    return Done();
}

bool JournalLock::Write(const std::optional<JournalMark>& mark) {
    std::string line = "pid=" + std::to_string(::getpid()) + " file=" + FileText(id_);
    if (mark) {
        line += " journal=" + mark->journal + " last_seq=" + std::to_string(mark->lastSeq) +
                " sent_through=" + std::to_string(mark->sentThrough);
    }
    // A path that would break the line is not noted.
    if (absolute_.find('\n') == std::string::npos) line += " path=" + absolute_;
    line += "\n";
    // Written over the old line, then cut: a reader meanwhile sees one line or the other's head.
    return ::pwrite(mark_, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size()) &&
           ::ftruncate(mark_, static_cast<off_t>(line.size())) == 0;
}

void JournalLock::Note(const JournalMark& mark) {
    if (noted_ && noted_->journal == mark.journal && noted_->lastSeq == mark.lastSeq &&
        noted_->sentThrough == mark.sentThrough) {
        return;
    }
    if (Write(mark)) noted_ = mark;
}
