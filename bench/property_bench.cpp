#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "properties/bool_property.h"
#include "properties/property_table.h"
#include "properties/string_property.h"
#include "properties/uint32_property.h"
#include "sync/simple_event.h"

namespace {

// The road of one printer event: a value text arrives and every subscriber is told.
void BM_FromStringNotify(benchmark::State& state) {
    auto property = std::make_shared<BoolProperty>(false, "G", "N", "GG", "GN");
    int64_t calls = 0;
    for (int i = 0; i < state.range(0); ++i) property->Subscribe([&](auto) { ++calls; });
    bool value = false;
    for (auto _ : state) {
        value = !value;
        property->FromString(value ? "True" : "False");
    }
    benchmark::DoNotOptimize(calls);
}
BENCHMARK(BM_FromStringNotify)->Arg(0)->Arg(1)->Arg(11);

void BM_UnsignedParse(benchmark::State& state) {
    auto property = std::make_shared<UInt32Property>(uint32_t{0}, "G", "N", "GG", "GN");
    uint32_t i = 0;
    const std::string texts[2] = {"1049999", "1050000"};
    for (auto _ : state) property->FromString(texts[++i & 1]);
}
BENCHMARK(BM_UnsignedParse);

void BM_StateWrite(benchmark::State& state) {
    auto property = std::make_shared<StringProperty>("Inactive", "G", "N", "GG", "GN");
    bool active = false;
    for (auto _ : state) {
        active = !active;
        property->SetValue(active ? "Active" : "Inactive");
    }
}
BENCHMARK(BM_StateWrite);

void BM_TableFind(benchmark::State& state) {
    PropertyTable table;
    for (int i = 0; i < state.range(0); ++i) {
        table.Add(std::make_shared<BoolProperty>(false, "GUID-" + std::to_string(i), "N",
                                                 "2EBF9DEF-D51C-47FE-935E-5EDCC530B867", "Error"));
    }
    const std::string guid = "GUID-" + std::to_string(state.range(0) / 2);
    for (auto _ : state) {
        benchmark::DoNotOptimize(table.Find(guid, "2EBF9DEF-D51C-47FE-935E-5EDCC530B867"));
    }
}
BENCHMARK(BM_TableFind)->Arg(64)->Arg(1024);

void BM_EventSetWait(benchmark::State& state) {
    SimpleEvent event(true);
    for (auto _ : state) {
        event.Set();
        benchmark::DoNotOptimize(event.Wait(0));
    }
}
BENCHMARK(BM_EventSetWait);

}  // namespace
