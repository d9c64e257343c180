#pragma once

// A private folder for a fuzz target's files, on tmpfs where there is one (it saves the disk's
// syncs), made once at start and removed with the files named in it when the process exits.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

inline std::string& ScratchDirectory() {
    static std::string directory;
    return directory;
}

// files: the names the target writes in the folder. Aborts when no folder can be made.
inline const std::string& MakeScratchDirectory(std::vector<std::string> files) {
    static std::vector<std::string> names;
    names = std::move(files);
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : std::getenv("TMPDIR");
    std::string pattern = std::string(base ? base : "/tmp") + "/vorel-fuzz-XXXXXX";
    if (::mkdtemp(&pattern[0]) == nullptr) std::abort();
    ScratchDirectory() = pattern;
    std::atexit([] {
        for (const std::string& name : names) {
            std::remove((ScratchDirectory() + "/" + name).c_str());
        }
        ::rmdir(ScratchDirectory().c_str());
    });
    return ScratchDirectory();
}
