#pragma once

#include <cstddef>
#include <cstdint>

// This test program's operator new fails with std::bad_alloc once the limit is used up; -1 (the
// default) for no limit. For one thread at a time.
void SetAllocationLimit(long allocations);

// Blocks of more than this many bytes fail with std::bad_alloc, in every thread, while smaller
// ones still come: a large block the program cannot get, without starving the threads around
// it. SIZE_MAX (the default) for no such limit.
void SetLargestAllocation(size_t bytes);

// Blocks from operator new not yet given back.
long LiveAllocations();

// Whether operator new is this program's: a memory checker may put its own in its place.
bool AllocationLimitWorks();
