/*
 * Maps each TransitionKind to its wire name and back through the one table kNames, so both
 * directions read the same pairs.
 */
#include "errors/transition_kind.h"

namespace {

constexpr struct {
    TransitionKind kind;
    const char* name;
} kNames[] = {
    {TransitionKind::Raised, "raised"},
    {TransitionKind::ParametersChanged, "parameters_changed"},
    {TransitionKind::Answered, "answered"},
    {TransitionKind::ReevaluationAsked, "reevaluation_asked"},
    {TransitionKind::Reevaluated, "reevaluated"},
    {TransitionKind::Cleared, "cleared"},
    {TransitionKind::ClearedWhileDown, "cleared_while_down"},
    {TransitionKind::AcknowledgementRestored, "acknowledgement_restored"},
    {TransitionKind::JournalReplaced, "journal_replaced"},
};

}  // namespace

// Lists the nine kinds in enum order; a new kind needs an entry here, an entry in kNames and a new
// array size in the header.
const TransitionKind kTransitionKinds[9] = {
    TransitionKind::Raised,           TransitionKind::ParametersChanged,
    TransitionKind::Answered,         TransitionKind::ReevaluationAsked,
    TransitionKind::Reevaluated,      TransitionKind::Cleared,
    TransitionKind::ClearedWhileDown, TransitionKind::AcknowledgementRestored,
    TransitionKind::JournalReplaced,
};

const char* TransitionKindName(TransitionKind kind) {
    for (const auto& entry : kNames) {
        if (entry.kind == kind) return entry.name;
    }
    // Reached only for a value outside the nine in kNames; such a value is named "raised".
    return "raised";
}

bool TransitionKindOf(const std::string& name, TransitionKind* kind) {
    for (const auto& entry : kNames) {
        // The match is exact and case-sensitive: "Raised" gives false and leaves *kind untouched.
        if (name != entry.name) continue;
        *kind = entry.kind;
        return true;
    }
    return false;
}
