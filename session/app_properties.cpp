/*
 * Publishes one BoolProperty for each entry of kAppFlags into the given table, all starting false
 * and all in the app messaging group. It returns the same shared pointers, so the caller can later
 * set the flags the detectors read.
 */
#include "session/app_properties.h"

#include "errors/state_vocabulary.h"

namespace {

struct AppFlag {
    const char* guid;
    const char* name;
};

const AppFlag kAppFlags[] = {
    {"B0F6D128-F9CD-4785-ABCC-E694805C5529", "Network configuration error"},
    {"8942A664-67B9-4D59-8990-EA8968F7848F", "Wireless network configuration error"},
    {"CC0143BF-6F9E-4621-BCAB-2749A7C51DCF", "Font import failed"},
    {"B0296346-C55E-4815-A036-4BCFB50EFA9B", "Graphics import failed"},
};

}  // namespace

std::vector<std::shared_ptr<BoolProperty>> PublishAppProperties(PropertyTable& table) {
    std::vector<std::shared_ptr<BoolProperty>> published;
    for (const AppFlag& flag : kAppFlags) {
        auto property = std::make_shared<BoolProperty>(
            false, flag.guid, flag.name, kGroupAppMessagingGuid, kGroupAppMessagingName);
        table.Add(property);
        // Moved only after table.Add has been given it, so Add never sees an empty pointer.
        published.push_back(std::move(property));
    }
    return published;
}
