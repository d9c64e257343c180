/*
 * Finds the folder of a path by its last slash, then uses access() to check that this process may
 * write and enter it.
 */
#include "platform/file_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // For example, "/x" gives "/" and "a/b" gives "a".
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool FolderTakesNewFiles(const std::string& path, std::string* error) {
    const std::string folder = FolderOf(path);
    if (::access(folder.c_str(), W_OK | X_OK) == 0) return true;
    if (error) *error = folder + ": " + std::strerror(errno);
    return false;
}

}  // namespace platform
