#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "errors/error_description.h"

// An error that is up on the touch screen now (raised: "Active" or "Reactivate"), as the
// printer's summary and its printer-level answer see it.
struct RaisedError {
    std::shared_ptr<const ErrorDescription> error;
    std::string value;                               // the whole state value, e.g. "Active|7|7"
    std::chrono::system_clock::time_point raisedAt;  // when it last went up; a re-check keeps it
};

// Newest first; errors raised at the same moment in the plugin's order.
void SortNewestFirst(std::vector<RaisedError>* raised);

// The error an answer of word on the printer-level answer topic goes to: the newest raised
// error that takes the word, where "Reactivate" counts on faults only, as the touch screen
// offers "Check again" on faults only (a reminder never clears itself, so checking it again
// would only hide it). Null when none does. raised is newest first.
const RaisedError* NewestTaking(const std::vector<RaisedError>& raised, const std::string& word);
