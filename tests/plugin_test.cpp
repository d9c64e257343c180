#include <QJsonObject>
#include <QJsonValue>
#include <QLibrary>
#include <QStringList>
#include <algorithm>
#include <map>

#include "errors/error_reference.h"
#include "tests/plugin_fixture.h"

namespace plugin_test {
namespace {

using PluginTest = PluginFixture;

TEST_F(PluginTest, MetadataNamesThePluginItsClassAndAReleaseBuild) {
    QJsonObject metaData = loader_->metaData();
    QStringList keys = metaData.keys();
    std::sort(keys.begin(), keys.end());
    // "archreq" is Qt's own record of the build requirements.
    EXPECT_EQ(keys, QStringList({"IID", "MetaData", "archreq", "className", "debug", "version"}));
    EXPECT_EQ(metaData.value("IID").toString(),
              QString("Vorel.ZERNPlugins.VQPrinterErrorDetectorsPlugin"));
    EXPECT_EQ(metaData.value("className").toString(), QString("VQErrorDetectorsPlugin"));
    ASSERT_TRUE(metaData.value("MetaData").isObject());
    EXPECT_TRUE(metaData.value("MetaData").toObject().isEmpty());
    ASSERT_TRUE(metaData.value("debug").isBool());
    EXPECT_FALSE(metaData.value("debug").toBool());
    // The Qt version the plugin was built against, as major and minor.
    EXPECT_EQ(metaData.value("version").toInt(),
              (QT_VERSION_MAJOR << 16) | (QT_VERSION_MINOR << 8));
}

TEST_F(PluginTest, EveryInstanceCallGivesTheOneLiveObject) {
    using InstanceFunction = QObject* (*)();
    QLibrary library(QString::fromUtf8(VOREL_PLUGIN_FILE));
    auto rawInstance = reinterpret_cast<InstanceFunction>(library.resolve("qt_plugin_instance"));
    ASSERT_NE(rawInstance, nullptr) << library.errorString().toStdString();

    EXPECT_EQ(loader_->instance(), instance_.data());
    EXPECT_EQ(rawInstance(), instance_.data());
    EXPECT_EQ(rawInstance(), instance_.data());

    // Once it is gone, the next call makes a new one and keeps handing that out.
    delete instance_.data();
    QObject* renewed = rawInstance();
    ASSERT_NE(renewed, nullptr);
    EXPECT_EQ(rawInstance(), renewed);
    EXPECT_EQ(loader_->instance(), renewed);
    instance_ = renewed;
}

TEST_F(PluginTest, MetacastAnswersForTheClassAndBothInterfaceNames) {
    QObject* object = instance_.data();
    void* asInterface = static_cast<VQPluginInterface*>(lists);
    // The interface is the second base, so its part sits apart from the object's start.
    EXPECT_NE(asInterface, static_cast<void*>(object));
    EXPECT_EQ(object->qt_metacast("VQErrorDetectorsPlugin"), static_cast<void*>(object));
    EXPECT_EQ(object->qt_metacast("VQPluginInterface"), asInterface);
    EXPECT_EQ(object->qt_metacast("Vorel.ZERNPlugins.Interfaces.VQPluginInterface"), asInterface);
    EXPECT_EQ(static_cast<void*>(plugin), asInterface);
    EXPECT_EQ(object->qt_metacast("QObject"), static_cast<void*>(object));
    EXPECT_EQ(object->qt_metacast("Vorel.ZERNPlugins.VQPrinterErrorDetectorsPlugin"), nullptr);
    EXPECT_EQ(object->qt_metacast("SomethingElse"), nullptr);
    EXPECT_STREQ(object->metaObject()->className(), "VQErrorDetectorsPlugin");
    EXPECT_EQ(object->parent(), nullptr);
}

TEST_F(PluginTest, ListsAreEmptyBeforeInit) {
    EXPECT_TRUE(lists->GetPrinterErrorPropertyNameList().empty());
    EXPECT_TRUE(lists->GetPrinterSpecificErrorInfoList().empty());
    // Create and Close before Init do not build anything either.
    plugin->Create("errors", nullptr);
    plugin->Close();
    EXPECT_TRUE(lists->GetPrinterErrorPropertyNameList().empty());
    EXPECT_TRUE(lists->GetPrinterSpecificErrorInfoList().empty());
}

// Every published property of the manager with its value.
std::map<std::string, std::string> Snapshot(PublishingPropertyManager& manager) {
    std::map<std::string, std::string> values;
    for (const auto& property : manager.GetProperties()) {
        values[PropertyTable::PropertyKey(property->GetGroupGuid(), property->GetGuid())] =
            property->ToString();
    }
    return values;
}

TEST_F(PluginTest, CreateAndCloseChangeNothing) {
    plugin->Init(manager, agent);
    SetPrinter("Printhead Overtemp Error", "True");
    ASSERT_TRUE(WaitUntil([&] { return StateValue(kRoster[4].errorGuid) == "Active"; }));

    std::vector<std::string>* names = &lists->GetPrinterErrorPropertyNameList();
    std::vector<ErrorInit>* errors = &lists->GetPrinterSpecificErrorInfoList();
    const std::vector<std::string> namesBefore = *names;
    const size_t errorsBefore = errors->size();
    const auto published = Snapshot(*manager);
    const auto requests = agent->GetRequestCount();

    // The engine is only released: the caller's reference is the only one left afterwards.
    bool engineReleased = false;
    std::shared_ptr<QQmlApplicationEngine> engine(
        nullptr, [&](QQmlApplicationEngine*) { engineReleased = true; });
    plugin->Create("errors", engine);
    EXPECT_EQ(engine.use_count(), 1);
    plugin->Close();
    engine.reset();
    EXPECT_TRUE(engineReleased);

    EXPECT_EQ(&lists->GetPrinterErrorPropertyNameList(), names);
    EXPECT_EQ(&lists->GetPrinterSpecificErrorInfoList(), errors);
    EXPECT_EQ(*names, namesBefore);
    EXPECT_EQ(errors->size(), errorsBefore);
    EXPECT_EQ(Snapshot(*manager), published);
    EXPECT_EQ(agent->GetRequestCount(), requests);

    // The detectors are still live after Close.
    SetPrinter("Printhead Overtemp Error", "False");
    EXPECT_TRUE(WaitUntil([&] { return StateValue(kRoster[4].errorGuid) == "Inactive"; }));
}

TEST_F(PluginTest, SecondInitReplacesTheSuite) {
    plugin->Init(manager, agent);
    ASSERT_EQ(lists->GetPrinterErrorPropertyNameList().size(), 24u);

    // A host without the import flags: the new suite names 22 errors in a table of its own.
    auto second = MakeManager({kNetworkConfigFlag, kWirelessConfigFlag});
    plugin->Init(second, agent);
    const auto& names = lists->GetPrinterErrorPropertyNameList();
    EXPECT_EQ(names.size(), 22u);
    EXPECT_EQ(lists->GetPrinterSpecificErrorInfoList().size(), 7u);
    for (const auto& guid : names) EXPECT_NE(State(guid, second), nullptr) << guid;

    // The first suite's detectors are gone: its state properties stay but fall silent, while
    // those of the new suite follow the printer.
    SetPrinter("Cutter Error", "True");
    const std::string cutterError = kRoster[6].errorGuid;
    ASSERT_TRUE(WaitUntil([&] { return State(cutterError, second)->GetValue() == "Active"; }));
    EXPECT_EQ(State(cutterError, manager)->GetValue(), "Inactive");
}

TEST_F(PluginTest, SecondInitOnTheSameManagerKeepsTheHostsStatesLive) {
    plugin->Init(manager, agent);
    const std::string cutterError = kRoster[6].errorGuid;
    auto watched = State(cutterError, manager);
    plugin->Init(manager, agent);
    EXPECT_EQ(lists->GetPrinterErrorPropertyNameList().size(), 24u);
    EXPECT_EQ(State(cutterError, manager), watched) << "the host's property is taken over";
    SetPrinter("Cutter Error", "True");
    EXPECT_TRUE(WaitUntil([&] { return watched->GetValue() == "Active"; }));
}

TEST_F(PluginTest, DestroyingThePluginSilencesTheDetectorsAndKeepsTheirStates) {
    plugin->Init(manager, agent);
    const std::string cutterError = kRoster[6].errorGuid;
    ASSERT_EQ(StateValue(cutterError), "Inactive");

    // A subscriber of our own, after the detector's: once it has run, the detector's has too.
    auto cutter = Known(kPrinterComponent, "2EBF9DEF-D51C-47FE-935E-5EDCC530B867",
                        "79D1573E-0B53-4C5B-9DC2-C9105D9C7FF5");
    ASSERT_NE(cutter, nullptr);
    // Shared with the callback, which stays subscribed after this test.
    struct Seen {
        std::mutex lock;
        std::condition_variable changed;
        int notifications = 0;
    };
    auto seen = std::make_shared<Seen>();
    cutter->Subscribe([seen](std::shared_ptr<Property>) {
        std::lock_guard<std::mutex> guard(seen->lock);
        ++seen->notifications;
        seen->changed.notify_all();
    });

    delete instance_.data();
    SetPrinter("Cutter Error", "True");
    {
        std::unique_lock<std::mutex> guard(seen->lock);
        ASSERT_TRUE(seen->changed.wait_for(guard, std::chrono::milliseconds(3500),
                                           [&] { return seen->notifications > 0; }));
    }
    EXPECT_EQ(StateValue(cutterError), "Inactive");
    for (const auto& row : kRoster) EXPECT_NE(State(row.errorGuid, manager), nullptr);
}

// The table the host program lists and documents names what the plugin really publishes.
TEST_F(PluginTest, TheErrorReferenceNamesEveryPublishedErrorInOrder) {
    plugin->Init(manager, agent);
    const std::vector<std::string>& guids = lists->GetPrinterErrorPropertyNameList();
    ASSERT_EQ(guids.size(), kErrorReference.size());
    for (size_t i = 0; i < guids.size(); ++i) {
        EXPECT_EQ(guids[i], kErrorReference[i].guid) << i;
        const auto state = State(kErrorReference[i].guid, manager);
        ASSERT_NE(state, nullptr) << kErrorReference[i].guid;
        EXPECT_EQ(state->GetName(), kErrorReference[i].name);
    }
}

}  // namespace
}  // namespace plugin_test
