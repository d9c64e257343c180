#include "journal/journal_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>

#include "base/decimal_number.h"

namespace {

// The line's fields by name; what is no NAME=VALUE is left out.
std::map<std::string, std::string> Fields(const std::string& line) {
    std::map<std::string, std::string> fields;
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        const size_t equals = word.find('=');
        if (equals != std::string::npos) fields[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return fields;
}

std::string ReadLine(int fd) {
    char buffer[512];
    const ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
    if (got <= 0) return "";
    const std::string text(buffer, static_cast<size_t>(got));
    return text.substr(0, text.find('\n'));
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

}  // namespace

Result<std::unique_ptr<JournalLock>> JournalLock::Take(const std::string& journalPath) {
    const std::string path = journalPath + ".lock";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) return Fail(path + ": " + std::strerror(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        const std::map<std::string, std::string> fields = Fields(ReadLine(fd));
        ::close(fd);
        if (error != EWOULDBLOCK) return Fail(path + ": cannot lock it: " + std::strerror(error));
        const auto pid = fields.find("pid");
        const bool known = pid != fields.end() && ParseDecimal(pid->second, 1, INT32_MAX);
        return Fail(journalPath + " is in use by another host" +
                    (known ? " (pid " + pid->second + ")" : std::string()));
    }
    return std::unique_ptr<JournalLock>(new JournalLock(fd, MarkOf(Fields(ReadLine(fd)))));
}

JournalLock::~JournalLock() {
    ::close(fd_);
}

void JournalLock::Note(const JournalMark& mark) {
    if (noted_ && noted_->journal == mark.journal && noted_->lastSeq == mark.lastSeq &&
        noted_->sentThrough == mark.sentThrough) {
        return;
    }
    const std::string line = "pid=" + std::to_string(::getpid()) + " journal=" + mark.journal +
                             " last_seq=" + std::to_string(mark.lastSeq) +
                             " sent_through=" + std::to_string(mark.sentThrough) + "\n";
    // Written over the old line, then cut: a reader meanwhile sees one line or the other's head.
    if (::pwrite(fd_, line.data(), line.size(), 0) == static_cast<ssize_t>(line.size()) &&
        ::ftruncate(fd_, static_cast<off_t>(line.size())) == 0) {
        noted_ = mark;
    }
}
