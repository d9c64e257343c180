// A soak run: one watched printer (simulator and vorel-host --watch --mqtt) against a real
// Mosquitto, with random printer changes and random answers from the broker (taken and refused)
// for a long while. The host's resident memory, open descriptors and threads are sampled every
// minute; they must stay flat. Not part of the test suite.
//
//   build/bench/soak_bench                         30 minutes
//   SOAK_SECONDS=120 build/bench/soak_bench        a short run
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <pwd.h>
#include <stdlib.h>

#include <random>

#include "bench/fleet_harness.h"

namespace {

using namespace fleet_bench;
using namespace std::chrono_literals;

// Printer inputs that raise errors, flipped at random.
const char* const kInputs[] = {
    "Cutter Error",        "Printhead Open Error", "Print Job Error",         "Ribbon Stall Error",
    "Substrate Out Error", "ScriptError",          "Printhead Overtemp Error"};
// Errors the answers go to: reminders, the script error, one that takes no answer.
const char* const kAnswered[] = {
    "015C34D2-EE1F-460E-8769-DFED83794B47", "DEC2E92E-F5E7-4E61-A0BF-560E490AE22F",
    "9FB14D87-6D7E-482C-A5C6-2C82EB087F28", "EE95874F-B16C-4AF3-829B-0AB9B5C838C4"};
const char* const kWords[] = {"OK", "Reactivate", "Maybe", "Cancel"};

size_t OpenDescriptors(pid_t pid) {
    size_t count = 0;
    if (DIR* folder = ::opendir(("/proc/" + std::to_string(pid) + "/fd").c_str())) {
        while (const dirent* entry = ::readdir(folder)) count += entry->d_name[0] != '.';
        ::closedir(folder);
    }
    return count;
}

size_t Threads(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Threads:", 0) == 0) return std::stoul(line.substr(8));
    }
    return 0;
}

void Soak(benchmark::State& state) {
    const char* secondsText = ::getenv("SOAK_SECONDS");
    const int seconds = secondsText != nullptr ? std::max(10, std::atoi(secondsText)) : 1800;
    const int port = FreePort();
    const std::string config = WriteBrokerConfig("soak-bench", port);
    for (auto _ : state) {
        std::unique_ptr<Child> broker = StartBroker(config);
        Watcher watcher(port);
        const std::string socket = "@soak-bench-" + std::to_string(::getpid());
        Child simulator({VOREL_SIMULATOR, "--socket", socket}, true);
        Child host({VOREL_HOST, "--watch", "--socket", socket, "--plugin", VOREL_PLUGIN, "--mqtt",
                    "127.0.0.1:" + std::to_string(port), "--printer-id", "soak"},
                   false);
        if (!watcher.Wait([&] { return watcher.Records() == kErrors; }, 60s)) {
            state.SkipWithError("the host did not come online");
            break;
        }
        std::mt19937 random(7);
        const auto start = Clock::now();
        auto nextSample = start;
        double rss[3] = {0, 0, 0};  // first, last, highest
        size_t fds[3] = {0, 0, 0};
        size_t threads[3] = {0, 0, 0};
        long changes = 0;
        long answers = 0;
        std::printf("%8s %10s %6s %8s %9s %9s\n", "second", "rss_kB", "fds", "threads", "changes",
                    "answers");
        for (;;) {
            const auto now = Clock::now();
            if (now >= nextSample) {
                const double r = ResidentBytes(host.Pid());
                const size_t f = OpenDescriptors(host.Pid());
                const size_t t = Threads(host.Pid());
                if (rss[0] == 0) {
                    rss[0] = r;
                    fds[0] = f;
                    threads[0] = t;
                }
                rss[1] = r;
                fds[1] = f;
                threads[1] = t;
                rss[2] = std::max(rss[2], r);
                fds[2] = std::max(fds[2], f);
                threads[2] = std::max(threads[2], t);
                std::printf("%8.0f %10.0f %6zu %8zu %9ld %9ld\n",
                            std::chrono::duration<double>(now - start).count(), r / 1024, f, t,
                            changes, answers);
                std::fflush(stdout);
                nextSample += 60s;
            }
            if (now - start >= std::chrono::seconds(seconds)) break;
            // About 50 changes and 25 answers a second.
            simulator.Write(std::string("set \"") + kInputs[random() % std::size(kInputs)] + "\" " +
                            (random() % 2 ? "True" : "False") + "\n");
            ++changes;
            if (random() % 2 == 0) {
                watcher.Publish(std::string("printers/soak/errors/") +
                                    kAnswered[random() % std::size(kAnswered)] + "/answer",
                                kWords[random() % std::size(kWords)]);
                ++answers;
            }
            std::this_thread::sleep_for(20ms);
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        state.counters["rss_first_mb"] = rss[0] / (1024 * 1024);
        state.counters["rss_last_mb"] = rss[1] / (1024 * 1024);
        state.counters["rss_max_mb"] = rss[2] / (1024 * 1024);
        state.counters["fds_first"] = static_cast<double>(fds[0]);
        state.counters["fds_last"] = static_cast<double>(fds[1]);
        state.counters["fds_max"] = static_cast<double>(fds[2]);
        state.counters["threads_first"] = static_cast<double>(threads[0]);
        state.counters["threads_last"] = static_cast<double>(threads[1]);
        state.counters["threads_max"] = static_cast<double>(threads[2]);
        state.counters["changes"] = static_cast<double>(changes);
        state.counters["answers"] = static_cast<double>(answers);
    }
    ::unlink(config.c_str());
}

BENCHMARK(Soak)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace
