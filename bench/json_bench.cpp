// The JSON parser and writer against two well-known libraries, on texts of the printer's
// property server, in one program and one run so that ratios between them mean something.
// The anchors are built only where their headers are installed.
#include <benchmark/benchmark.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/picl_corpora.h"
#include "json/json_object_writer.h"
#include "json/json_parser.h"
#include "json/json_value.h"
#include "json/json_writer.h"

#ifdef VOREL_BENCH_NLOHMANN
#include <nlohmann/json.hpp>
#endif
#ifdef VOREL_BENCH_RAPIDJSON
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#endif

namespace {

const std::vector<PICLCorpus>& Corpora() {
    static const std::vector<PICLCorpus> corpora = MakePICLCorpora();
    return corpora;
}

// The largest frame a client takes (4 MiB) filled with one-digit integers in one array.
const std::string& DigitFrame() {
    static const std::string text = MakeDigitArray((4u << 20) / 2 - 1);
    return text;
}

JSONValue ParseLocked(const std::string& text) {
    std::lock_guard<VorelMutex> hold(JSONLock);
    return ParseJSONText(text.c_str());
}

void ParseOurs(benchmark::State& state, const PICLCorpus& corpus) {
    for (auto _ : state) {
        for (const std::string& text : corpus.texts) {
            JSONValue value = ParseLocked(text);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(corpus.bytes));
    state.counters["corpus_bytes"] = static_cast<double>(corpus.bytes);
}

#ifdef VOREL_BENCH_NLOHMANN
void ParseNlohmann(benchmark::State& state, const PICLCorpus& corpus) {
    for (auto _ : state) {
        for (const std::string& text : corpus.texts) {
            nlohmann::json value = nlohmann::json::parse(text);
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(corpus.bytes));
}
#endif

#ifdef VOREL_BENCH_RAPIDJSON
void ParseRapidJSON(benchmark::State& state, const PICLCorpus& corpus) {
    for (auto _ : state) {
        for (const std::string& text : corpus.texts) {
            rapidjson::Document value;
            value.Parse(text.c_str(), text.size());
            benchmark::DoNotOptimize(value);
        }
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(corpus.bytes));
}
#endif

void WriteOurs(benchmark::State& state, const PICLCorpus& corpus) {
    std::vector<JSONValue> trees;
    size_t bytes = 0;
    for (const std::string& text : corpus.texts) trees.push_back(ParseLocked(text));
    for (auto _ : state) {
        for (const JSONValue& tree : trees) {
            std::ostringstream out;
            WriteJSON(out, tree);
            bytes += out.str().size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

// The object writer encoding the same trees anew, every string escaped, as the journal's
// parameters are.
void WriteObjectWriter(benchmark::State& state, const PICLCorpus& corpus) {
    std::vector<JSONValue> trees;
    size_t bytes = 0;
    for (const std::string& text : corpus.texts) trees.push_back(ParseLocked(text));
    for (auto _ : state) {
        for (const JSONValue& tree : trees) {
            JsonObjectWriter out;
            out.Value(tree);
            bytes += out.Text().size();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}

#ifdef VOREL_BENCH_NLOHMANN
void WriteNlohmann(benchmark::State& state, const PICLCorpus& corpus) {
    std::vector<nlohmann::json> trees;
    size_t bytes = 0;
    for (const std::string& text : corpus.texts) trees.push_back(nlohmann::json::parse(text));
    for (auto _ : state) {
        for (const nlohmann::json& tree : trees) bytes += tree.dump().size();
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
#endif

#ifdef VOREL_BENCH_RAPIDJSON
void WriteRapidJSON(benchmark::State& state, const PICLCorpus& corpus) {
    std::vector<std::unique_ptr<rapidjson::Document>> trees;
    size_t bytes = 0;
    for (const std::string& text : corpus.texts) {
        trees.push_back(std::make_unique<rapidjson::Document>());
        trees.back()->Parse(text.c_str(), text.size());
    }
    for (auto _ : state) {
        for (const auto& tree : trees) {
            rapidjson::StringBuffer out;
            rapidjson::Writer<rapidjson::StringBuffer> writer(out);
            tree->Accept(writer);
            bytes += out.GetSize();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
#endif

// Peak heap above what was in use before, while one frame of one-digit integers is parsed and
// its tree held, as a multiple of the frame's size. Counters rather than time are the result.
template <typename Parse>
void PeakMemory(benchmark::State& state, Parse parse) {
    const std::string& frame = DigitFrame();
    size_t peak = 0;
    for (auto _ : state) {
        allocation_counter::Start();
        const bool parsed = parse(frame);
        peak = allocation_counter::Stop();
        if (!parsed) state.SkipWithError("the frame did not parse");
    }
    state.counters["frame_bytes"] = static_cast<double>(frame.size());
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["peak_per_frame"] =
        static_cast<double>(peak) / static_cast<double>(frame.size());
}

void PeakMemoryOurs(benchmark::State& state) {
    PeakMemory(state, [](const std::string& text) {
        JSONValue value = ParseLocked(text);
        return value.kind == JSONKind::Array;
    });
    state.counters["value_bytes"] = sizeof(JSONValue);
}

#ifdef VOREL_BENCH_NLOHMANN
void PeakMemoryNlohmann(benchmark::State& state) {
    PeakMemory(state, [](const std::string& text) {
        nlohmann::json value = nlohmann::json::parse(text);
        return value.is_array();
    });
}
#endif

// One benchmark per corpus and parser, named Parse/<corpus>/<parser>, the same for Write (ours
// is the protocol's writer, object the object writer), then the peak memory of each parser.
int Register() {
    for (const PICLCorpus& corpus : Corpora()) {
        benchmark::RegisterBenchmark(("Parse/" + corpus.name + "/ours").c_str(), ParseOurs, corpus);
#ifdef VOREL_BENCH_NLOHMANN
        benchmark::RegisterBenchmark(("Parse/" + corpus.name + "/nlohmann").c_str(), ParseNlohmann,
                                     corpus);
#endif
#ifdef VOREL_BENCH_RAPIDJSON
        benchmark::RegisterBenchmark(("Parse/" + corpus.name + "/rapidjson").c_str(),
                                     ParseRapidJSON, corpus);
#endif
    }
    for (const PICLCorpus& corpus : Corpora()) {
        benchmark::RegisterBenchmark(("Write/" + corpus.name + "/ours").c_str(), WriteOurs, corpus);
        benchmark::RegisterBenchmark(("Write/" + corpus.name + "/object").c_str(),
                                     WriteObjectWriter, corpus);
#ifdef VOREL_BENCH_NLOHMANN
        benchmark::RegisterBenchmark(("Write/" + corpus.name + "/nlohmann").c_str(), WriteNlohmann,
                                     corpus);
#endif
#ifdef VOREL_BENCH_RAPIDJSON
        benchmark::RegisterBenchmark(("Write/" + corpus.name + "/rapidjson").c_str(),
                                     WriteRapidJSON, corpus);
#endif
    }
    // Last, so that the large blocks they leave to the allocator do not shape the timed runs.
    benchmark::RegisterBenchmark("PeakMemory/ours", PeakMemoryOurs)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
#ifdef VOREL_BENCH_NLOHMANN
    benchmark::RegisterBenchmark("PeakMemory/nlohmann", PeakMemoryNlohmann)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
#endif
    return 0;
}
const int registered = Register();

}  // namespace
