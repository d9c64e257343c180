#include <benchmark/benchmark.h>

#include <mutex>
#include <sstream>
#include <string>

#include "json/json_parser.h"
#include "json/json_value.h"
#include "json/json_writer.h"

namespace {

// An answer to a subscribe request for 30 printer properties.
std::string AnswerText() {
    std::ostringstream text;
    text << "{\"Type\": \"PropertyGetResponse\", \"Id\": 4711, \"Properties\": [";
    for (int i = 0; i < 30; ++i) {
        if (i) text << ",";
        text << "{\"ComponentGuid\": \"B80EB2EA-4F49-423A-875C-8ACB1ACB9734\", "
             << "\"GroupGuid\": \"6883533A-B81A-40AD-8F1A-722A99A3AB41\", "
             << "\"PropertyGuid\": \"0000" << 1000 + i << "-D28B-4819-8D2E-548758FE7B75\", "
             << "\"Name\": \"Property " << i << "\", \"Value\": \"" << i * 37 << "\", "
             << "\"Valid\": true}";
    }
    text << "]}";
    return text.str();
}

void BM_ParseAnswer(benchmark::State& state) {
    const std::string text = AnswerText();
    for (auto _ : state) {
        std::lock_guard<VorelMutex> hold(JSONLock);
        benchmark::DoNotOptimize(ParseJSONText(text.c_str()));
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ParseAnswer);

void BM_WriteAnswer(benchmark::State& state) {
    JSONValue tree;
    {
        std::lock_guard<VorelMutex> hold(JSONLock);
        tree = ParseJSONText(AnswerText().c_str());
    }
    for (auto _ : state) {
        std::ostringstream out;
        WriteJSON(out, tree);
        benchmark::DoNotOptimize(out.str());
    }
}
BENCHMARK(BM_WriteAnswer);

}  // namespace
