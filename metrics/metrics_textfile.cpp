/*
 * Keeps a file holding the metrics page current, from a thread of its own. Start writes once on
 * the calling thread and then starts Run. Changed and Stop set flags under lock_ and wake Run,
 * which decides when to call Write again. Write builds the page with page_ and replaces the file
 * through a temporary file and a rename.
 */
#include "metrics/metrics_textfile.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "platform/write_all.h"

MetricsTextfile::MetricsTextfile(std::string path, PageMaker page, Log log)
    : path_(std::move(path)), page_(std::move(page)), log_(std::move(log)) {}

MetricsTextfile::~MetricsTextfile() {
    Stop();
}

Status MetricsTextfile::Start() {
    if (Status written = Write(); !written) return written;
    thread_ = std::thread(&MetricsTextfile::Run, this);
    return Done();
}

void MetricsTextfile::Changed() {
    std::lock_guard<std::mutex> hold(lock_);
    changed_ = true;
    wake_.notify_all();
}

void MetricsTextfile::Stop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        stopping_ = true;
        wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

Status MetricsTextfile::Write() {
    const size_t slash = path_.rfind('/');
    // A path of "vorel.prom" alone gives the folder "." and the temporary "./.vorel.prom.XXXXXX";
    // mkostemp replaces the Xs.
    const std::string folder = slash == std::string::npos ? "." : path_.substr(0, slash);
    const std::string name = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    std::string temporary = folder + "/." + name + ".XXXXXX";
    const int fd = ::mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) return Fail("cannot write " + path_ + ": " + std::strerror(errno));
    // The collector runs as another user: the page is for everyone to read, as /metrics is.
    const bool written = ::fchmod(fd, 0644) == 0 && platform::WriteAll(fd, page_());
    // errno is kept before close, which may set it itself. If close fails after a good write, the
    // message uses close's own errno.
    const int writeError = errno;
    if (::close(fd) != 0 || !written) {
        Failure failure =
            Fail("cannot write " + path_ + ": " + std::strerror(written ? errno : writeError));
        ::unlink(temporary.c_str());
        return failure;
    }
    // rename is atomic within one filesystem, which the same folder ensures, so a reader sees
    // either the old page or the new one.
    if (::rename(temporary.c_str(), path_.c_str()) != 0) {
        Failure failure = Fail("cannot write " + path_ + ": " + std::strerror(errno));
        ::unlink(temporary.c_str());
        return failure;
    }
    return Done();
}

void MetricsTextfile::Run() {
    std::unique_lock<std::mutex> hold(lock_);
    auto last = std::chrono::steady_clock::now();
    while (!stopping_) {
        if (changed_) {
            // While a change is pending, only Stop ends the wait early, so further Changed calls
            // do not bring the write forward.
            wake_.wait_until(hold, last + kMinimumGap, [this] { return stopping_; });
        } else {
            wake_.wait_until(hold, last + kRefresh, [this] { return stopping_ || changed_; });
        }
        if (stopping_) return;
        // A change within the gap waits it out; a wake-up for nothing waits again.
        const auto now = std::chrono::steady_clock::now();
        // For example, a change 300 ms after the last write wakes the refresh wait. The loop then
        // comes back here with changed_ set, waits until 1000 ms after that write, and writes.
        if (now < last + (changed_ ? kMinimumGap : kRefresh)) continue;
        changed_ = false;
        // The lock is released while writing, so Changed and Stop never wait for file I/O or the
        // page maker. A change during the write sets changed_ again for the next round.
        hold.unlock();
        const Status written = Write();
        if (!written && !failing_) log_(Severity::Warning, written.Problem() + "; trying again");
        failing_ = !written;
        last = std::chrono::steady_clock::now();
        hold.lock();
    }
}
