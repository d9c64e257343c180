#include "host/publishing_property_manager.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <utility>

#include "picl/picl_property_kind.h"
#include "picl/property_kind.h"
#include "platform/bounded_file.h"
#include "platform/file_folder.h"
#include "platform/write_all.h"

namespace {

// Bit 1 is a change record (set by the publisher); bit 2 only wakes the waiter.
constexpr uint32_t kRecordBit = 1u;
constexpr uint32_t kWakeBit = 2u;

// A GUID text of the key: not empty, and free of the separators and of blanks.
bool IsKeyPart(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c == ':' || c == '=' || c == ' ' || c == '\t') return false;
    }
    return true;
}

// Makes a rename or a new name in the folder durable.
Status SyncFolder(const std::string& path) {
    const std::string folder = platform::FolderOf(path);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Fail(folder + ": " + std::strerror(errno));
    // Some file systems cannot sync a folder (EINVAL); their renames are as durable as they get.
    const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
    const int code = errno;
    ::close(fd);
    if (!ok) return Fail(folder + ": syncing the folder: " + std::strerror(code));
    return Done();
}

// Creates a file that did not exist, writes content, syncs it; 0, or the errno value of the
// failure (EEXIST when the name is taken), with *problem naming the file: the caller tries
// another name after EEXIST. On failure nothing is left. With exactMode the file gets mode as
// it is, else mode as the umask allows.
int WriteNewFile(const std::string& path, const std::string& content, mode_t mode, bool exactMode,
                 std::string* problem) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        const int code = errno;
        *problem = path + ": " + std::strerror(code);
        return code;
    }
    // The mode of the file it stands for, so that a private file stays private.
    bool ok = (!exactMode || ::fchmod(fd, mode) == 0) && platform::WriteAll(fd, content) &&
              ::fsync(fd) == 0;
    int code = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        code = errno;
    }
    if (ok) return 0;
    ::unlink(path.c_str());
    *problem = path + ": " + std::strerror(code);
    return code;
}

}  // namespace

PublishingPropertyManager::PublishingPropertyManager(std::wstring sourceName)
    : PropertyPublisher(std::move(sourceName)) {}

Result<PublishingPropertyManager::LoadedValues> PublishingPropertyManager::LoadRememberedValues(
    const std::string& path) {
    LoadedValues result;
    std::string content;
    std::string error;
    switch (platform::ReadBoundedFile(path, kMaxFileBytes, &content, &error)) {
        case platform::FileRead::Missing:
            result.missing = true;
            return result;
        case platform::FileRead::Failed:
            return Fail(error);
        case platform::FileRead::Ok:
            break;
    }

    auto report = [&](size_t lineNumber, const std::string& reason) {
        std::string problem = path + ":" + std::to_string(lineNumber) + ": " + reason;
        std::cerr << problem + '\n';  // one write, so that the line stays whole
        result.problems.push_back(std::move(problem));
    };

    size_t lineNumber = 0;
    for (size_t begin = 0; begin < content.size();) {
        size_t end = content.find('\n', begin);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(begin, end - begin);
        begin = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line.front() == '#') continue;
        const auto equals = line.find('=');
        if (equals == std::string::npos) {
            report(lineNumber, "no '=' between key and value");
            continue;
        }
        const std::string key = line.substr(0, equals);
        const auto colon = key.find(':');
        if (colon == std::string::npos) {
            report(lineNumber, "key is not groupGuid:propertyGuid");
            continue;
        }
        const std::string groupGuid = key.substr(0, colon);
        const std::string propertyGuid = key.substr(colon + 1);
        if (!IsKeyPart(groupGuid) || !IsKeyPart(propertyGuid)) {
            report(lineNumber, "key is not groupGuid:propertyGuid");
            continue;
        }
        std::string value;
        if (!UnescapeValue(line.substr(equals + 1), value)) {
            report(lineNumber, "bad escape in value");
            continue;
        }
        Remember(groupGuid, propertyGuid, value, path + ":" + std::to_string(lineNumber));
        ++result.loaded;
    }
    return result;
}

void PublishingPropertyManager::RememberValue(const std::string& groupGuid,
                                              const std::string& propertyGuid,
                                              const std::string& text) {
    Remember(groupGuid, propertyGuid, text, std::string());
}

void PublishingPropertyManager::ForgetRememberedValue(const std::string& groupGuid,
                                                      const std::string& propertyGuid) {
    const std::string key = PropertyKey(groupGuid, propertyGuid);
    std::lock_guard<std::mutex> guard(rememberedLock_);
    remembered_.erase(key);
    origins_.erase(key);
}

void PublishingPropertyManager::Remember(const std::string& groupGuid,
                                         const std::string& propertyGuid, const std::string& text,
                                         std::string origin) {
    StoreValue(groupGuid, propertyGuid, text);
    const std::string key = PropertyKey(groupGuid, propertyGuid);
    std::lock_guard<std::mutex> guard(rememberedLock_);
    remembered_[key] = text;
    if (origin.empty()) {
        origins_.erase(key);
    } else {
        origins_[key] = std::move(origin);
    }
}

void PublishingPropertyManager::StoredValueDropped(const Property& property,
                                                   const std::string& text) {
    // What is wrong with the text, in the words every other check of a value uses; escaped as
    // in the file, so that the line stays one line.
    const Result<std::string> checked = NormalizeValue(KindOf(property), EscapeValue(text));
    const std::string reason =
        checked ? std::string("its property cannot take it") : checked.Problem();
    const std::string key = PropertyKey(property.GetGroupGuid(), property.GetGuid());
    std::string origin;
    {
        std::lock_guard<std::mutex> guard(rememberedLock_);
        ++dropped_;
        const auto found = origins_.find(key);
        if (found != origins_.end()) origin = found->second + ": ";
        // Forgotten, so the value is not saved again; a newer value stays.
        const auto remembered = remembered_.find(key);
        if (remembered != remembered_.end() && remembered->second == text) {
            remembered_.erase(remembered);
            origins_.erase(key);
        }
    }
    // One write, so that the line stays whole beside other threads' output.
    std::cerr << origin + "remembered value for " + DisplayName(property) + " (" +
                     KindName(KindOf(property)) + ", " + key + ") dropped: " + reason +
                     "; the property keeps its own value\n";
}

size_t PublishingPropertyManager::DroppedValues() {
    std::lock_guard<std::mutex> guard(rememberedLock_);
    return dropped_;
}

bool PublishingPropertyManager::WaitForRecords(uint32_t timeout) {
    return GetRecordsEvent().Wait(kRecordBit | kWakeBit, timeout) != 0;
}

bool PublishingPropertyManager::WaitForRecords() {
    return GetRecordsEvent().Wait(kRecordBit | kWakeBit) != 0;
}

void PublishingPropertyManager::WakeRecordsWaiter() {
    GetRecordsEvent().Set(kWakeBit);
}

size_t PublishingPropertyManager::ProcessRecords(
    const std::function<void(const ChangeRecord&)>& consumer) {
    const std::deque<ChangeRecord> records = TakeRecords();
    {
        std::lock_guard<std::mutex> guard(rememberedLock_);
        for (const auto& record : records) {
            // The change line starts with the property text, whose key part (group:guid) ends at
            // the first "|"; names may hold any separator, so the value is what follows the text.
            const std::string& text = record.propertyText;
            const auto bar = text.find('|');
            if (bar == std::string::npos || record.changeLine.size() <= text.size() ||
                record.changeLine.compare(0, text.size(), text) != 0) {
                continue;
            }
            remembered_[text.substr(0, bar)] = record.changeLine.substr(text.size() + 1);
        }
    }
    if (consumer) {
        for (const auto& record : records) consumer(record);
    }
    return records.size();
}

bool PublishingPropertyManager::GetRememberedValue(const std::string& groupGuid,
                                                   const std::string& propertyGuid,
                                                   std::string& value) {
    std::lock_guard<std::mutex> guard(rememberedLock_);
    const auto found = remembered_.find(PropertyKey(groupGuid, propertyGuid));
    if (found == remembered_.end()) return false;
    value = found->second;
    return true;
}

Status PublishingPropertyManager::SaveRememberedValues(const std::string& path) {
    std::string content;
    {
        std::lock_guard<std::mutex> guard(rememberedLock_);
        for (const auto& entry : remembered_) {
            content += entry.first;
            content += '=';
            content += EscapeValue(entry.second);
            content += '\n';
        }
    }
    // A file the next start would refuse to read is not written.
    if (content.size() > kMaxFileBytes) {
        return Fail(path + ": the remembered values would be larger than " +
                    platform::SizeText(kMaxFileBytes));
    }
    mode_t mode = 0644;
    bool exactMode = false;
    struct stat existing {};
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            return Fail(path + ": " +
                        (S_ISLNK(existing.st_mode)   ? "a symbolic link"
                         : S_ISDIR(existing.st_mode) ? "a directory"
                                                     : "not a regular file") +
                        "; not replaced");
        }
        mode = existing.st_mode & 07777;
        exactMode = true;
    } else if (errno != ENOENT) {
        return Fail(path + ": " + std::strerror(errno));
    }

    // A name nobody uses: an existing file of that name is never truncated.
    std::string temporary;
    std::string problem;
    int code = EEXIST;
    for (int attempt = 0; attempt < 100 && code == EEXIST; ++attempt) {
        temporary = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(attempt);
        code = WriteNewFile(temporary, content, mode, exactMode, &problem);
    }
    if (code != 0) return Fail(problem);
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameError = errno;
        ::unlink(temporary.c_str());
        return Fail(path + ": renaming " + temporary + " over it: " + std::strerror(renameError));
    }
    return SyncFolder(path);
}

Result<std::string> PublishingPropertyManager::KeepAside(const std::string& path) {
    std::string content;
    std::string problem;
    if (platform::ReadBoundedFile(path, kMaxFileBytes, &content, &problem) !=
        platform::FileRead::Ok) {
        return Fail(problem);
    }
    struct stat info {};
    const bool exactMode = ::stat(path.c_str(), &info) == 0;
    const mode_t mode = exactMode ? (info.st_mode & 07777) : 0644;
    for (int attempt = 1; attempt <= 100; ++attempt) {
        const std::string name =
            path + ".unreadable" + (attempt == 1 ? std::string() : "." + std::to_string(attempt));
        const int code = WriteNewFile(name, content, mode, exactMode, &problem);
        if (code == 0) {
            if (const Status synced = SyncFolder(name); !synced) return synced.Forward();
            return name;
        }
        if (code != EEXIST) break;
    }
    return Fail(problem);
}

std::string PublishingPropertyManager::EscapeValue(const std::string& value) {
    std::string escaped;
    escaped.reserve(value.size());
    for (char c : value) {
        switch (c) {
            case '\\':
                escaped += "\\\\";
                break;
            case '\n':
                escaped += "\\n";
                break;
            case '\r':
                escaped += "\\r";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

bool PublishingPropertyManager::UnescapeValue(const std::string& text, std::string& value) {
    value.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            value += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        switch (text[i]) {
            case '\\':
                value += '\\';
                break;
            case 'n':
                value += '\n';
                break;
            case 'r':
                value += '\r';
                break;
            default:
                return false;
        }
    }
    return true;
}
