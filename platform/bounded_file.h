#pragma once

#include <cstddef>
#include <string>

namespace platform {

// How reading a whole file ended. Missing is its own outcome: for some files (a state file
// before the first start) absence is normal, while every other failure is an error.
enum class FileRead { Ok, Missing, Failed };

// Reads a whole regular file of at most maxBytes into *content. Anything else (a directory,
// device, FIFO or socket, also behind a symbolic link; a larger file; a read error) fails
// without reading more than maxBytes + 1 bytes, and *error says why in one line, naming the
// file: "PATH: not a regular file", "PATH: larger than 16 MiB", "PATH: Permission denied".
// Opening never blocks, not even on a FIFO without a writer.
FileRead ReadBoundedFile(const std::string& path, size_t maxBytes, std::string* content,
                         std::string* error);

// The same for an open descriptor (standard input, say), which may be anything readable;
// name is used in the error text. Reads until end of file or until more than maxBytes came.
FileRead ReadBoundedStream(int fd, const std::string& name, size_t maxBytes, std::string* content,
                           std::string* error);

// "16 MiB", "64 KiB", "300 bytes": how the size caps read in messages.
std::string SizeText(size_t bytes);

}  // namespace platform
