#include "base/install_layout.h"

#include <limits.h>
#include <unistd.h>

// Seen from the folder of the installed programs; set by the build from GNUInstallDirs.
#ifndef VOREL_BIN_TO_PLUGINDIR
#define VOREL_BIN_TO_PLUGINDIR "../lib/vorel/plugins"
#endif
#ifndef VOREL_BIN_TO_DATADIR
#define VOREL_BIN_TO_DATADIR "../share/vorel"
#endif

namespace {

constexpr char kPluginFile[] = "libvorel_error_detectors.so";

}  // namespace

std::string ProgramDirectory() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    const std::string text(path, static_cast<size_t>(length));
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : text.substr(0, slash);
}

std::vector<std::string> InstallPlaces(InstalledFile file) {
    const std::string directory = ProgramDirectory();
    switch (file) {
        case InstalledFile::Plugin:
            return {directory + "/../plugins/" + kPluginFile,
                    directory + "/" VOREL_BIN_TO_PLUGINDIR "/" + kPluginFile};
        case InstalledFile::Simulator:
            return {directory + "/../simulator/printer-simulator",
                    directory + "/printer-simulator"};
        case InstalledFile::PrinterModel:
            break;
    }
    return {directory + "/../simulator/models/printer.json",
            directory + "/" VOREL_BIN_TO_DATADIR "/models/printer.json"};
}

std::string FindInstalled(InstalledFile file) {
    const std::vector<std::string> places = InstallPlaces(file);
    for (const std::string& place : places) {
        if (::access(place.c_str(), F_OK) == 0) return place;
    }
    return places.front();
}
