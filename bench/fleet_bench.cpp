// The fleet side as a plant runs it: N printers, each a printer-simulator process with its own
// vorel-host --watch --mqtt, against one real Mosquitto on loopback, watched by one subscriber
// of our own. For each N it measures the time until the whole fleet is online with every record,
// printer change -> record and answer -> record latencies (p50, p95) beside the broker's own
// round trip as the anchor, the time until every record is current again after a broker
// restart, host and broker memory, and the broker's message rate during the resync. Every
// process it starts ends with it.
//
//   build/bench/fleet_bench                                   N = 1, 10, 100, 500
//   build/bench/fleet_bench --benchmark_filter=Fleet/100      one N
//   FLEET_BENCH_AWAY_S=60 build/bench/fleet_bench ...         a longer broker outage (default 1)
//   FLEET_BENCH_JOURNAL=1 build/bench/fleet_bench ...         every host keeps an alarm journal
#include <benchmark/benchmark.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <random>

#include "bench/fleet_harness.h"

namespace {

using namespace fleet_bench;
using namespace std::chrono_literals;

constexpr int kSamples = 200;
constexpr auto kPhaseLimit = 300s;

void Fleet(benchmark::State& state) {
    const int printers = static_cast<int>(state.range(0));
    const char* awayText = ::getenv("FLEET_BENCH_AWAY_S");
    const int awaySeconds = awayText != nullptr ? std::max(0, std::atoi(awayText)) : 1;
    const char* journalText = ::getenv("FLEET_BENCH_JOURNAL");
    const bool journal = journalText != nullptr && std::string(journalText) == "1";
    // Two descriptors per host at the broker, and the benchmark's own pipes.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    const int port = FreePort();
    const std::string config = WriteBrokerConfig("fleet-bench", port);

    for (auto _ : state) {
        std::unique_ptr<Child> broker = StartBroker(config);
        auto watcher = std::make_unique<Watcher>(port);
        std::vector<std::unique_ptr<Child>> simulators;
        std::vector<std::unique_ptr<Child>> hosts;
        std::vector<std::string> journals;
        const std::string mqtt = "127.0.0.1:" + std::to_string(port);

        // Online: from the first host started until every status and record came.
        const auto start = Clock::now();
        for (int i = 0; i < printers; ++i) {
            const std::string socket =
                "@fleet-bench-" + std::to_string(::getpid()) + "-" + std::to_string(i);
            simulators.push_back(std::make_unique<Child>(
                std::vector<std::string>{VOREL_SIMULATOR, "--socket", socket}, true));
            std::vector<std::string> arguments = {
                VOREL_HOST,   "--watch", "--socket", socket,         "--plugin",
                VOREL_PLUGIN, "--mqtt",  mqtt,       "--printer-id", "p" + std::to_string(i)};
            if (journal) {
                const std::string file = "/tmp/fleet-bench-" + std::to_string(::getpid()) + "-" +
                                         std::to_string(i) + ".db";
                for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((file + suffix).c_str());
                arguments.insert(arguments.end(), {"--journal", file});
                journals.push_back(file);
            }
            hosts.push_back(std::make_unique<Child>(arguments, false));
        }
        const size_t expected = static_cast<size_t>(printers) * kErrors;
        const bool online = watcher->Wait(
            [&] {
                return watcher->Online() == static_cast<size_t>(printers) &&
                       watcher->Records() == expected;
            },
            kPhaseLimit);
        const double onlineSeconds = std::chrono::duration<double>(Clock::now() - start).count();
        if (!online) {
            state.SkipWithError("the fleet did not come online");
            break;
        }

        std::mt19937 random(42);
        std::uniform_int_distribution<int> pick(0, printers - 1);
        std::vector<double> changes;
        std::vector<double> answers;
        std::vector<double> echoes;
        std::vector<bool> cutter(static_cast<size_t>(printers), false);
        std::vector<bool> answered(static_cast<size_t>(printers), false);
        for (int sample = 0; sample < kSamples; ++sample) {
            const int i = pick(random);
            const std::string base = "printers/p" + std::to_string(i) + "/errors/";

            // The broker's own round trip: the floor under both paths.
            const std::string echo = std::to_string(sample);
            auto sent = Clock::now();
            watcher->Publish("bench/echo", echo);
            if (watcher->Wait([&] { return watcher->Holds("bench/echo", sent, echo); }, 10s)) {
                echoes.push_back(Milliseconds(watcher->Latest("bench/echo").second - sent));
            }

            // Printer change -> record.
            cutter[static_cast<size_t>(i)] = !cutter[static_cast<size_t>(i)];
            const bool raised = cutter[static_cast<size_t>(i)];
            const std::string cutterTopic = base + kCutterGuid;
            sent = Clock::now();
            simulators[static_cast<size_t>(i)]->Write(std::string("set \"Cutter Error\" ") +
                                                      (raised ? "True" : "False") + "\n");
            const char* word = raised ? "Active" : "Inactive";
            if (watcher->Wait([&] { return watcher->Holds(cutterTopic, sent, word); }, 10s)) {
                changes.push_back(Milliseconds(watcher->Latest(cutterTopic).second - sent));
            }

            // Answer -> record: OK puts the error into its answered state, Reactivate takes it
            // back to Inactive; either is one record.
            answered[static_cast<size_t>(i)] = !answered[static_cast<size_t>(i)];
            const bool ok = answered[static_cast<size_t>(i)];
            const std::string diskTopic = base + kFullDiskGuid;
            sent = Clock::now();
            watcher->Publish(diskTopic + "/answer", ok ? "OK" : "Reactivate");
            const char* answerWord = ok ? "OK" : "Inactive";
            if (watcher->Wait([&] { return watcher->Holds(diskTopic, sent, answerWord); }, 10s)) {
                answers.push_back(Milliseconds(watcher->Latest(diskTopic).second - sent));
            }
        }

        double hostBytes = 0;
        for (const auto& host : hosts) hostBytes += ResidentBytes(host->Pid());
        const double brokerBytes = ResidentBytes(broker->Pid());

        // Broker restart: away for a while, back without any retained message; every record
        // must come again from the hosts. A fresh subscriber sees it, so that its own backoff
        // does not count.
        watcher.reset();
        broker->Signal(SIGKILL);
        broker.reset();
        std::this_thread::sleep_for(std::chrono::seconds(awaySeconds));
        broker = StartBroker(config);
        const auto restarted = Clock::now();
        Watcher resync(port);
        const bool current = resync.Wait(
            [&] {
                return resync.Online() == static_cast<size_t>(printers) &&
                       resync.Records() == expected;
            },
            kPhaseLimit);
        double resyncSeconds = 0;
        double messagesPerSecond = 0;
        resync.Wait(
            [&] {
                resyncSeconds = std::chrono::duration<double>(resync.Last() - restarted).count();
                messagesPerSecond =
                    static_cast<double>(resync.Messages()) / std::max(resyncSeconds, 1e-3);
                return true;
            },
            0s);
        if (!current) state.SkipWithError("the records did not all come back after the restart");

        state.SetIterationTime(onlineSeconds);
        state.counters["online_s"] = onlineSeconds;
        state.counters["change_p50_ms"] = Percentile(changes, 0.5);
        state.counters["change_p95_ms"] = Percentile(changes, 0.95);
        state.counters["answer_p50_ms"] = Percentile(answers, 0.5);
        state.counters["answer_p95_ms"] = Percentile(answers, 0.95);
        state.counters["broker_rtt_p50_ms"] = Percentile(echoes, 0.5);
        state.counters["broker_rtt_p95_ms"] = Percentile(echoes, 0.95);
        state.counters["resync_s"] = resyncSeconds;
        state.counters["away_s"] = awaySeconds;
        state.counters["resync_msgs_per_s"] = messagesPerSecond;
        state.counters["host_rss_mb"] = hostBytes / printers / (1024 * 1024);
        state.counters["broker_rss_mb"] = brokerBytes / (1024 * 1024);
        state.counters["samples"] = static_cast<double>(std::min(changes.size(), answers.size()));

        state.counters["journal"] = journal ? 1 : 0;

        hosts.clear();
        simulators.clear();
        broker.reset();
        for (const std::string& file : journals) {
            for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((file + suffix).c_str());
        }
    }
    ::unlink(config.c_str());
}

BENCHMARK(Fleet)->Arg(1)->Arg(10)->Arg(100)->Arg(500)->Iterations(1)->UseManualTime()->Unit(
    benchmark::kSecond);

}  // namespace
