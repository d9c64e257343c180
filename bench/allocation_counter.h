#pragma once

#include <cstddef>

// Heap bytes this process takes while counting is on, counted by the malloc family this program
// replaces (operator new, the scanner's buffers and the parser's stack all come through it).
namespace allocation_counter {

// Counts from now on, from zero.
void Start();
// Stops counting; returns the highest count reached since Start().
size_t Stop();
// Bytes in use now above what was in use at Start().
size_t InUse();

}  // namespace allocation_counter
