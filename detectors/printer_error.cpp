#include "detectors/printer_error.h"

#include <utility>

#include "errors/state_value.h"
#include "errors/state_vocabulary.h"

PrinterError::PrinterError(std::shared_ptr<StringProperty> state) : state_(std::move(state)) {}

PrinterError::~PrinterError() = default;

void PrinterError::SetResponseHandler(ResponseHandler handler) {
    std::lock_guard<std::mutex> guard(handlerLock_);
    responseHandler_ = std::move(handler);
}

std::shared_ptr<PrinterError> PrinterError::Create(const std::shared_ptr<PropertyTable>& table,
                                                   const std::string& guid,
                                                   const std::string& name) {
    // A suite built again on the same table (a second Init) takes over the state property the
    // host already watches; a fresh one would be refused by the table and never seen.
    std::shared_ptr<StringProperty> state;
    if (table)
        state =
            std::dynamic_pointer_cast<StringProperty>(table->Find(guid, kGroupPrinterErrorGuid));
    if (!state) {
        state = std::make_shared<StringProperty>(kStateInactive, guid, name, kGroupPrinterErrorGuid,
                                                 kGroupPrinterErrorName);
    }
    auto error = std::make_shared<PrinterError>(state);
    std::weak_ptr<PrinterError> weakError = error;
    // Runs on every change of the state: the value is looked at in place, and only a user's
    // answer is copied out and locks the error.
    state->Subscribe([weakError](const std::shared_ptr<Property>& changed) {
        std::string response;
        const bool answered =
            static_cast<const StringProperty&>(*changed).ReadValue([&](const std::string& value) {
                const std::string_view first = FirstStateField(value);
                if (!IsUserResponse(first)) return false;
                response.assign(first);
                return true;
            });
        if (!answered) return;
        if (auto alive = weakError.lock()) alive->DispatchResponse(response);
    });
    if (table) table->Add(state);
    return error;
}

void PrinterError::Activate() {
    state_->SetValueUnless(kStateReactivate, kStateActive);
}

void PrinterError::Activate(const std::vector<std::string>& parameters) {
    std::string value = kStateActive;
    for (const auto& parameter : parameters) {
        value += kStateSeparator;
        value += parameter;
    }
    state_->SetValueUnless(kStateReactivate, std::move(value));
}

void PrinterError::Deactivate() {
    state_->SetValue(kStateInactive);
}

void PrinterError::AddStateCallback(PropertyCallback callback) {
    state_->Subscribe(std::move(callback));
}

void PrinterError::DispatchResponse(const std::string& response) {
    ResponseHandler handler;
    {
        std::lock_guard<std::mutex> guard(handlerLock_);
        handler = responseHandler_;
    }
    // Called outside the lock: the handler may write the state again.
    if (handler) handler(response);
}
