#pragma once

#include "base/result.h"
#include "scenario/scenario.h"
#include "session/host_options.h"

// Everything of a program's options that can be checked before anything is started, so that a
// bad input starts nothing: the scenario file, read into the result (no steps without one); a
// `restart printer` step where the program connects to a server it did not start; the state
// file's link and folder; a model file that cannot be opened; the plugin's metadata. Fails when
// an input is bad, once standard error has been told why in the program's name
// (HostOptions::program), with every malformed line of the scenario; the problem is the last
// line told, without the name.
Result<Scenario> CheckInputs(const HostOptions& options);
