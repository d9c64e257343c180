#include "session/error_watch.h"

const char ErrorWatch::kPrinterErrorGroupGuid[] = "8731C104-D28B-4819-8D2E-548758FE7B75";
const char ErrorWatch::kUseOriginalMarker[] = "UseOriginal-B9664E2A-87A1-4E15-BC54-79852BD6255B";

std::shared_ptr<ErrorWatch> ErrorWatch::Create(PropertyTable& table,
                                               const std::vector<std::string>& guids,
                                               const std::vector<ErrorInit>& catalogue,
                                               TimelinePrinter& timeline,
                                               std::vector<std::string>* missing) {
    std::shared_ptr<ErrorWatch> watch(new ErrorWatch(timeline));
    for (const std::string& guid : guids) {
        auto state =
            std::dynamic_pointer_cast<StringProperty>(table.Find(guid, kPrinterErrorGroupGuid));
        if (!state) {
            missing->push_back(guid);
            continue;
        }
        Error error;
        error.guid = guid;
        error.name = state->GetName();
        error.state = state;
        for (const ErrorInit& record : catalogue) {
            if (record.guid != guid) continue;
            if (record.body != kUseOriginalMarker) error.body = record.body;
            if (record.remedy != kUseOriginalMarker) error.remedy = record.remedy;
        }
        watch->errors_.push_back(std::move(error));
    }
    return watch;
}

size_t ErrorWatch::Start() {
    std::weak_ptr<ErrorWatch> weak = shared_from_this();
    std::lock_guard<std::mutex> hold(showLock_);
    // Subscribed under the lock: a change made meanwhile is shown after the first states.
    for (size_t index = 0; index < errors_.size(); ++index) {
        errors_[index].state->Subscribe([weak, index](std::shared_ptr<Property>) {
            if (std::shared_ptr<ErrorWatch> watch = weak.lock()) watch->Show(index);
        });
    }
    size_t raised = 0;
    shown_.clear();
    for (const Error& error : errors_) {
        shown_.push_back(error.state->GetValue());
        if (shown_.back() == "Inactive") continue;
        ++raised;
        Tell(TimelinePrinter::StateChange{error.name, error.guid, shown_.back(), error.body,
                                          error.remedy});
    }
    return raised;
}

void ErrorWatch::Follow(Follower follower) {
    std::lock_guard<std::mutex> hold(showLock_);
    follower_ = std::move(follower);
    if (!follower_) return;
    for (size_t index = 0; index < shown_.size(); ++index) follower_(index, shown_[index]);
}

const ErrorWatch::Error* ErrorWatch::Find(const std::string& nameOrGuid) const {
    for (const Error& error : errors_) {
        if (error.name == nameOrGuid || error.guid == nameOrGuid) return &error;
    }
    return nullptr;
}

void ErrorWatch::Show(size_t index) {
    const Error& error = errors_[index];
    std::lock_guard<std::mutex> hold(showLock_);
    TimelinePrinter::StateChange change;
    change.value = error.state->GetValue();
    if (change.value == shown_[index]) return;
    shown_[index] = change.value;
    if (follower_) follower_(index, change.value);
    change.name = error.name;
    change.guid = error.guid;
    change.body = error.body;
    change.remedy = error.remedy;
    Tell(change);
}

void ErrorWatch::Tell(const TimelinePrinter::StateChange& change) {
    timeline_.State(change);
    if (listener_) listener_(change);
}

bool ErrorWatch::Answer(const std::string& nameOrGuid, const std::string& word) const {
    const Error* error = Find(nameOrGuid);
    if (error == nullptr) return false;
    error->state->SetValue(word);
    return true;
}
