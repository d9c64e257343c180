#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "properties/property_publisher.h"

// The host's table of published properties. Besides the plain and the tracked publication it
// remembers values across runs: a file of "groupGuid:propertyGuid=value" lines fills the stored
// values that tracked publication applies, the change records update the remembered values, and
// the remembered values are written back to a file. In a value, a backslash, a line feed and a
// carriage return are written as \\, \n and \r.
class PublishingPropertyManager : public PropertyPublisher {
  public:
    struct LoadResult {
        bool opened = false;  // false when the file could not be read (nothing loaded)
        size_t loaded = 0;    // well-formed lines taken
        // One "path:line: reason" entry per malformed line, which was skipped.
        std::vector<std::string> problems;
    };

    explicit PublishingPropertyManager(std::wstring sourceName = L"PublishingPropertyManager");

    // Reads remembered values into the stored values (a later line for the same key wins).
    // Malformed lines are reported on stderr and in the result, and skipped.
    LoadResult LoadRememberedValues(const std::string& path);

    // Keeps a value to apply at the first tracked publication of the key and to save.
    void RememberValue(const std::string& groupGuid, const std::string& propertyGuid,
                       const std::string& text);

    // Waits at most timeout milliseconds for a change record; true when one was signalled.
    bool WaitForRecords(uint32_t timeout);
    // Takes every change record made so far, remembers each one's value and hands the records
    // to consumer (which may be empty) in change order, outside every lock of the manager.
    // Returns how many there were.
    size_t ProcessRecords(const std::function<void(const ChangeRecord&)>& consumer);

    // Writes the remembered values: those loaded or stored, each replaced by the last value of
    // its records processed so far. Written to a temporary file next to path and renamed over
    // it, so a crash leaves either the old or the new file. False on any failure.
    bool SaveRememberedValues(const std::string& path);

    // The remembered value of a key; false when there is none.
    bool GetRememberedValue(const std::string& groupGuid, const std::string& propertyGuid,
                            std::string& value);

    static std::string EscapeValue(const std::string& value);
    // False for a dangling backslash or an unknown escape.
    static bool UnescapeValue(const std::string& text, std::string& value);

  private:
    std::mutex rememberedLock_;
    std::map<std::string, std::string> remembered_;  // key group:guid -> text; rememberedLock_
};
