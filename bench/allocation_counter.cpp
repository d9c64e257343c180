// Replaces the C library's allocation functions in this program with counting wrappers around
// glibc's own, so that every allocation of the process is seen, whoever makes it. Sizes are the
// usable sizes of the blocks, the memory really held.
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

std::atomic<size_t> inUse{0};
std::atomic<size_t> peak{0};

void Added(void* block) {
    if (!block) return;
    const size_t now = inUse.fetch_add(malloc_usable_size(block)) + malloc_usable_size(block);
    size_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
}

void Removed(void* block) {
    if (block) inUse.fetch_sub(malloc_usable_size(block));
}

}  // namespace

namespace allocation_counter {

size_t InUse() {
    return inUse.load();
}

size_t Peak() {
    return peak.load();
}

void ResetPeak() {
    peak.store(inUse.load());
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
    if (moved || size == 0) {
        inUse.fetch_sub(before);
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
