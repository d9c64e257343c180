#include "plugin/error_catalogue.h"

#include <string>

#include "errors/error_reference.h"
#include "errors/state_vocabulary.h"

namespace {

// A record of the reference's catalogue texts; the host keeps its own title and extra texts,
// and its own body or remedy where the reference has no replacement.
ErrorInit Record(const char* guid) {
    const ErrorReference& error = *FindErrorReference(guid);
    ErrorInit record;
    record.title = kUseOriginalMarker;
    record.body = error.catalogueBody != nullptr ? error.catalogueBody : kUseOriginalMarker;
    record.remedy = error.catalogueRemedy != nullptr ? error.catalogueRemedy : kUseOriginalMarker;
    record.fourthText = kUseOriginalMarker;
    record.fifthText = kUseOriginalMarker;
    record.sixthText = kUseOriginalMarker;
    record.code = 0xFF;
    record.guid = error.guid;
    record.name = error.name;
    return record;
}

}  // namespace

// The vocabulary is initialised ahead of default-priority objects, so the marker is ready here;
// the reference is constant data. The host receives them in this order.
const std::array<ErrorInit, 7> kPrinterSpecificErrorCatalogue = {
    Record("D8004577-2FCF-4BDA-95D3-7388A87B3E95"),  // Sensor media out
    Record("EB4EE738-0CA4-411E-9FFC-A4D6BB9945A6"),  // Sensor ribbon out
    Record("EE95874F-B16C-4AF3-829B-0AB9B5C838C4"),  // Switch door open while printing
    Record("23677645-C253-4505-BBF6-ECA16C1688B7"),  // Sensor leading edge initialization failed
    Record("A4217B36-0308-40C9-996A-285EC0E4459B"),  // Sensor leading edge jam
    Record("9FB14D87-6D7E-482C-A5C6-2C82EB087F28"),  // Sensor cutter cannot find home
    Record("DEC2E92E-F5E7-4E61-A0BF-560E490AE22F"),  // Cutter Maintenance reminder
};
