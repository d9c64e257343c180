/*
 * Holds the live values of a model's properties, flattened into one numbered list in component,
 * group, property order. The constructor fills properties_, values_ and byKey_ in step, so one
 * number indexes both identity and value, and byKey_ maps a client's GUID triple to it. Identity
 * lookups read properties_ without the lock, while Value, Set, SetChangeListener and Inspect take
 * lock_. Set calls the listener under that lock, so changes are reported in order. Resolve turns
 * user-typed text into one number, or into a failure naming near names or the ambiguous paths.
 */
#include "simulator/printer_state.h"

#include <utility>

#include "base/nearest_names.h"

namespace {

// Component "C", group "G" and property "P" give the key "C G:P".
std::string Key(const std::string& component, const std::string& groupGuid,
                const std::string& propertyGuid) {
    return component + " " + groupGuid + ":" + propertyGuid;
}

}  // namespace

PrinterState::PrinterState(const PrinterModel& model) {
    for (const ModelComponent& component : model.components) {
        for (const ModelGroup& group : component.groups) {
            for (const ModelProperty& property : group.properties) {
                // Taken before push_back, size() is the position the new entry is about to get.
                byKey_[Key(component.guid, group.guid, property.guid)] = properties_.size();
                properties_.push_back(SimulatedProperty{component.guid, component.name, group.guid,
                                                        group.name, property.guid, property.name,
                                                        property.kind});
                values_.push_back(property.value);
            }
        }
    }
}

// index must be below Count(). The value is returned by copy, made under the lock.
std::string PrinterState::Value(size_t index) const {
    std::lock_guard<std::mutex> hold(lock_);
    return values_[index];
}

bool PrinterState::HasComponent(const std::string& componentGuid) const {
    for (const SimulatedProperty& property : properties_) {
        if (property.componentGuid == componentGuid) return true;
    }
    return false;
}

std::vector<size_t> PrinterState::ComponentProperties(const std::string& componentGuid) const {
    std::vector<size_t> found;
    for (size_t index = 0; index < properties_.size(); ++index) {
        if (properties_[index].componentGuid == componentGuid) found.push_back(index);
    }
    return found;
}

bool PrinterState::Find(const std::string& componentGuid, const std::string& groupGuid,
                        const std::string& propertyGuid, size_t* index) const {
    auto found = byKey_.find(Key(componentGuid, groupGuid, propertyGuid));
    if (found == byKey_.end()) return false;
    *index = found->second;
    return true;
}

// The slashes in spec choose what is compared. With no slash, it is the name, the property GUID,
// or (only if spec has a colon) "groupGUID:GUID". With one slash it is "Group/Property", and with
// two or more the full path. For example, "Error/Printhead Open Error" compares only group and
// property names.
std::vector<size_t> PrinterState::Matching(const std::string& spec) const {
    std::vector<size_t> found;
    const size_t firstSlash = spec.find('/');
    const size_t lastSlash = spec.rfind('/');
    const size_t colon = spec.find(':');
    for (size_t index = 0; index < properties_.size(); ++index) {
        const SimulatedProperty& p = properties_[index];
        bool match;
        if (firstSlash == std::string::npos) {
            match = p.name == spec || p.guid == spec ||
                    (colon != std::string::npos && p.groupGuid + ":" + p.guid == spec);
        } else if (firstSlash == lastSlash) {
            match = p.groupName + "/" + p.name == spec;
        } else {
            match = p.Path() == spec;
        }
        if (match) found.push_back(index);
    }
    return found;
}

Result<size_t> PrinterState::Resolve(const std::string& spec) const {
    const std::vector<size_t> found = Matching(spec);
    if (found.size() == 1) return found.front();
    if (found.empty()) {
        std::vector<std::string> names;
        // Suggestions come from property names only, not from paths or GUIDs.
        for (const SimulatedProperty& p : properties_) names.push_back(p.name);
        return Fail("no property \"" + spec + "\"" + SuggestionText(NearestNames(spec, names)));
    }
    std::string problem = "\"" + spec + "\" is ambiguous: it names";
    for (size_t at = 0; at < found.size(); ++at) {
        problem += (at == 0 ? " " : ", ") + properties_[found[at]].Path();
    }
    // The message lists the full path of every match, in model order.
    return Fail(problem + "; write Group/Property or Component/Group/Property");
}

Result<PrinterState::Applied> PrinterState::Set(size_t index, const std::string& text) {
    // The text is checked before the lock is taken; text that is not a value of the kind fails and
    // changes nothing.
    Result<std::string> normalized = NormalizeValue(properties_[index].kind, text);
    if (!normalized) return normalized.Forward();
    Applied applied{std::move(normalized).Value(), false};
    std::lock_guard<std::mutex> hold(lock_);
    // Comparing canonical forms means an equal value written differently counts as unchanged, and
    // the listener is not called.
    if (values_[index] == applied.value) return applied;
    values_[index] = applied.value;
    applied.changed = true;
    if (listener_) listener_(index, applied.value);
    return applied;
}

void PrinterState::SetChangeListener(ChangeListener listener) {
    std::lock_guard<std::mutex> hold(lock_);
    listener_ = std::move(listener);
}

void PrinterState::Inspect(
    const std::function<void(const std::vector<std::string>& values)>& f) const {
    std::lock_guard<std::mutex> hold(lock_);
    // f runs while lock_ is held, and std::mutex is not recursive, so f must not call Value
    // either.
    f(values_);
}
