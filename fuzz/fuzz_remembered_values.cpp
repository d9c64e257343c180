// Any file as remembered values. Whatever was taken from it must survive a save and a reload:
// the saved file reads back without a problem, and saving what was read back writes the same
// bytes again. Files live in a private directory, on tmpfs when there is one (saves sync).
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>

#include "fuzz/scratch_directory.h"
#include "host/publishing_property_manager.h"

namespace {

std::string directory;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    directory = MakeScratchDirectory({"input", "first", "second"});
    // Every malformed line is reported on stderr; a fuzzer would drown in them.
    std::cerr.setstate(std::ios::badbit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input = directory + "/input";
    const std::string first = directory + "/first";
    const std::string second = directory + "/second";
    {
        std::ofstream out(input, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }

    auto loaded = std::make_shared<PublishingPropertyManager>();
    const auto result = loaded->LoadRememberedValues(input);
    if (!result || result->missing) __builtin_trap();
    if (!loaded->SaveRememberedValues(first)) __builtin_trap();

    auto reloaded = std::make_shared<PublishingPropertyManager>();
    const auto again = reloaded->LoadRememberedValues(first);
    if (!again || again->missing || !again->problems.empty()) __builtin_trap();
    if (!reloaded->SaveRememberedValues(second)) __builtin_trap();
    if (ReadFile(first) != ReadFile(second)) __builtin_trap();
    return 0;
}
