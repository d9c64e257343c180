/*
 * Shared setup for the plugin tests: GUID constants for the printer components, groups and host
 * flags, the roster of 24 detectors in creation order, a polling helper, and PluginFixture. SetUp
 * builds the host in dependency order: it loads the printer model, starts the simulator on a Unix
 * socket in a fresh temporary directory, connects an agent and subscribes it to both components,
 * builds a manager with four false flags, and only then loads the plugin object. TearDown undoes
 * this in reverse, and its guards let it run after a SetUp that stopped at a failed assertion.
 */
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QLibrary>
#include <QObject>
#include <QPluginLoader>
#include <QPointer>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/publishing_property_manager.h"
#include "host/vq_plugin_interface.h"
#include "picl/picl_server_agent.h"
#include "plugin/vq_error_detectors_plugin.h"
#include "properties/bool_property.h"
#include "properties/string_property.h"
#include "simulator/line_output.h"
#include "simulator/printer_model.h"
#include "simulator/printer_state.h"
#include "simulator/simulator_server.h"
#include "tests/result_assertions.h"

namespace plugin_test {

// The component GUIDs are the ones the agent subscribes to in SetUp; the group GUIDs are the
// groups that Flag and State search in a manager.
const std::string kPrinterComponent = "B80EB2EA-4F49-423A-875C-8ACB1ACB9734";
const std::string kSystemComponent = "15C182D3-7F25-40AE-AF4E-36DAAD1DA4A4";
const std::string kPrinterErrorGroup = "8731C104-D28B-4819-8D2E-548758FE7B75";
const std::string kAppMessagingGroup = "DDBEF7F4-B738-4AAB-8B04-91C603752F24";
const std::string kAppMessagingName = "App messaging";
const std::string kMarker = "UseOriginal-B9664E2A-87A1-4E15-BC54-79852BD6255B";

// The flags other host components publish for the detectors of rows 8, 9, 19 and 20.
const std::string kNetworkConfigFlag = "B0F6D128-F9CD-4785-ABCC-E694805C5529";
const std::string kWirelessConfigFlag = "8942A664-67B9-4D59-8990-EA8968F7848F";
const std::string kImportFontsFlag = "CC0143BF-6F9E-4621-BCAB-2749A7C51DCF";
const std::string kImportGraphicsFlag = "B0296346-C55E-4815-A036-4BCFB50EFA9B";

// Tests pick detectors by position, such as kRoster[4] and kRoster[6], so the order of the rows
// below matters.
struct RosterRow {
    const char* errorGuid;
    const char* errorName;
};

// The detectors of this printer model in creation order.
const std::vector<RosterRow> kRoster = {
    {"BE400C66-E0E3-4406-B56E-165A401C2BD9", "Printhead Maintenance reminder"},
    {"DEC2E92E-F5E7-4E61-A0BF-560E490AE22F", "Cutter Maintenance reminder"},
    {"EA500E4D-7E87-417D-B64F-B9941EC65986", "Wiper Maintenance reminder"},
    {"AE2BEFA1-08A8-4E38-8073-DDCCB6F0A6A7", "Full disk user error"},
    {"87B28400-0A44-4DF6-8228-77F1019F2061", "Sensor Thermistor over temperature"},
    {"FA48CF5E-F3D0-45C4-B952-05F5EC12283F", "Sensor Thermistor under temperature"},
    {"9FB14D87-6D7E-482C-A5C6-2C82EB087F28", "Sensor cutter cannot find home"},
    {"7B23E78A-53A8-402D-A2FC-44FA7DDFEE37", "Network Config Error"},
    {"A8091F42-2901-4D7F-A388-C57789844197", "WirelessNetworkConfigUserError"},
    {"EE95874F-B16C-4AF3-829B-0AB9B5C838C4", "Switch door open while printing"},
    {"D8004577-2FCF-4BDA-95D3-7388A87B3E95", "Sensor media out"},
    {"23677645-C253-4505-BBF6-ECA16C1688B7", "Sensor leading edge initialization failed"},
    {"A4217B36-0308-40C9-996A-285EC0E4459B", "Sensor leading edge jam"},
    {"0B32DFC5-EA6F-49F2-AEFA-D0498AB37BEB", "Memory media remaining at zero"},
    {"418ECBFB-4DA0-490D-9520-D89F84108B47", "Memory media and ribbon mismatch"},
    {"EEA84D76-8199-41C0-930F-231753C87BB2", "Memory ribbon remaining at zero"},
    {"36CA9416-47B5-4485-8EA7-A88B6CF41C84", "Switch wiper needs to be engaged"},
    {"4A3E707F-2ABE-43CE-949D-B0F440919C69", "Switch wiper needs to be disengaged"},
    {"F64CAD18-53C3-4659-95AC-A0AAFC0C117D", "Error while importing fonts"},
    {"EEAF2BDB-413D-4D3F-9070-EF6EEC286503", "Error while importing graphics"},
    {"6A60EE4C-4DA4-476D-BDE9-1D337736B4F0", "Print Job Error"},
    {"EB4EE738-0CA4-411E-9FFC-A4D6BB9945A6", "Sensor ribbon out"},
    {"015C34D2-EE1F-460E-8769-DFED83794B47", "Script User Error"},
    {"50555B97-E4F9-481E-BB22-2C92DE71EF3D", "Media and ribbon color are the same"},
};

// Copies the 24 error GUIDs in roster order.
inline std::vector<std::string> RosterGuids() {
    std::vector<std::string> guids;
    for (const auto& row : kRoster) guids.push_back(row.errorGuid);
    return guids;
}

// Polls until check holds or about 3.5 s have passed; the last result of check.
template <class Check>
bool WaitUntil(Check check) {
    // Polls every 5 ms. Once the deadline passes, check is called one last time, so a condition
    // that became true during the final sleep still counts as met.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(3500);
    while (!check()) {
        if (std::chrono::steady_clock::now() > deadline) return check();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Plays the host around the plugin: the simulated printer with the shipped model behind a real
// socket, a client that has subscribed to both printer components, and a manager holding the
// flags that other host components publish. The plugin is loaded as the host loads it.
class PluginFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // VOREL_PRINTER_MODEL is a macro naming the model file. A failed ASSERT here returns from
        // SetUp only, which is why TearDown checks each member before using it.
        Result<PrinterModel> model = LoadPrinterModel(VOREL_PRINTER_MODEL);
        ASSERT_TRUE(Succeeded(model));
        model_ = std::move(model).Value();
        state_ = std::make_unique<PrinterState>(model_);
        output_ = std::make_unique<LineOutput>(serverOut_, serverErr_);
        server_ = std::make_unique<SimulatorServer>(*state_, *output_);
        // mkdtemp fills in the XXXXXX in place, so dir then holds the created path. The socket is
        // placed inside it so each test gets its own path.
        char dir[] = "/tmp/vorel-plugin-test-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        socketDir_ = dir;
        ASSERT_TRUE(Succeeded(server_->ListenUnix(socketDir_ + "/printer.sock")));
        ASSERT_TRUE(Succeeded(server_->Start()));

        // The agent is held in a shared_ptr because Init takes it that way.
        agent = std::make_shared<PICLServerAgent>();
        ASSERT_TRUE(agent->ConnectUnix(socketDir_ + "/printer.sock"));
        // As the host does at start, so that every printer property is known before Init.
        ASSERT_TRUE(agent->SubscribeAllCurrentAndNewProperties(kPrinterComponent, 3000));
        ASSERT_TRUE(agent->SubscribeAllCurrentAndNewProperties(kSystemComponent, 3000));

        // All four flags are present here; a test can build a manager without some of them to get
        // a smaller suite.
        manager = MakeManager(
            {kNetworkConfigFlag, kWirelessConfigFlag, kImportFontsFlag, kImportGraphicsFlag});

        // The plugin is loaded from the file named by VOREL_PLUGIN_FILE; instance() creates the
        // plugin object, or returns the one that is still alive.
        loader_ = std::make_unique<QPluginLoader>(QString::fromUtf8(VOREL_PLUGIN_FILE));
        instance_ = loader_->instance();
        ASSERT_NE(instance_, nullptr) << loader_->errorString().toStdString();
        plugin = qobject_cast<VQPluginInterface*>(instance_);
        ASSERT_NE(plugin, nullptr);
        // qt_metacast with the class name returns the object's start, so the static_cast from
        // void* yields the concrete class. That class offers the list queries that the interface
        // pointer does not.
        lists =
            static_cast<VQErrorDetectorsPlugin*>(instance_->qt_metacast("VQErrorDetectorsPlugin"));
        ASSERT_NE(lists, nullptr);
    }

    void TearDown() override {
        // The plugin object is process-wide: each test starts from a fresh one.
        delete instance_.data();
        // Each guard skips a step whose member SetUp never created. instance_ is a QPointer, so
        // the delete above does nothing if a test already destroyed the object.
        if (agent) agent->Disconnect();
        if (server_) server_->Stop();
        if (!socketDir_.empty()) rmdir(socketDir_.c_str());
    }

    // A manager holding the given "App messaging" flags, each false.
    static std::shared_ptr<PublishingPropertyManager> MakeManager(
        const std::vector<std::string>& flags) {
        // Each flag is a BoolProperty that starts false, named "flag " followed by its GUID, in
        // the App messaging group, so Flag can find it by GUID.
        auto made = std::make_shared<PublishingPropertyManager>();
        for (const auto& guid : flags) {
            made->Add(std::make_shared<BoolProperty>(false, guid, "flag " + guid,
                                                     kAppMessagingGroup, kAppMessagingName));
        }
        return made;
    }

    std::shared_ptr<BoolProperty> Flag(const std::string& guid) {
        // Returns null when the GUID is not in the App messaging group or the property is not a
        // BoolProperty.
        return std::dynamic_pointer_cast<BoolProperty>(manager->Find(guid, kAppMessagingGroup));
    }

    std::shared_ptr<StringProperty> State(const std::string& errorGuid,
                                          const std::shared_ptr<PublishingPropertyManager>& in) {
        // Takes the manager to search, so a test can compare the host manager's state properties
        // with those of a second manager.
        return std::dynamic_pointer_cast<StringProperty>(in->Find(errorGuid, kPrinterErrorGroup));
    }

    std::string StateValue(const std::string& errorGuid) {
        auto state = State(errorGuid, manager);
        // Returns a placeholder text instead of null, so a failed comparison reports the missing
        // property rather than crashing.
        return state ? state->GetValue() : "<no state property>";
    }

    // Changes a property of the simulated printer, named as the simulator's commands name it.
    void SetPrinter(const std::string& name, const std::string& value) {
        // Resolve maps the simulator's property name to an index. These ASSERTs return only from
        // this helper, so the calling test keeps running after a failure.
        const Result<size_t> index = state_->Resolve(name);
        ASSERT_TRUE(Succeeded(index));
        ASSERT_TRUE(Succeeded(state_->Set(index.Value(), value)));
    }

    // The client's copy of a printer property.
    std::shared_ptr<Property> Known(const std::string& component, const std::string& groupGuid,
                                    const std::string& guid) {
        // Returns null when the agent has no table for the component or the table lacks the
        // property.
        PropertyTable* table = agent->GetComponentTable(component);
        return table ? table->Find(guid, groupGuid) : nullptr;
    }

    std::shared_ptr<PICLServerAgent> agent;
    std::shared_ptr<PublishingPropertyManager> manager;
    VQPluginInterface* plugin = nullptr;
    // The same object, for the list queries the plugin adds.
    VQErrorDetectorsPlugin* lists = nullptr;

    std::unique_ptr<QPluginLoader> loader_;
    // A QPointer becomes null when the plugin object is deleted elsewhere; tests that delete it
    // assign the renewed object back here.
    QPointer<QObject> instance_;

  private:
    PrinterModel model_;
    std::unique_ptr<PrinterState> state_;
    std::ostringstream serverOut_;
    std::ostringstream serverErr_;
    std::unique_ptr<LineOutput> output_;
    std::unique_ptr<SimulatorServer> server_;
    std::string socketDir_;
};

}  // namespace plugin_test
