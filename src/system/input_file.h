// Opening the files a run reads: only regular files, and never in a way that
// can hang on a FIFO or a device that has nothing to give.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace sys {

// Opens a regular file for reading. Anything else (a folder, a FIFO, a device)
// is refused: null, with errno set (EISDIR for a folder, EINVAL otherwise) and
// `what`, when given, saying what was found ("a folder", "a FIFO", ...).
std::FILE* openRegularFile(const char* path, std::string* what = nullptr);

// What stands at a path, for a message after a file could not be opened:
// "no such file", "a folder", "a FIFO", ... or the system's reason; empty
// when it is a regular file that opens.
std::string describeUnreadable(const char* path);

// Reads a whole regular file of at most `limit` bytes; false with a message
// naming the path and what was found there.
bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, size_t limit, std::string& error);

}  // namespace sys
