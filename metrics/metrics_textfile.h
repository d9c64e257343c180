#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "base/log.h"
#include "base/result.h"

// Keeps the metrics page in a file for node_exporter's textfile collector. Each write is whole
// or not at all: a temporary file in the same folder (a dot name, which the collector passes
// over), renamed over the file. Written at start, after changes at most once per kMinimumGap,
// and every kRefresh without one, so that the ages on the page stay fresh. A thread of its own.
class MetricsTextfile {
  public:
    static constexpr std::chrono::milliseconds kMinimumGap{1000};
    static constexpr std::chrono::milliseconds kRefresh{15000};

    using PageMaker = std::function<std::string()>;

    // log is told of a failed write as a warning once, and again only after a write succeeded
    // in between.
    MetricsTextfile(std::string path, PageMaker page, Log log);
    MetricsTextfile(const MetricsTextfile&) = delete;
    MetricsTextfile& operator=(const MetricsTextfile&) = delete;
    ~MetricsTextfile();

    // Writes the first page and starts the thread; fails (one line) when the file cannot be
    // written ("cannot write /var/lib/x/vorel.prom: Permission denied").
    Status Start();
    // A figure changed; from any thread.
    void Changed();
    // Ends the thread; the file keeps the last page written.
    void Stop();

  private:
    Status Write();
    void Run();

    const std::string path_;
    const PageMaker page_;
    const Log log_;
    std::mutex lock_;
    std::condition_variable wake_;
    bool changed_ = false;   // guarded by lock_
    bool stopping_ = false;  // guarded by lock_
    bool failing_ = false;   // only on the thread
    std::thread thread_;
};
