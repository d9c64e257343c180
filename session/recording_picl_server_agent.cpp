/*
 * Sends each property request through the base agent and records it: the record holds the
 * unescaped value and whether it was sent, is kept only while keeping is on, and goes to the
 * listener afterwards. SetRequests hands back a copy of what was kept.
 */
#include "session/recording_picl_server_agent.h"

#include "json/json_escape.h"

void RecordingPICLServerAgent::SetRequestListener(Listener listener) {
    std::lock_guard<std::mutex> hold(lock_);
    listener_ = std::move(listener);
}

void RecordingPICLServerAgent::KeepRequests(bool keep) {
    std::lock_guard<std::mutex> hold(lock_);
    keep_ = keep;
}

bool RecordingPICLServerAgent::SetProperty(const std::string& component,
                                           const std::string& groupGuid,
                                           const std::string& propertyGuid,
                                           const std::string& escapedValue) {
    SetRequestRecord record;
    record.component = component;
    record.groupGuid = groupGuid;
    record.propertyGuid = propertyGuid;
    record.value = escapedValue;
    // Only the record's copy is unescaped; the base agent still gets the escaped text as given.
    UnescapeJSONString(record.value);
    record.sent = PICLServerAgent::SetProperty(component, groupGuid, propertyGuid, escapedValue);
    Listener listener;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (keep_) requests_.push_back(record);
        // The listener is copied under the lock and called after it is released, so a listener
        // that calls SetRequests or SetRequestListener does not block on this non-recursive mutex.
        listener = listener_;
    }
    if (listener) listener(record);
    return record.sent;
}

std::vector<SetRequestRecord> RecordingPICLServerAgent::SetRequests() const {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
}
