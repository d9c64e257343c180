#include "session/remembered_values.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "host/publishing_property_manager.h"
#include "platform/file_folder.h"
#include "session/timeline_printer.h"

RememberedValues::RememberedValues(std::shared_ptr<PublishingPropertyManager> manager,
                                   std::string stateFile, std::string program,
                                   TimelinePrinter& timeline)
    : manager_(std::move(manager)),
      stateFile_(std::move(stateFile)),
      program_(std::move(program)),
      timeline_(timeline) {}

RememberedValues::~RememberedValues() {
    Stop();
}

Result<std::string> RememberedValues::Check(const std::string& stateFile) {
    std::string target = stateFile;
    struct stat link {};
    if (::lstat(stateFile.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        // Saving renames a new file over the path; over the link it would cut the link, so the
        // file it leads to is the one replaced. A link that leads nowhere is refused.
        char* resolved = ::realpath(stateFile.c_str(), nullptr);
        if (resolved == nullptr) {
            return Fail("the state file " + stateFile +
                        " is a symbolic link that cannot be followed (" + std::strerror(errno) +
                        "); nothing was started");
        }
        target = resolved;
        ::free(resolved);
    }
    // Every save writes a new file beside it: a folder that is missing or closed would lose
    // every value remembered in the run, found only at its end.
    std::string problem;
    if (!platform::FolderTakesNewFiles(target, &problem)) {
        return Fail("--state-file: " + problem + "; the state file " + stateFile +
                    " needs a folder it may write; nothing was started");
    }
    return target;
}

Status RememberedValues::Load() {
    if (stateFile_.empty()) return Done();
    Result<std::string> checked = Check(stateFile_);
    if (!checked) return checked.Forward();
    target_ = std::move(checked).Value();
    const Result<PublishingPropertyManager::LoadedValues> loaded =
        manager_->LoadRememberedValues(target_);
    if (!loaded) {
        std::string reason = loaded.Problem();
        if (target_ != stateFile_) reason = stateFile_ + " -> " + reason;
        return Fail("cannot use the state file " + reason + "; nothing was started");
    }
    const PublishingPropertyManager::LoadedValues& result = loaded.Value();
    if (result.missing) {
        timeline_.Note("no remembered values yet (" + stateFile_ + " will be written)");
        return Done();
    }
    loadedFile_ = true;
    // The manager has reported each malformed line on stderr already.
    const size_t skipped = result.problems.size();
    unreadable_ = skipped != 0;
    timeline_.Note("remembered values: " + std::to_string(result.loaded) + " read from " +
                   stateFile_ +
                   (skipped ? " (" + std::to_string(skipped) +
                                  (skipped == 1 ? " malformed line" : " malformed lines") +
                                  " skipped; the file is kept aside before it is first written)"
                            : ""));
    return Done();
}

void RememberedValues::Start() {
    if (!thread_.joinable()) thread_ = std::thread(&RememberedValues::Run, this);
}

void RememberedValues::Remember(const std::string& groupGuid, const std::string& propertyGuid,
                                const std::string& text) {
    if (text.empty()) {
        manager_->ForgetRememberedValue(groupGuid, propertyGuid);
    } else {
        manager_->RememberValue(groupGuid, propertyGuid, text);
    }
    unsaved_.store(true);
    manager_->WakeRecordsWaiter();
}

void RememberedValues::Stop() {
    stopping_.store(true);
    manager_->WakeRecordsWaiter();
    if (thread_.joinable()) {
        thread_.join();
        TakeAndSave();
    }
}

void RememberedValues::Run() {
    while (!stopping_.load()) {
        if (manager_->WaitForRecords() || unsaved_.load()) TakeAndSave();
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
    const bool unsaved = unsaved_.exchange(false);
    if ((taken == 0 && !unsaved) || stateFile_.empty()) return;
    Save();
}

void RememberedValues::Save() {
    // Lines it could not read, or values the plugin could not take, are not written back:
    // the file as it was is copied aside first.
    if (loadedFile_ && !keptAside_ && (unreadable_ || manager_->DroppedValues() != 0)) {
        const Result<std::string> aside = PublishingPropertyManager::KeepAside(target_);
        if (!aside) {
            SaveProblem(program_ + ": the state file " + stateFile_ +
                        " was not written: keeping what it held aside failed: " + aside.Problem());
            return;
        }
        keptAside_ = true;
        timeline_.Note("kept " + target_ + " as " + aside.Value() +
                       ": it held lines or values this host cannot use");
    }
    const Status saved = manager_->SaveRememberedValues(target_);
    if (saved) {
        lastProblem_.clear();
        return;
    }
    SaveProblem(program_ + ": cannot write the state file " + stateFile_ + ": " + saved.Problem());
}

void RememberedValues::SaveProblem(const std::string& text) {
    saveFailed_.store(true);
    // Every batch saves; the same failure each time is said once.
    if (text == lastProblem_) return;
    lastProblem_ = text;
    timeline_.Problem(text);
}
