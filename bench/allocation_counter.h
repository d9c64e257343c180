#pragma once

#include <cstddef>

// Bytes of heap in use in this process, counted by the malloc family this program replaces
// (operator new, the scanner's buffers and the parser's stack all come through it).
namespace allocation_counter {

size_t InUse();
// The highest InUse() since the last ResetPeak().
size_t Peak();
void ResetPeak();

}  // namespace allocation_counter
