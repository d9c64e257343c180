#include "fleet/reason_throttle.h"

bool ReasonThrottle::Admit(const std::string& reason, std::chrono::steady_clock::time_point now,
                           size_t* heldBack) {
    *heldBack = 0;
    auto seen = reasons_.find(reason);
    if (seen == reasons_.end()) {
        if (reasons_.size() >= kMostReasons) reasons_.clear();
        reasons_[reason] = Seen{now, 0};
        return true;
    }
    if (now - seen->second.logged < kInterval) {
        ++seen->second.held;
        return false;
    }
    *heldBack = seen->second.held;
    seen->second = Seen{now, 0};
    return true;
}
