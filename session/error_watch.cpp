#include "session/error_watch.h"

#include "errors/state_vocabulary.h"

namespace {

// The catalogue's text, or empty where the plugin leaves the host its own.
std::string CatalogueText(const std::string& text) {
    return text == kUseOriginalMarker ? std::string() : text;
}

}  // namespace

std::shared_ptr<ErrorWatch> ErrorWatch::Create(PropertyTable& table,
                                               const std::vector<std::string>& guids,
                                               const std::vector<ErrorInit>& catalogue,
                                               TimelinePrinter& timeline,
                                               std::vector<std::string>* missing) {
    std::shared_ptr<ErrorWatch> watch(new ErrorWatch(timeline));
    for (const std::string& guid : guids) {
        auto state =
            std::dynamic_pointer_cast<StringProperty>(table.Find(guid, kGroupPrinterErrorGuid));
        if (!state) {
            missing->push_back(guid);
            continue;
        }
        std::string body;
        std::string remedy;
        for (const ErrorInit& record : catalogue) {
            if (record.guid != guid) continue;
            body = CatalogueText(record.body);
            remedy = CatalogueText(record.remedy);
        }
        watch->errors_.push_back(
            Error{std::make_shared<const ErrorDescription>(
                      DescribeError(watch->errors_.size(), guid, state->GetName(), body, remedy)),
                  state});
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
    const auto now = std::chrono::system_clock::now();
    for (const Error& error : errors_) {
        shown_.push_back(error.state->GetValue());
        const StateValue state = ParseStateValue(shown_.back());
        if (!IsOutstanding(PhaseOf(state.word))) continue;
        ++raised;
        Tell(ErrorNews{error.description, shown_.back(), StateValue{kStateInactive, {}}, state,
                       now});
    }
    return raised;
}

void ErrorWatch::Follow(Listener follower) {
    std::lock_guard<std::mutex> hold(showLock_);
    follower_ = std::move(follower);
    if (!follower_) return;
    const auto now = std::chrono::system_clock::now();
    for (size_t index = 0; index < shown_.size(); ++index) {
        const StateValue state = ParseStateValue(shown_[index]);
        follower_(ErrorNews{errors_[index].description, shown_[index], state, state, now});
    }
}

std::vector<std::shared_ptr<const ErrorDescription>> ErrorWatch::Descriptions() const {
    std::vector<std::shared_ptr<const ErrorDescription>> descriptions;
    for (const Error& error : errors_) descriptions.push_back(error.description);
    return descriptions;
}

const ErrorWatch::Error* ErrorWatch::Find(const std::string& nameOrGuid) const {
    for (const Error& error : errors_) {
        if (error.description->name == nameOrGuid || error.description->guid == nameOrGuid) {
            return &error;
        }
    }
    return nullptr;
}

void ErrorWatch::Show(size_t index) {
    const Error& error = errors_[index];
    std::lock_guard<std::mutex> hold(showLock_);
    std::string value = error.state->GetValue();
    if (value == shown_[index]) return;
    ErrorNews news{error.description, value, ParseStateValue(shown_[index]), ParseStateValue(value),
                   std::chrono::system_clock::now()};
    shown_[index] = std::move(value);
    if (follower_) follower_(news);
    Tell(news);
}

void ErrorWatch::Tell(const ErrorNews& news) {
    timeline_.State(news);
    if (listener_) listener_(news);
}

bool ErrorWatch::Answer(const ErrorDescription& error, const std::string& word) const {
    if (error.index >= errors_.size() || errors_[error.index].description.get() != &error) {
        return false;
    }
    errors_[error.index].state->SetValue(word);
    return true;
}
