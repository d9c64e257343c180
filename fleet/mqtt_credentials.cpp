#include "fleet/mqtt_credentials.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/bounded_file.h"

namespace {

constexpr size_t kLargestCredentialsFile = 4096;

// Closes the descriptor on every way out.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

Result<MqttCredentials> Parse(const std::string& path, const std::string& text) {
    MqttCredentials credentials;
    bool hasUser = false;
    bool hasPassword = false;
    size_t start = 0;
    for (int number = 1; start < text.size(); ++number) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const size_t equals = line.find('=');
        const std::string key = line.substr(0, equals);
        const std::string where = path + ":" + std::to_string(number) + ": ";
        bool* seen = key == "user" ? &hasUser : key == "password" ? &hasPassword : nullptr;
        // The line itself is never echoed: it may be the password.
        if (equals == std::string::npos || seen == nullptr) {
            return Fail(where + "expected user=NAME or password=SECRET");
        }
        if (*seen) return Fail(where + key + " given twice");
        *seen = true;
        (key == "user" ? credentials.user : credentials.password) = line.substr(equals + 1);
    }
    if (!hasUser || credentials.user.empty()) return Fail(path + ": no user=NAME line");
    if (!hasPassword) return Fail(path + ": no password=SECRET line");
    return credentials;
}

}  // namespace

Result<MqttCredentials> ReadMqttCredentials(const std::string& path) {
    // The mode is checked on the file that is read, not on a name that could change between.
    Descriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    if (file.fd < 0) return Fail(path + ": " + std::strerror(errno));
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) return Fail(path + ": " + std::strerror(errno));
    if (!S_ISREG(status.st_mode)) return Fail(path + ": not a regular file");
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
        return Fail(path + ": group or others may access it (mode " + mode +
                    "); it holds a password: chmod 600 " + path);
    }
    std::string text;
    std::string problem;
    if (platform::ReadBoundedStream(file.fd, path, kLargestCredentialsFile, &text, &problem) !=
        platform::FileRead::Ok) {
        return Fail(problem);
    }
    return Parse(path, text);
}
