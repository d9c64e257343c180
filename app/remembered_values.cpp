#include "app/remembered_values.h"

#include "app/timeline_printer.h"
#include "host/publishing_property_manager.h"

RememberedValues::RememberedValues(std::shared_ptr<PublishingPropertyManager> manager,
                                   std::string stateFile, TimelinePrinter& timeline)
    : manager_(std::move(manager)), stateFile_(std::move(stateFile)), timeline_(timeline) {}

RememberedValues::~RememberedValues() {
    Stop();
}

void RememberedValues::Load() {
    if (stateFile_.empty()) return;
    const PublishingPropertyManager::LoadResult result = manager_->LoadRememberedValues(stateFile_);
    if (!result.opened) {
        timeline_.Note("no remembered values yet (" + stateFile_ + " will be written)");
        return;
    }
    // The manager has reported each malformed line on stderr already.
    const size_t skipped = result.problems.size();
    timeline_.Note("remembered values: " + std::to_string(result.loaded) + " read from " +
                   stateFile_ +
                   (skipped ? " (" + std::to_string(skipped) + " malformed lines skipped)" : ""));
}

void RememberedValues::Start() {
    if (!thread_.joinable()) thread_ = std::thread(&RememberedValues::Run, this);
}

void RememberedValues::Stop() {
    stopping_.store(true);
    if (thread_.joinable()) {
        thread_.join();
        TakeAndSave();
    }
}

void RememberedValues::Run() {
    while (!stopping_.load()) {
        // The wait is short so that Stop never waits long for the thread.
        if (manager_->WaitForRecords(100)) TakeAndSave();
    }
}

void RememberedValues::TakeAndSave() {
    const size_t taken = manager_->ProcessRecords([this](const ChangeRecord& record) {
        const size_t bar = record.propertyText.find('|');
        const std::string name =
            bar == std::string::npos ? record.propertyText : record.propertyText.substr(bar + 1);
        const std::string value = record.changeLine.size() > record.propertyText.size()
                                      ? record.changeLine.substr(record.propertyText.size() + 1)
                                      : std::string();
        timeline_.Note("remembered " + name + " = " + value);
    });
    if (taken == 0 || stateFile_.empty()) return;
    if (!manager_->SaveRememberedValues(stateFile_)) {
        timeline_.Problem("vorel-host: cannot write the state file " + stateFile_);
    }
}
