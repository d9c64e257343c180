#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/result.h"
#include "properties/property_publisher.h"

// The host's table of published properties. Besides the plain and the tracked publication it
// remembers values across runs: a file of "groupGuid:propertyGuid=value" lines fills the stored
// values that tracked publication applies, the change records update the remembered values, and
// the remembered values are written back to a file. In a value, a backslash, a line feed and a
// carriage return are written as \\, \n and \r.
class PublishingPropertyManager : public PropertyPublisher {
  public:
    // The largest remembered-values file that is read or written.
    static constexpr size_t kMaxFileBytes = size_t{1} << 20;

    // What a load found where the path could be read, or was missing.
    struct LoadedValues {
        bool missing = false;  // nothing at the path: a first start
        size_t loaded = 0;     // well-formed lines taken
        // One "path:line: reason" entry per malformed line, which was skipped.
        std::vector<std::string> problems;
    };

    explicit PublishingPropertyManager(std::wstring sourceName = L"PublishingPropertyManager");

    // Reads remembered values into the stored values (a later line for the same key wins).
    // Only a regular file of at most kMaxFileBytes is read. Malformed lines are reported on
    // stderr and in the result, and skipped. Fails, with one line naming the path, when
    // something there cannot be read.
    Result<LoadedValues> LoadRememberedValues(const std::string& path);

    // Keeps a value to apply at the first tracked publication of the key and to save.
    void RememberValue(const std::string& groupGuid, const std::string& propertyGuid,
                       const std::string& text);

    // No value of the key is remembered any more (none is saved); nothing when none was.
    void ForgetRememberedValue(const std::string& groupGuid, const std::string& propertyGuid);

    // Waits (at most timeout milliseconds) for a change record or for WakeRecordsWaiter; true
    // when either was signalled.
    bool WaitForRecords(uint32_t timeout);
    bool WaitForRecords();
    // Ends a current or the next WaitForRecords at once, so that a consumer can stop.
    void WakeRecordsWaiter();
    // Takes every change record made so far, remembers each one's value and hands the records
    // to consumer (which may be empty) in change order, outside every lock of the manager.
    // Returns how many there were.
    size_t ProcessRecords(const std::function<void(const ChangeRecord&)>& consumer);

    // Writes the remembered values: those loaded or stored, each replaced by the last value of
    // its records processed so far. Written to a new temporary file next to path, synced, and
    // renamed over it, then the folder is synced, so a crash leaves either the old or the new
    // file. Only a regular file is ever replaced: anything else at path (a device, FIFO,
    // socket, directory or symbolic link) is refused untouched. Fails saying why in one line.
    Status SaveRememberedValues(const std::string& path);

    // Copies the regular file at path, byte for byte, to a name that is not taken yet
    // (PATH.unreadable, PATH.unreadable.2, ...), so that a save cannot lose what this host
    // could not read. The name it was kept under, or why it could not be.
    static Result<std::string> KeepAside(const std::string& path);

    // The remembered value of a key; false when there is none.
    bool GetRememberedValue(const std::string& groupGuid, const std::string& propertyGuid,
                            std::string& value);
    // How many stored values the tracked publication dropped because their property could not
    // take them.
    size_t DroppedValues();

    static std::string EscapeValue(const std::string& value);
    // False for a dangling backslash or an unknown escape.
    static bool UnescapeValue(const std::string& text, std::string& value);

  protected:
    // Warns on stderr, naming the file and line the value came from, the property and its
    // kind, and what is wrong with the value; and forgets the value.
    void StoredValueDropped(const Property& property, const std::string& text) override;

  private:
    void Remember(const std::string& groupGuid, const std::string& propertyGuid,
                  const std::string& text, std::string origin);

    std::mutex rememberedLock_;
    std::map<std::string, std::string> remembered_;  // key group:guid -> text; rememberedLock_
    std::map<std::string, std::string> origins_;     // key -> "path:line"; rememberedLock_
    size_t dropped_ = 0;                             // rememberedLock_
};
