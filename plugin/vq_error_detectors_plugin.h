#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "host/vq_plugin_interface.h"
#include "plugin/error_init.h"
#include "plugin/vq_printer_error_detector_interface.h"

// The plugin object the host loads: on Init it builds the detector suite of this printer model
// and from then on answers the host's list queries from it. It starts no thread of its own.
class VQErrorDetectorsPlugin : public QObject, public VQPluginInterface {
    Q_OBJECT
    // The plugin's metadata and entry points are in plugin_entry_points.cpp.
    Q_INTERFACES(VQPluginInterface)

  public:
    VQErrorDetectorsPlugin();
    ~VQErrorDetectorsPlugin() override;

    // Declared ahead of the interface's operations: the host expects these two right after
    // QObject's virtual operations. Both refer into the suite, so they are valid until the next
    // Init; before the first Init they refer to empty lists.
    virtual std::vector<std::string>& GetPrinterErrorPropertyNameList();
    virtual std::vector<ErrorInit>& GetPrinterSpecificErrorInfoList();

    void Create(const QString& name, std::shared_ptr<QQmlApplicationEngine> engine) override;
    // Replaces the suite with a new one built on these host objects.
    void Init(std::shared_ptr<PublishingPropertyManager> manager,
              std::shared_ptr<PICLServerAgent> agent) override;
    void Close() override;

  private:
    std::unique_ptr<VQPrinterErrorDetectorInterface> suite_;
};
