#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "errors/error_description.h"
#include "errors/error_reference.h"
#include "errors/raised_errors.h"
#include "errors/state_value.h"

// Snapshots of a session made by hand: errors of the reference, each at its place in the
// snapshot, with a state value and when its occurrence began.
struct StandingSpec {
    const char* guid;
    const char* value;  // "Active|7|7"; "Inactive" stands for an error that does not stand
    int raisedSecond;   // seconds after the test's epoch
};

inline std::chrono::system_clock::time_point TestMoment(int seconds) {
    // 2026-01-02T03:04:05.678Z
    return std::chrono::system_clock::time_point(std::chrono::milliseconds(1767323045678LL)) +
           std::chrono::seconds(seconds);
}

inline RaisedErrors SnapshotOf(const std::vector<StandingSpec>& specs) {
    std::vector<ErrorStanding> standings;
    for (size_t index = 0; index < specs.size(); ++index) {
        const ErrorReference* reference = FindErrorReference(specs[index].guid);
        if (reference == nullptr) {
            ADD_FAILURE() << specs[index].guid;
            continue;
        }
        ErrorStanding standing;
        standing.error = std::make_shared<const ErrorDescription>(DescribeError(index, *reference));
        standing.known = true;
        standing.value = specs[index].value;
        standing.state = ParseStateValue(standing.value);
        standing.since = TestMoment(specs[index].raisedSecond);
        if (standing.Outstanding()) {
            standing.raisedAt = standing.since;
            standing.occurrences = 1;
        }
        standings.push_back(std::move(standing));
    }
    RaisedErrors snapshot;
    snapshot.ErrorsKnown(std::move(standings));
    return snapshot;
}
