// Replaces the C library's allocation functions in this program with counting wrappers around
// glibc's own, so that every allocation of the process is seen, whoever makes it. Sizes are the
// usable sizes of the blocks, the memory really held. Counting is on only while a measurement
// runs, so that it costs the timed benchmarks nothing; what it counts is the change since it
// was switched on (blocks freed then that were made before count as a decrease, as they are).
#include "bench/allocation_counter.h"

#include <malloc.h>

#include <atomic>
#include <cerrno>

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

std::atomic<bool> counting{false};
std::atomic<long long> inUse{0};
std::atomic<long long> peak{0};

void Added(void* block) {
    if (!block || !counting.load(std::memory_order_relaxed)) return;
    const auto size = static_cast<long long>(malloc_usable_size(block));
    const long long now = inUse.fetch_add(size) + size;
    long long seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

void Removed(void* block) {
    if (!block || !counting.load(std::memory_order_relaxed)) return;
    inUse.fetch_sub(static_cast<long long>(malloc_usable_size(block)));
}

}  // namespace

namespace allocation_counter {

void Start() {
    inUse.store(0);
    peak.store(0);
    counting.store(true);
}

size_t Stop() {
    counting.store(false);
    return static_cast<size_t>(peak.load());
}

size_t InUse() {
    const long long now = inUse.load();
    return now > 0 ? static_cast<size_t>(now) : 0;
}

}  // namespace allocation_counter

extern "C" {

void* malloc(size_t size) {
    void* block = __libc_malloc(size);
    Added(block);
    return block;
}

void* calloc(size_t count, size_t size) {
    void* block = __libc_calloc(count, size);
    Added(block);
    return block;
}

void* realloc(void* block, size_t size) {
    const size_t before = block ? malloc_usable_size(block) : 0;
    void* moved = __libc_realloc(block, size);
    if ((moved || size == 0) && counting.load(std::memory_order_relaxed)) {
        inUse.fetch_sub(static_cast<long long>(before));
        Added(moved);
    }
    return moved;
}

void free(void* block) {
    Removed(block);
    __libc_free(block);
}

void* memalign(size_t alignment, size_t size) {
    void* block = __libc_memalign(alignment, size);
    Added(block);
    return block;
}

void* aligned_alloc(size_t alignment, size_t size) {
    return memalign(alignment, size);
}

int posix_memalign(void** out, size_t alignment, size_t size) {
    void* block = memalign(alignment, size);
    if (!block) return ENOMEM;
    *out = block;
    return 0;
}

}  // extern "C"
