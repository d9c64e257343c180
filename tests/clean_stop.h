#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "tests/child_process.h"

// Ends a program as a service manager does (SIGTERM) and fails the test when it does not end
// within limit with exit code 0, or when a sanitizer reported in what it wrote (the program may
// go on running after one).
inline void ExpectCleanStop(TestProcess& process, std::chrono::milliseconds limit) {
    process.Signal(SIGTERM);
    EXPECT_TRUE(process.WaitExit(limit)) << process.Describe();
    EXPECT_EQ(process.ExitCode(), 0) << process.Describe();
    EXPECT_EQ(process.Errors().find("Sanitizer"), std::string::npos) << process.Describe();
}
