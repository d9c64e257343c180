#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.h"
#include "simulator/printer_model.h"

// The identity of one simulated property; fixed for the life of the state.
struct SimulatedProperty {
    std::string componentGuid;
    std::string componentName;
    std::string groupGuid;
    std::string groupName;
    std::string guid;
    std::string name;
    PropertyKind kind = PropertyKind::String;

    // "Component/Group/Property", as logs and commands name it.
    std::string Path() const { return componentName + "/" + groupName + "/" + name; }
};

// The live values of a model's properties, shared by the server and the commands. Properties
// are numbered in model order; their identities never change, so reading them takes no lock.
class PrinterState {
  public:
    // What a set made of a text: the value in its canonical form, and whether the property
    // changed (it may have held that value already).
    struct Applied {
        std::string value;
        bool changed = false;
    };
    // Called with the property's number and new value after every real change, while the
    // state's lock is held, so that listeners see changes in the order they happened. A
    // listener must not call back into the state.
    using ChangeListener = std::function<void(size_t index, const std::string& value)>;

    explicit PrinterState(const PrinterModel& model);
    PrinterState(const PrinterState&) = delete;
    PrinterState& operator=(const PrinterState&) = delete;

    size_t Count() const { return properties_.size(); }
    const SimulatedProperty& Identity(size_t index) const { return properties_[index]; }
    std::string Value(size_t index) const;

    bool HasComponent(const std::string& componentGuid) const;
    // Properties of a component in model order (none for an unknown component).
    std::vector<size_t> ComponentProperties(const std::string& componentGuid) const;
    // By component GUID, group GUID and property GUID, exactly as a client names them.
    bool Find(const std::string& componentGuid, const std::string& groupGuid,
              const std::string& propertyGuid, size_t* index) const;
    // By what a user types: a property name; "Group/Property" or "Component/Group/Property"
    // when the name alone is ambiguous; a property GUID; or "groupGUID:propertyGUID". A failure
    // says whether nothing or several properties matched.
    Result<size_t> Resolve(const std::string& spec) const;

    // Checks text against the property's kind and stores its canonical form; fails saying why
    // the text is no value of the kind.
    Result<Applied> Set(size_t index, const std::string& text);

    void SetChangeListener(ChangeListener listener);
    // Runs f with every current value (indexed like the properties) while no change can
    // happen. f must not call Set.
    void Inspect(const std::function<void(const std::vector<std::string>& values)>& f) const;

  private:
    std::vector<size_t> Matching(const std::string& spec) const;

    std::vector<SimulatedProperty> properties_;
    std::map<std::string, size_t> byKey_;  // component + " " + group GUID + ":" + property GUID
    mutable std::mutex lock_;
    std::vector<std::string> values_;  // guarded by lock_
    ChangeListener listener_;          // guarded by lock_
};
