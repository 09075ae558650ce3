/*
 * Opens files for reading by descriptor first and checks the type on that open descriptor, so the
 * file checked is the file read. The other two functions go through openRegularFile: one opens and
 * closes a file just to learn the reason for a refusal, the other loads the contents into a
 * vector. Reasons travel back as text in `what`, with errno set beside it.
 */
#include "system/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "system/output_file.h"

namespace sys {

std::FILE* openRegularFile(const char* path, std::string* what)
{
    if (!path) {
        errno = EINVAL;
        return nullptr;
    }
#ifdef _WIN32
    // Windows opens no folder as a file, and a pipe's open does not wait.
    const int fd = ::_open(path, _O_RDONLY | _O_BINARY | _O_NOINHERIT);
    if (fd < 0) {
        // Saved first, since the stat below may overwrite errno.
        const int why = errno;
        struct stat st {};
        if (why != ENOENT && stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
            if (what) *what = describeFileType(st);
            errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
            return nullptr;
        }
        if (what) *what = why == ENOENT ? "no such file" : std::strerror(why);
        errno = why;
        return nullptr;
    }
#else
    // Non-blocking, so that a FIFO nobody writes to does not hold the open.
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (what) *what = errno == ENOENT ? "no such file" : std::strerror(errno);
        return nullptr;
    }
#endif
    struct stat st {};
    // A folder opens read-only without error on POSIX, so it is caught here rather than at the
    // open.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        if (what) *what = describeFileType(st);
        ::close(fd);
        errno = why;
        return nullptr;
    }
#ifndef _WIN32
    // The type is known now, so the stream gets ordinary blocking reads.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
#endif
    std::FILE* file = fdopen(fd, "rb");
    if (!file) {
        const int why = errno;
        if (what) *what = std::strerror(why);
        ::close(fd);
        errno = why;
    }
    return file;
}

std::string describeUnreadable(const char* path)
{
    std::string what;
    if (std::FILE* file = openRegularFile(path, &what)) {
        std::fclose(file);
        return {};
    }
    return what;
}

bool readWholeFile(const std::string& path, std::vector<uint8_t>& bytes, size_t limit, std::string& error)
{
    std::string what;
    std::FILE* file = openRegularFile(path.c_str(), &what);
    if (!file) {
        error = path + ": " + what;
        return false;
    }
    struct stat st {};
    // Checked before the resize, so an oversized file costs no memory; with a limit of 100, 100
    // bytes pass and 101 do not.
    if (fstat(fileno(file), &st) != 0 || st.st_size < 0 || static_cast<uint64_t>(st.st_size) > limit) {
        std::fclose(file);
        error = path + ": file too large";
        return false;
    }
    bytes.resize(static_cast<size_t>(st.st_size));
    // An empty file skips the read and succeeds with an empty vector.
    const size_t got = bytes.empty() ? 0 : std::fread(bytes.data(), 1, bytes.size(), file);
    const bool failed = std::ferror(file) != 0;
    // Taken before fclose, which may change errno.
    const int why = errno;
    std::fclose(file);
    if (failed || got != bytes.size()) {
        error = path + ": cannot read" + (failed ? std::string(" (") + std::strerror(why) + ")" : " (it got shorter)");
        return false;
    }
    return true;
}

}  // namespace sys
