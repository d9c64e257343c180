// Replaces the global operator new and delete of the test program. A file of its own, so that
// no call of them is inlined where the compiler would take the pairing of operator new with
// free as a mismatch.
#include "tests/allocation_limit.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> allocationsLeft{-1};
std::atomic<size_t> largest{SIZE_MAX};
std::atomic<long> live{0};
// Blocks this thread took through the operator new below, which a memory checker may replace.
thread_local long takenHere = 0;

}  // namespace

void SetAllocationLimit(long allocations) {
    allocationsLeft.store(allocations);
}

void SetLargestAllocation(size_t bytes) {
    largest.store(bytes);
}

long LiveAllocations() {
    return live.load();
}

bool AllocationLimitWorks() {
    const long before = takenHere;
    void* volatile block = ::operator new(1);
    ::operator delete(block);
    return takenHere != before;
}

void* operator new(size_t size) {
    if (size > largest.load()) throw std::bad_alloc();
    const long left = allocationsLeft.load();
    if (left == 0) throw std::bad_alloc();
    if (left > 0) allocationsLeft.store(left - 1);
    if (void* block = std::malloc(size ? size : 1)) {
        ++live;
        ++takenHere;
        return block;
    }
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept {
    if (block) --live;
    std::free(block);
}

void operator delete(void* block, size_t) noexcept {
    if (block) --live;
    std::free(block);
}
