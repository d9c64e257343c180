#include "host/publishing_property_manager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <utility>

namespace {

// A GUID text of the key: not empty, and free of the separators and of blanks.
bool IsKeyPart(const std::string& text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (c == ':' || c == '=' || c == ' ' || c == '\t') return false;
    }
    return true;
}

bool WriteAll(int fd, const std::string& data) {
    size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        written += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

PublishingPropertyManager::PublishingPropertyManager(std::wstring sourceName)
    : PropertyPublisher(std::move(sourceName)) {}

PublishingPropertyManager::LoadResult PublishingPropertyManager::LoadRememberedValues(
    const std::string& path) {
    LoadResult result;
    std::ifstream in(path, std::ios::binary);
    if (!in) return result;
    result.opened = true;

    auto report = [&](size_t lineNumber, const std::string& reason) {
        std::string problem = path + ":" + std::to_string(lineNumber) + ": " + reason;
        std::cerr << problem << '\n';
        result.problems.push_back(std::move(problem));
    };

    std::string line;
    size_t lineNumber = 0;
    while (std::getline(in, line)) {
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
        RememberValue(groupGuid, propertyGuid, value);
        ++result.loaded;
    }
    return result;
}

void PublishingPropertyManager::RememberValue(const std::string& groupGuid,
                                              const std::string& propertyGuid,
                                              const std::string& text) {
    StoreValue(groupGuid, propertyGuid, text);
    std::lock_guard<std::mutex> guard(rememberedLock_);
    remembered_[PropertyKey(groupGuid, propertyGuid)] = text;
}

bool PublishingPropertyManager::WaitForRecords(uint32_t timeout) {
    return GetRecordsEvent().Wait(1u, timeout) != 0;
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

bool PublishingPropertyManager::SaveRememberedValues(const std::string& path) {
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
    const std::string temporary = path + ".tmp." + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = WriteAll(fd, content) && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    if (ok) ok = std::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) std::remove(temporary.c_str());
    return ok;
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
