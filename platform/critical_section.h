#pragma once

#include <pthread.h>

namespace platform {

// The embedded OS's critical section, rebuilt on POSIX: a lock that the owning thread may
// enter again (it must leave as often as it entered). Not copyable; initialize before use and
// delete once nobody holds or waits for it.
struct CriticalSection {
    pthread_mutex_t mutex;
};

void InitializeCriticalSection(CriticalSection* section);
void DeleteCriticalSection(CriticalSection* section);
void EnterCriticalSection(CriticalSection* section);
void LeaveCriticalSection(CriticalSection* section);
// Enters without waiting; true when the calling thread now holds the section.
bool TryEnterCriticalSection(CriticalSection* section);

}  // namespace platform
