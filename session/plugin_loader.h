#pragma once

#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "plugin/error_init.h"

class QObject;
class QPluginLoader;
class VQPluginInterface;
class VQErrorDetectorsPlugin;

// The IID the host looks for in a plugin's metadata before it instantiates it.
extern const char kErrorDetectorsPluginIid[];

// Loads the error detectors plugin the way the host does: the metadata is read (without
// running any of the plugin's code) and its IID checked, and only then is the plugin object
// created and cast to the host's interface. The library stays loaded for the life of the
// process: properties in the host's table hold callbacks whose code lives in it.
class LoadedPlugin {
  public:
    LoadedPlugin();
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;
    // Destroys the plugin object (and with it the detectors), not the library.
    ~LoadedPlugin();

    // Reads the metadata; fails when the file is no plugin or has another IID.
    static Status CheckMetadata(const std::string& path);
    Status Load(const std::string& path);

    VQPluginInterface* Host() const { return host_; }
    // The plugin's own list queries.
    std::vector<std::string> ErrorPropertyGuids() const;
    std::vector<ErrorInit> SpecificErrorInfo() const;
    // Destroys the plugin object now.
    void Release();

  private:
    std::unique_ptr<QPluginLoader> loader_;
    QObject* object_ = nullptr;
    VQPluginInterface* host_ = nullptr;
    VQErrorDetectorsPlugin* lists_ = nullptr;
};
