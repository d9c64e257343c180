#include "sync/vorel_mutex.h"

#include "platform/critical_section.h"

VorelMutex::VorelMutex()
    : section_(new platform::CriticalSection, [](platform::CriticalSection* section) {
          platform::DeleteCriticalSection(section);
          delete section;
      }) {
    platform::InitializeCriticalSection(section_.get());
}

void VorelMutex::lock() {
    platform::EnterCriticalSection(section_.get());
}

void VorelMutex::unlock() {
    platform::LeaveCriticalSection(section_.get());
}

bool VorelMutex::try_lock() {
    return platform::TryEnterCriticalSection(section_.get());
}
