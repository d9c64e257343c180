#pragma once

#include <QString>
#include <QtPlugin>
#include <memory>

class QQmlApplicationEngine;
class PublishingPropertyManager;
class PICLServerAgent;

// The interface identifier under which the host looks for its plugins.
#define VQPluginInterface_iid "Vorel.ZERNPlugins.Interfaces.VQPluginInterface"

// What the host calls on every plugin it loads. The slot order is shared with the host: never
// reorder, insert or remove a virtual operation here.
class VQPluginInterface {
  public:
    virtual ~VQPluginInterface() {}
    // Hands the plugin the host's QML engine, in case it shows something of its own.
    virtual void Create(const QString& name, std::shared_ptr<QQmlApplicationEngine> engine) = 0;
    // Hands the plugin the host's table of published properties and its printer client.
    virtual void Init(std::shared_ptr<PublishingPropertyManager> manager,
                      std::shared_ptr<PICLServerAgent> agent) = 0;
    virtual void Close() = 0;
};

Q_DECLARE_INTERFACE(VQPluginInterface, VQPluginInterface_iid)
