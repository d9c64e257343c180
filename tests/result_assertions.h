#pragma once

#include <gtest/gtest.h>

#include "base/result.h"

// A result as a GoogleTest assertion that names the problem when it failed:
// ASSERT_TRUE(Succeeded(server.Start())) says why the server did not start.
template <typename T>
::testing::AssertionResult Succeeded(const Result<T>& result) {
    if (result) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << result.Problem();
}
