/*
 * Holds the plugin object the host drives. Init builds a VeltrixErrorDetectors suite on the host's
 * manager and agent and creates its detectors at once. The list queries forward to that suite, or
 * return empty static lists before the first Init.
 */
#include "plugin/vq_error_detectors_plugin.h"

#include <utility>

#include "host/publishing_property_manager.h"
#include "picl/picl_server_agent.h"
#include "plugin/veltrix_error_detectors.h"

VQErrorDetectorsPlugin::VQErrorDetectorsPlugin() : QObject(nullptr) {}

VQErrorDetectorsPlugin::~VQErrorDetectorsPlugin() {
    suite_.reset();
}

std::vector<std::string>& VQErrorDetectorsPlugin::GetPrinterErrorPropertyNameList() {
    // Handed out when no suite exists yet; nobody is meant to change it.
    static std::vector<std::string> noNames;
    if (!suite_) return noNames;
    return suite_->GetPrinterErrorPropertyNameList();
}

std::vector<ErrorInit>& VQErrorDetectorsPlugin::GetPrinterSpecificErrorInfoList() {
    static std::vector<ErrorInit> noErrors;
    if (!suite_) return noErrors;
    return suite_->GetPrinterSpecificErrorInfoList();
}

void VQErrorDetectorsPlugin::Create(const QString&, std::shared_ptr<QQmlApplicationEngine>) {}

void VQErrorDetectorsPlugin::Init(std::shared_ptr<PublishingPropertyManager> manager,
                                  std::shared_ptr<PICLServerAgent> agent) {
    // Converts the manager to its PropertyTable base; the suite keeps this table and its own copy
    // of the agent.
    std::shared_ptr<PropertyTable> table = manager;
    auto suite = std::make_unique<VeltrixErrorDetectors>(std::move(table), agent);
    // Assigning destroys any earlier suite and its detectors, which invalidates references handed
    // out by earlier list queries.
    suite_ = std::move(suite);
    suite_->CreateDetectors();
    // These resets drop only this function's copies; the suite's own references keep the host
    // objects alive.
    manager.reset();
    agent.reset();
}

void VQErrorDetectorsPlugin::Close() {}
