// Every file the program and its tools write goes through here: a unique
// temporary file beside the target, every write, flush and close checked, and
// a rename at the end. An existing target is replaced only when asked (the
// --force of the command line), and never when it is not a regular file. The
// temporary file is removed on every error, when the program exits without
// finishing it, and on the signals that end a program from outside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#ifdef _WIN32
// There "stat" names the 64-bit structure, by a macro of this header.
#include <sys/stat.h>
#else
struct stat;
#endif

namespace sys {

// What stands at a path that is not a regular file, for messages: "a folder",
// "a FIFO", "a device", "a socket", "a symbolic link", "not a regular file".
// Empty for a regular file.
std::string describeFileType(const struct stat& st);

// A folder the program writes into, held open by a descriptor: the files
// made in it stay in it whatever happens to the path meanwhile (a folder
// renamed, a link swapped in).
class Folder {
public:
    Folder() = default;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    ~Folder();

    // The folder at `path` as the user named it (links in it are followed),
    // made with the folders above it where missing when `make`. False with a
    // message that names the path.
    bool open(const std::string& path, bool make, std::string& error);
    // The folders of `relative` ("a/b") below `root`, made where missing;
    // none of them may be a symbolic link or anything else but a folder, so
    // nothing is ever written outside `root`.
    bool openBelow(const Folder& root, const std::string& relative, std::string& error);
    bool isOpen() const;
    const std::string& path() const { return path_; }
    // A name in this folder, for messages and for libraries that open files
    // by name.
    std::string pathOf(const std::string& name) const;
#ifndef _WIN32
    int descriptor() const { return fd_; }
#endif

private:
    std::string path_;
#ifndef _WIN32
    int fd_ = -1;
#else
    bool open_ = false;
#endif
};

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile();

    // Checks the target and makes the temporary file. `replace`: an existing
    // regular file may be replaced. False with a message that names the path.
    bool open(const std::string& path, bool replace, std::string& error);
    // The same for `name` in `folder`, which must stay open until the file is
    // committed or discarded. `name` is a plain name, no folder part.
    bool open(const Folder& folder, const std::string& name, bool replace, std::string& error);
    bool isOpen() const { return slot_ >= 0; }
    // The stream of the temporary file, for fprintf, fseek and the like. A
    // writer that uses it directly reports its failures with `fail`, or they
    // are found by ferror when the file is committed.
    std::FILE* stream() const { return stream_; }
    const std::string& path() const { return path_; }
    const std::string& tempPath() const { return tempPath_; }

    // Writes and remembers the first failure; false once anything failed.
    bool write(const void* bytes, size_t size);
    // A failure seen by the caller (errno style); the first one is kept.
    void fail(int error);
    bool failed() const { return failure_ != 0; }

    // Closes the stream only, for writers that reopen the temporary file by
    // its name (a library writing it); commit then renames what they wrote.
    bool closeStream(std::string& error);
    // Flushes, closes and renames into place: true only when all of it worked.
    // On failure the temporary file is gone and the message says why.
    bool commit(std::string& error);
    // Drops the temporary file; the target stays as it was.
    void discard();

private:
    std::string message(int error) const;

    std::FILE* stream_ = nullptr;
    // The folder of an open() by path, held here; otherwise the caller's.
    Folder ownFolder_;
    const Folder* folder_ = nullptr;
    std::string name_;
    std::string tempName_;
    std::string path_;
    std::string tempPath_;
    bool replace_ = false;
    int failure_ = 0;
    int slot_ = -1;
};

// Removes every temporary file still being written, for an ending that runs
// no destructors (a terminate handler).
void removeUnfinishedFiles();

// A whole file in one go, by the same rules.
bool writeWholeFile(const std::string& path, const void* bytes, size_t size, bool replace, std::string& error);

}  // namespace sys
