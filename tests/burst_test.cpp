// A burst of printer changes from a real simulator process at full speed: afterwards every error
// shows the state the last values imply, whether the simulator kept the client all along or
// dropped it for reading too slowly (then the reconnect must catch up).
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QPluginLoader>
#include <QPointer>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "host/publishing_property_manager.h"
#include "host/vq_plugin_interface.h"
#include "picl/picl_server_agent.h"
#include "properties/bool_property.h"
#include "properties/string_property.h"

namespace {

using namespace std::chrono_literals;

const char kPrinterComponent[] = "B80EB2EA-4F49-423A-875C-8ACB1ACB9734";
const char kSystemComponent[] = "15C182D3-7F25-40AE-AF4E-36DAAD1DA4A4";
const char kPrinterErrorGroup[] = "8731C104-D28B-4819-8D2E-548758FE7B75";
const char kAppMessagingGroup[] = "DDBEF7F4-B738-4AAB-8B04-91C603752F24";
const char* const kFlags[] = {
    "B0F6D128-F9CD-4785-ABCC-E694805C5529", "8942A664-67B9-4D59-8990-EA8968F7848F",
    "CC0143BF-6F9E-4621-BCAB-2749A7C51DCF", "B0296346-C55E-4815-A036-4BCFB50EFA9B"};

// A flooded input: its last value, the other value it flips with, and the error it decides
// with the state that last value implies.
struct Flooded {
    const char* input;
    const char* last;
    const char* other;
    const char* errorGuid;
    const char* state;
};

const Flooded kFlooded[] = {
    {"Cutter Error", "True", "False", "9FB14D87-6D7E-482C-A5C6-2C82EB087F28", "Active"},
    {"Printhead Overtemp Error", "False", "True", "87B28400-0A44-4DF6-8228-77F1019F2061",
     "Inactive"},
    {"Printhead Undertemp Error", "True", "False", "FA48CF5E-F3D0-45C4-B952-05F5EC12283F",
     "Active"},
    {"Substrate Out Error", "True", "False", "D8004577-2FCF-4BDA-95D3-7388A87B3E95", "Active"},
    {"Ribbon Stall Error", "False", "True", "EB4EE738-0CA4-411E-9FFC-A4D6BB9945A6", "Inactive"},
    {"Substrate Remaining", "0", "17", "0B32DFC5-EA6F-49F2-AEFA-D0498AB37BEB", "Active"},
    {"Ribbon Remaining (mils)", "5", "0", "EEA84D76-8199-41C0-930F-231753C87BB2", "Inactive"},
};

const char* const kErrors[] = {
    "BE400C66-E0E3-4406-B56E-165A401C2BD9", "DEC2E92E-F5E7-4E61-A0BF-560E490AE22F",
    "EA500E4D-7E87-417D-B64F-B9941EC65986", "AE2BEFA1-08A8-4E38-8073-DDCCB6F0A6A7",
    "87B28400-0A44-4DF6-8228-77F1019F2061", "FA48CF5E-F3D0-45C4-B952-05F5EC12283F",
    "9FB14D87-6D7E-482C-A5C6-2C82EB087F28", "7B23E78A-53A8-402D-A2FC-44FA7DDFEE37",
    "A8091F42-2901-4D7F-A388-C57789844197", "EE95874F-B16C-4AF3-829B-0AB9B5C838C4",
    "D8004577-2FCF-4BDA-95D3-7388A87B3E95", "23677645-C253-4505-BBF6-ECA16C1688B7",
    "A4217B36-0308-40C9-996A-285EC0E4459B", "0B32DFC5-EA6F-49F2-AEFA-D0498AB37BEB",
    "418ECBFB-4DA0-490D-9520-D89F84108B47", "EEA84D76-8199-41C0-930F-231753C87BB2",
    "36CA9416-47B5-4485-8EA7-A88B6CF41C84", "4A3E707F-2ABE-43CE-949D-B0F440919C69",
    "F64CAD18-53C3-4659-95AC-A0AAFC0C117D", "EEAF2BDB-413D-4D3F-9070-EF6EEC286503",
    "6A60EE4C-4DA4-476D-BDE9-1D337736B4F0", "EB4EE738-0CA4-411E-9FFC-A4D6BB9945A6",
    "015C34D2-EE1F-460E-8769-DFED83794B47", "50555B97-E4F9-481E-BB22-2C92DE71EF3D",
};

constexpr size_t kChanges = 100000;

TEST(BurstTest, EveryErrorShowsTheLastValuesAfterAFloodOfChanges) {
    char dir[] = "/tmp/vorel-burst-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string socket = std::string(dir) + "/printer.sock";
    TestProcess simulator({VOREL_SIMULATOR_BINARY, "--socket", socket}, true);
    ASSERT_TRUE(simulator.Started()) << simulator.Describe();
    ASSERT_TRUE(simulator.WaitForOutput("listening on", 20s)) << simulator.Describe();

    auto agent = std::make_shared<PICLServerAgent>();
    std::atomic<int> drops{0};
    std::atomic<bool> caughtUp{true};
    // As the host does: connect again, subscribe again, ask again for every known value.
    agent->SetDisconnectHandler([&] {
        ++drops;
        caughtUp = false;
        for (int attempt = 0; attempt < 200 && !agent->ConnectUnix(socket); ++attempt) {
            std::this_thread::sleep_for(10ms);
        }
        agent->SubscribeAllCurrentAndNewProperties(kPrinterComponent, 3000);
        agent->SubscribeAllCurrentAndNewProperties(kSystemComponent, 3000);
        agent->RefreshKnownProperties(3000);
        caughtUp = true;
    });
    ASSERT_TRUE(agent->ConnectUnix(socket));
    ASSERT_TRUE(agent->SubscribeAllCurrentAndNewProperties(kPrinterComponent, 3000));
    ASSERT_TRUE(agent->SubscribeAllCurrentAndNewProperties(kSystemComponent, 3000));
    auto manager = std::make_shared<PublishingPropertyManager>();
    for (const char* guid : kFlags) {
        manager->Add(std::make_shared<BoolProperty>(false, guid, std::string("flag ") + guid,
                                                    kAppMessagingGroup, "App messaging"));
    }
    QPluginLoader loader(QString::fromUtf8(VOREL_PLUGIN_FILE));
    QPointer<QObject> instance = loader.instance();
    ASSERT_NE(instance, nullptr) << loader.errorString().toStdString();
    auto* plugin = qobject_cast<VQPluginInterface*>(instance);
    ASSERT_NE(plugin, nullptr);
    plugin->Init(manager, agent);

    auto state = [&](const std::string& guid) {
        auto property =
            std::dynamic_pointer_cast<StringProperty>(manager->Find(guid, kPrinterErrorGroup));
        return property ? property->GetValue() : std::string("<no state property>");
    };
    // What the flood does not touch stays as it was.
    std::map<std::string, std::string> expected;
    for (const char* guid : kErrors) expected[guid] = state(guid);
    for (const Flooded& input : kFlooded) expected[input.errorGuid] = input.state;

    // Rounds over the inputs, each line a change; the last round writes the last values.
    const size_t count = sizeof kFlooded / sizeof kFlooded[0];
    const size_t rounds = (kChanges + count - 1) / count;
    std::string flood;
    for (size_t round = 0; round < rounds; ++round) {
        const bool last = (rounds - 1 - round) % 2 == 0;
        for (const Flooded& input : kFlooded) {
            flood += std::string("set ") + input.input + " = " + (last ? input.last : input.other) +
                     "\n";
        }
    }
    flood += "show Cutter Error\n";
    ASSERT_TRUE(simulator.WriteInput(flood));
    ASSERT_TRUE(simulator.WaitForOutput("Printer/Error/Cutter Error [Bool", 60s))
        << "the simulator did not take the flood: "
        << simulator.Output().substr(
               simulator.Output().size() > 2000 ? simulator.Output().size() - 2000 : 0)
        << simulator.Errors().substr(0, 2000);

    const auto deadline = std::chrono::steady_clock::now() + 30s;
    std::map<std::string, std::string> seen;
    for (;;) {
        seen.clear();
        for (const char* guid : kErrors) seen[guid] = state(guid);
        if ((seen == expected && caughtUp) || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(20ms);
    }
    RecordProperty("client_dropped", drops.load());
    std::printf("the simulator dropped the client %d time(s) during the burst\n", drops.load());
    for (const char* guid : kErrors) EXPECT_EQ(seen[guid], expected[guid]) << guid;

    agent->SetDisconnectHandler(nullptr);
    delete instance.data();
    agent->Disconnect();
    simulator.WriteInput("quit\n");
    EXPECT_TRUE(simulator.WaitExit(20s)) << simulator.Describe();
    ::unlink(socket.c_str());
    ::rmdir(dir);
}

}  // namespace
