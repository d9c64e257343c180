#pragma once

#include <string>

namespace platform {

// The folder that holds the file at path: "." for a bare name, "/" for a name at the root.
std::string FolderOf(const std::string& path);

// Whether a new file may be made beside the one at path (its folder exists and this process
// may write and enter it), which every file that is replaced by a rename, or that keeps a log
// beside it, needs; else false with *error "FOLDER: reason".
bool FolderTakesNewFiles(const std::string& path, std::string* error);

}  // namespace platform
