#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "errors/answer_origin.h"
#include "errors/transition_kind.h"

struct AlarmTransition {
    int64_t occurrence = 0;  // 0 for a restored acknowledgement, which belongs to none
    TransitionKind kind = TransitionKind::Raised;
    std::string errorGuid;
    std::string errorName;
    std::chrono::system_clock::time_point time;
    std::vector<std::string> parameters;  // raised, parameters changed
    std::string word;                     // answered, reevaluated; the value restored
    AnswerOrigin origin;                  // answered, reevaluation asked
    // Cleared while down: when the host that saw the error raised last gave a sign of life.
    std::optional<std::chrono::system_clock::time_point> hostStopped;
};
