#pragma once

// This test program's operator new fails with std::bad_alloc once the limit is used up; -1 (the
// default) for no limit. For one thread at a time.
void SetAllocationLimit(long allocations);

// Blocks from operator new not yet given back.
long LiveAllocations();
