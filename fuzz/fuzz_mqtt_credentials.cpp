// Any file as the MQTT bridge's credentials file, written private (mode 0600) as its owner keeps
// it. Accepted credentials are a user and a password taken whole from their own lines, never
// holding a newline; refused ones leave the credentials untouched, and the one-line problem does
// not depend on the password: the same file with other bytes in every password gives the same
// problem, so no problem can repeat a password.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fleet/mqtt_credentials.h"
#include "fuzz/scratch_directory.h"

namespace {

std::string directory;

bool WritePrivate(const std::string& path, const std::string& text) {
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n <= 0) break;
        written += static_cast<size_t>(n);
    }
    return ::close(fd) == 0 && written == text.size();
}

// The text with every byte of every password value changed, the line ends kept.
std::string OtherPasswords(const std::string& text) {
    std::string other = text;
    size_t start = 0;
    while (start < other.size()) {
        size_t end = other.find('\n', start);
        if (end == std::string::npos) end = other.size();
        const std::string key = "password=";
        if (other.compare(start, key.size(), key) == 0) {
            size_t valueEnd = end;
            if (valueEnd > start + key.size() && other[valueEnd - 1] == '\r') --valueEnd;
            for (size_t i = start + key.size(); i < valueEnd; ++i) {
                other[i] = other[i] == 'x' ? 'y' : 'x';
            }
        }
        start = end + 1;
    }
    return other;
}

// Whether the text has a line that is key=value, with or without a carriage return.
bool HasLine(const std::string& text, const std::string& key, const std::string& value) {
    const std::string line = key + "=" + value;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        if (at != 0 && text[at - 1] != '\n') continue;
        const size_t after = at + line.size();
        if (after == text.size() || text[after] == '\n' ||
            (text[after] == '\r' && (after + 1 == text.size() || text[after + 1] == '\n'))) {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    directory = MakeScratchDirectory({"credentials"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string path = directory + "/credentials";

    if (!WritePrivate(path, text)) std::abort();
    const Result<MqttCredentials> read = ReadMqttCredentials(path);
    const bool accepted = read.Ok();
    const MqttCredentials credentials = accepted ? read.Value() : MqttCredentials();
    const std::string& problem = read.Problem();
    if (accepted) {
        if (size > 4096 || credentials.user.empty() ||
            credentials.user.find('\n') != std::string::npos ||
            credentials.password.find('\n') != std::string::npos ||
            !HasLine(text, "user", credentials.user) ||
            !HasLine(text, "password", credentials.password)) {
            __builtin_trap();
        }
    } else if (problem.rfind(path + ":", 0) != 0 || problem.find('\n') != std::string::npos) {
        __builtin_trap();
    }

    if (!WritePrivate(path, OtherPasswords(text))) std::abort();
    const Result<MqttCredentials> other = ReadMqttCredentials(path);
    if (other.Ok() != accepted || (accepted && other->user != credentials.user) ||
        other.Problem() != problem) {
        __builtin_trap();
    }
    return 0;
}
