#include "session/plugin_loader.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QJsonValue>
#include <QPluginLoader>
#include <QString>

#include "host/vq_plugin_interface.h"
#include "plugin/vq_error_detectors_plugin.h"

const char kErrorDetectorsPluginIid[] = "Vorel.ZERNPlugins.VQPrinterErrorDetectorsPlugin";

namespace {

// The plugin's class as its own meta-object names it; asking by name keeps the plugin's
// symbols out of the host program, which only knows the class's layout.
const char kPluginClassName[] = "VQErrorDetectorsPlugin";

// Qt looks a relative file name up in its library paths, not in the working directory.
QString PluginFile(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).absoluteFilePath();
}

}  // namespace

LoadedPlugin::LoadedPlugin() = default;

LoadedPlugin::~LoadedPlugin() {
    Release();
}

Status LoadedPlugin::CheckMetadata(const std::string& path) {
    QPluginLoader loader(PluginFile(path));
    const QJsonObject metadata = loader.metaData();
    if (metadata.isEmpty()) {
        return Fail(path + ": not a loadable Qt plugin (" + loader.errorString().toStdString() +
                    ")");
    }
    const std::string iid = metadata.value("IID").toString().toStdString();
    if (iid != kErrorDetectorsPluginIid) {
        return Fail(path + ": plugin IID is \"" + iid + "\", expected \"" +
                    kErrorDetectorsPluginIid + "\"");
    }
    return Done();
}

Status LoadedPlugin::Load(const std::string& path) {
    if (Status checked = CheckMetadata(path); !checked) return checked;
    loader_ = std::make_unique<QPluginLoader>(PluginFile(path));
    object_ = loader_->instance();
    if (object_ == nullptr) {
        return Fail(path + ": cannot load the plugin (" + loader_->errorString().toStdString() +
                    ")");
    }
    host_ = qobject_cast<VQPluginInterface*>(object_);
    lists_ = static_cast<VQErrorDetectorsPlugin*>(object_->qt_metacast(kPluginClassName));
    if (host_ == nullptr || lists_ == nullptr) {
        host_ = nullptr;
        lists_ = nullptr;
        return Fail(path + ": the plugin object does not implement " VQPluginInterface_iid " and " +
                    std::string(kPluginClassName));
    }
    return Done();
}

std::vector<std::string> LoadedPlugin::ErrorPropertyGuids() const {
    if (lists_ == nullptr) return {};
    return lists_->GetPrinterErrorPropertyNameList();
}

std::vector<ErrorInit> LoadedPlugin::SpecificErrorInfo() const {
    if (lists_ == nullptr) return {};
    return lists_->GetPrinterSpecificErrorInfoList();
}

void LoadedPlugin::Release() {
    host_ = nullptr;
    lists_ = nullptr;
    delete object_;
    object_ = nullptr;
}
