#pragma once

#include "scenario/scenario.h"
#include "session/host_options.h"

// Everything of a program's options that can be checked before anything is started, so that a
// bad input starts nothing: the scenario file, read into *scenario; a `restart printer` step
// where the program connects to a server it did not start; the plugin's metadata. Problems go
// to standard error in the program's name (HostOptions::program). The exit code of
// host_options.h: kExitPassed, or kExitBadInput.
int CheckInputs(const HostOptions& options, Scenario* scenario);
