#include "sync/simple_event.h"

#include <boost/thread/condition_variable.hpp>

#include "sync/any_event.h"
#include "sync/vorel_mutex.h"

SimpleEvent::SimpleEvent(bool autoReset)
    : event_(std::make_unique<AnyEvent<VorelMutex, boost::condition_variable_any>>(autoReset)) {}

bool SimpleEvent::Wait(uint32_t timeout) {
    return event_->Wait(1u, timeout) != 0;
}

void SimpleEvent::Set() {
    event_->Set(1u);
}
