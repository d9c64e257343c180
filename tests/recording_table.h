#pragma once

#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "properties/property.h"
#include "properties/property_table.h"

// A table that remembers every property added to it, in order: for a detector the error state
// first, then one fallback for each input bound with a default that the printer lacked, in the
// order the inputs were created (which is the order the printer is asked in).
class RecordingTable : public PropertyTable {
  public:
    struct Added {
        std::string guid;
        std::string name;
        std::string groupGuid;
        std::string value;

        bool operator==(const Added& other) const {
            return guid == other.guid && name == other.name && groupGuid == other.groupGuid &&
                   value == other.value;
        }
    };

    bool Add(std::shared_ptr<Property> property) override {
        {
            std::lock_guard<std::mutex> guard(lock_);
            added_.push_back({property->GetGuid(), property->GetName(), property->GetGroupGuid(),
                              property->ToString()});
        }
        return PropertyTable::Add(std::move(property));
    }

    std::vector<Added> AddedSoFar() {
        std::lock_guard<std::mutex> guard(lock_);
        return added_;
    }

  private:
    std::mutex lock_;
    std::vector<Added> added_;
};

inline std::ostream& operator<<(std::ostream& out, const RecordingTable::Added& added) {
    return out << "{" << added.guid << ", \"" << added.name << "\", " << added.groupGuid << ", "
               << added.value << "}";
}
