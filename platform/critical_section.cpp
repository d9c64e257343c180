#include "platform/critical_section.h"

#include <cstdlib>

namespace platform {

namespace {
// The OS gives no way to report these failures to the caller; a broken lock must not go on.
void Check(int result) {
    if (result != 0) std::abort();
}
}  // namespace

void InitializeCriticalSection(CriticalSection* section) {
    pthread_mutexattr_t attributes;
    Check(pthread_mutexattr_init(&attributes));
    Check(pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE));
    Check(pthread_mutex_init(&section->mutex, &attributes));
    pthread_mutexattr_destroy(&attributes);
}

void DeleteCriticalSection(CriticalSection* section) {
    pthread_mutex_destroy(&section->mutex);
}

void EnterCriticalSection(CriticalSection* section) {
    Check(pthread_mutex_lock(&section->mutex));
}

void LeaveCriticalSection(CriticalSection* section) {
    Check(pthread_mutex_unlock(&section->mutex));
}

bool TryEnterCriticalSection(CriticalSection* section) {
    return pthread_mutex_trylock(&section->mutex) == 0;
}

}  // namespace platform
