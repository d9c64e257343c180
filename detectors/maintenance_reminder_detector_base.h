#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "detectors/error_detector_with_response.h"
#include "errors/maintenance_inputs.h"
#include "errors/state_vocabulary.h"
#include "picl/external_app_property.h"
#include "properties/property_publisher.h"
#include "properties/uint32_property.h"

class PICLServerAgent;

// Reminds the user of maintenance once the usage since the last acknowledgement reaches an
// interval. The usage is the printer's lifetime counter (subclasses may scale it); any user
// response acknowledges: the current usage is recorded in a published last-reported property
// (tracked, so the host keeps it across runs) and the next interval starts. A raised reminder
// stays raised until the user answers. Threshold, interval and last-reported value are in usage
// units; a counter the printer does not provide reads as 0.
template <class T, class V>
class MaintenanceReminderDetectorBase : public ErrorDetectorWithResponse {
  public:
    using Counter = ExternalAppProperty<T, V>;

    // Raises the reminder when the counter has reached the threshold; never clears it.
    void Update() override {
        std::lock_guard<std::recursive_mutex> guard(evaluationLock);
        RaiseIfDue(CounterValue());
    }

    ~MaintenanceReminderDetectorBase() override = default;

    // Every user response acknowledges alike; the word itself is not looked at.
    bool OnResponse(const std::string&) override {
        std::lock_guard<std::recursive_mutex> guard(evaluationLock);
        Acknowledge(CounterValue());
        return true;
    }

    // threshold = last reported + interval, formed in V (so it wraps for 32 bits).
    virtual void UpdateThreshold() {
        std::lock_guard<std::recursive_mutex> guard(evaluationLock);
        const V last = lastReported ? lastReported->GetValue() : V{0};
        threshold = static_cast<V>(last + static_cast<V>(interval));
    }

    V GetThreshold() {
        std::lock_guard<std::recursive_mutex> guard(evaluationLock);
        return threshold;
    }
    uint32_t GetInterval() {
        std::lock_guard<std::recursive_mutex> guard(evaluationLock);
        return interval;
    }
    std::shared_ptr<T> GetLastReported() {
        std::lock_guard<std::recursive_mutex> guard(evaluationLock);
        return lastReported;
    }

  protected:
    V CounterValue() const { return counter ? counter->GetValue() : V{0}; }

    // Callers hold evaluationLock.
    void RaiseIfDue(V usage) {
        if (usage >= threshold) error->Activate();
    }
    void Acknowledge(V usage) {
        if (lastReported) lastReported->SetValue(usage);
        UpdateThreshold();
        error->Deactivate();
    }

    // Creates a reminder of class D and wires it, up to and including the interval. Printer
    // updates may already arrive on another thread while this runs, so every field is set under
    // the evaluation lock.
    template <class D>
    static std::shared_ptr<D> Build(const std::shared_ptr<PICLServerAgent>& agent,
                                    const std::shared_ptr<PropertyTable>& table,
                                    const MaintenanceInputs& identity) {
        auto detector = std::make_shared<D>();
        PropertyCallback update =
            SetUpPrinterErrorWithResponse(detector, table, identity.errorGuid, identity.errorName);

        auto counter = std::make_shared<Counter>(agent, table, kPrinterComponentGuid,
                                                 identity.counterGuid, kGroupGeneralGuid);
        {
            std::lock_guard<std::recursive_mutex> guard(detector->evaluationLock);
            detector->counter = counter;
        }
        counter->Subscribe(update);

        auto lastReported =
            std::make_shared<T>(V{0}, identity.lastReportedGuid, identity.lastReportedName,
                                kGroupAppMessagingGuid, kGroupAppMessagingName);
        {
            std::lock_guard<std::recursive_mutex> guard(detector->evaluationLock);
            detector->lastReported = lastReported;
        }
        // Refused when published before (a second suite): the detector then keeps its own,
        // unpublished property.
        if (auto publisher = std::dynamic_pointer_cast<PropertyPublisher>(table)) {
            publisher->PublishTracked(lastReported);
        } else if (table) {
            table->Add(lastReported);
        }

        uint32_t interval;
        {
            ExternalAppProperty<UInt32Property, uint32_t> intervalProperty(
                identity.intervalDefault, agent, table, kPrinterComponentGuid,
                identity.intervalGuid, identity.intervalName, kGroupGeneralGuid, kGroupGeneralName);
            interval = intervalProperty.GetValue();
        }
        {
            std::lock_guard<std::recursive_mutex> guard(detector->evaluationLock);
            detector->interval = interval;
            detector->UpdateThreshold();
        }
        return detector;
    }

    std::shared_ptr<Counter> counter;  // guarded by evaluationLock while being set
    std::shared_ptr<T> lastReported;   // guarded by evaluationLock while being set
    V threshold = 2147483647;          // guarded by evaluationLock
    uint32_t interval = 0;             // guarded by evaluationLock
};
