#pragma once

#include <cstdint>

// Ctrl-C and SIGTERM ask the host program to stop instead of killing it, so that it can stop
// the simulator it started and save what it remembers. Waits of the host program end early
// once a stop is requested.
void InstallStopHandlers();
bool StopRequested();
// Readable once a stop was requested, for poll().
int StopFd();
// Sleeps for milliseconds; false when a stop cut the sleep short.
bool SleepUnlessStopped(uint32_t milliseconds);
