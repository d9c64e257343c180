/*
 * Splits a state value into its fields at kStateSeparator, or cuts out only the first field as a
 * view without copying the rest.
 */
#include "detectors/state_value.h"

#include "detectors/state_vocabulary.h"

std::vector<std::string> SplitStateValue(const std::string& value) {
    std::vector<std::string> fields;
    std::string::size_type start = 0;
    for (;;) {
        const auto end = value.find(kStateSeparator, start);
        if (end == std::string::npos) {
            fields.push_back(value.substr(start));
            return fields;
        }
        fields.push_back(value.substr(start, end - start));
        // Steps past the whole separator, so "Active|7|7" yields "Active", "7" and "7".
        start = end + kStateSeparator.size();
    }
}

std::string_view FirstStateField(const std::string& value) {
    return std::string_view(value).substr(0, value.find(kStateSeparator));
}
