#include "system/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#endif

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sys {
namespace {

// The temporary files being written, where a signal handler can read them: a
// path is filled in before its slot is marked used, and unmarked before it is
// reused.
constexpr int SlotCount = 32;
char slotPaths[SlotCount][PATH_MAX];
volatile sig_atomic_t slotUsed[SlotCount];

#ifdef _WIN32
// The signals Windows raises: Ctrl+C, Ctrl+Break and a request to end.
constexpr int CleanupSignals[] = {SIGINT, SIGTERM, SIGBREAK};
constexpr int SignalCount = sizeof CleanupSignals / sizeof CleanupSignals[0];
void (*previousActions[SignalCount])(int);
#else
constexpr int CleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT};
constexpr int SignalCount = sizeof CleanupSignals / sizeof CleanupSignals[0];
struct sigaction previousActions[SignalCount];
#endif
bool cleanupInstalled = false;

void removeActiveTemps()
{
    for (int i = 0; i < SlotCount; ++i)
        if (slotUsed[i]) unlink(slotPaths[i]);
}

void onEndingSignal(int sig)
{
    removeActiveTemps();
    // Whatever was there before (the default, or another writer's handler)
    // then ends the program as the signal would have.
    for (int i = 0; i < SignalCount; ++i)
#ifdef _WIN32
        if (CleanupSignals[i] == sig) signal(sig, previousActions[i]);
#else
        if (CleanupSignals[i] == sig) sigaction(sig, &previousActions[i], nullptr);
#endif
    raise(sig);
}

void installCleanup()
{
    if (cleanupInstalled) return;
    cleanupInstalled = true;
    // Exits that do not unwind (an error routine's exit) leave nothing either.
    std::atexit(removeActiveTemps);
#ifdef _WIN32
    for (int i = 0; i < SignalCount; ++i) {
        previousActions[i] = signal(CleanupSignals[i], onEndingSignal);
        // A signal the user chose to ignore stays ignored.
        if (previousActions[i] == SIG_IGN) signal(CleanupSignals[i], SIG_IGN);
    }
#else
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < SignalCount; ++i) {
        sigaction(CleanupSignals[i], nullptr, &previousActions[i]);
        // A signal the user chose to ignore (nohup) stays ignored.
        if (previousActions[i].sa_handler == SIG_IGN) continue;
        sigaction(CleanupSignals[i], &action, nullptr);
    }
#endif
}

int claimSlot(const std::string& path)
{
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < SlotCount; ++i) {
        if (slotUsed[i]) continue;
        std::memcpy(slotPaths[i], path.c_str(), path.size() + 1);
        slotUsed[i] = 1;
        return i;
    }
    return -1;
}

void releaseSlot(int slot)
{
    if (slot >= 0) slotUsed[slot] = 0;
}

#ifdef _WIN32
// The errno value closest to a Windows error, for the messages.
int errnoFor(DWORD code)
{
    switch (code) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_INVALID_NAME: return EINVAL;
    case ERROR_WRITE_PROTECT: return EROFS;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_TOO_MANY_OPEN_FILES: return EMFILE;
    default: return EIO;
    }
}

// Makes PATH.tmp-XXXXXX beside the target, a name no file had: CREATE_NEW fails
// on any name that exists, and another is tried. The file may be deleted while
// open (the signal and exit clean-up does that); Windows removes it at close.
int makeTemporary(const std::string& path, std::string& name)
{
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static uint64_t counter = 0;
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    uint64_t seed = static_cast<uint64_t>(now.QuadPart) ^ (uint64_t{GetCurrentProcessId()} << 32);
    for (int attempt = 0; attempt < 100; ++attempt) {
        uint64_t bits = seed + ++counter * 0x9E3779B97F4A7C15ull;
        bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ull;
        bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBull;
        bits ^= bits >> 31;
        name = path + ".tmp-";
        for (int i = 0; i < 6; ++i, bits /= 62) name += Letters[bits % 62];
        const HANDLE handle = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                          nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
            errno = errnoFor(code);
            return -1;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
        if (fd < 0) {
            CloseHandle(handle);
            DeleteFileA(name.c_str());
            errno = EMFILE;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}
#else
mode_t creationMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}
#endif

// Why an existing target may not be written, or empty when it may.
std::string refusal(const std::string& path, bool replace)
{
    struct stat st {};
#ifdef _WIN32
    // A device (NUL, CON, COM1, a pipe) has nothing for stat to show: what
    // opening the name gives tells.
    const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
        const DWORD type = GetFileType(handle);
        CloseHandle(handle);
        if (type == FILE_TYPE_CHAR) return "cannot write " + path + ": it is a device, not a regular file";
        if (type == FILE_TYPE_PIPE) return "cannot write " + path + ": it is a pipe, not a regular file";
    }
    // What a link points to is what the C runtime shows; the rename replaces
    // the link itself.
    if (stat(path.c_str(), &st) != 0) return {};
    const struct stat& shown = st;
#else
    if (lstat(path.c_str(), &st) != 0) return {};
    struct stat shown = st;
    // A link to a regular file is replaced as a file would be (the link itself,
    // never what it points to).
    if (S_ISLNK(st.st_mode) && stat(path.c_str(), &shown) != 0) shown = st;
#endif
    if (!S_ISREG(shown.st_mode)) return "cannot write " + path + ": it is " + describeFileType(shown) + ", not a regular file";
    if (!replace) return path + " exists (use --force to replace it)";
    return {};
}

// Gives the finished file its name; without `replace` an existing file is never
// overwritten, not even one that appeared meanwhile.
int moveIntoPlace(const char* from, const char* to, bool replace)
{
#ifdef _WIN32
    // Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail.
    if (MoveFileExA(from, to, replace ? MOVEFILE_REPLACE_EXISTING : 0)) return 0;
    return errnoFor(GetLastError());
#else
    if (replace) return std::rename(from, to) == 0 ? 0 : errno;
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    if (link(from, to) == 0) {
        unlink(from);
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // A file system without hard links: check, then rename.
    struct stat st {};
    if (lstat(to, &st) == 0) return EEXIST;
    return std::rename(from, to) == 0 ? 0 : errno;
#endif
}

}  // namespace

std::string describeFileType(const struct stat& st)
{
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
#ifdef S_ISSOCK
    if (S_ISSOCK(st.st_mode)) return "a socket";
#endif
#ifdef S_ISLNK
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
#endif
    return "not a regular file";
}

OutputFile::~OutputFile() { discard(); }

std::string OutputFile::message(int error) const
{
    if (error == EEXIST) return path_ + " exists (use --force to replace it)";
    return "cannot write " + path_ + ": " + std::strerror(error);
}

bool OutputFile::open(const std::string& path, bool replace, std::string& error)
{
    discard();
    path_ = path;
    replace_ = replace;
    failure_ = 0;
    if (path.empty()) {
        error = "cannot write a file without a name";
        return false;
    }
    if (const std::string why = refusal(path, replace); !why.empty()) {
        error = why;
        return false;
    }
    // Beside the target, so that the rename stays on one file system.
#ifdef _WIN32
    std::string name;
    const int fd = makeTemporary(path, name);
#else
    std::string name = path + ".tmp-XXXXXX";
    const int fd = mkstemp(name.data());
#endif
    if (fd < 0) {
        error = message(errno);
        return false;
    }
    tempPath_ = name;
    installCleanup();
    slot_ = claimSlot(tempPath_);
    if (slot_ < 0) {
        ::close(fd);
        unlink(tempPath_.c_str());
        error = message(path.size() >= PATH_MAX ? ENAMETOOLONG : EMFILE);
        return false;
    }
#ifndef _WIN32
    fchmod(fd, creationMode());
#endif
    stream_ = fdopen(fd, "w+b");
    if (!stream_) {
        const int why = errno;
        ::close(fd);
        discard();
        error = message(why);
        return false;
    }
    return true;
}

bool OutputFile::write(const void* bytes, size_t size)
{
    if (failure_) return false;
    if (!stream_) {
        fail(EBADF);
        return false;
    }
    if (size > 0 && std::fwrite(bytes, 1, size, stream_) != size) fail(errno ? errno : EIO);
    return failure_ == 0;
}

void OutputFile::fail(int error)
{
    if (!failure_) failure_ = error ? error : EIO;
}

bool OutputFile::closeStream(std::string& error)
{
    if (stream_) {
        errno = 0;
        if (std::fflush(stream_) != 0 || std::ferror(stream_)) fail(errno);
        if (std::fclose(stream_) != 0) fail(errno);
        stream_ = nullptr;
    }
    if (failure_) {
        error = message(failure_);
        return false;
    }
    return true;
}

bool OutputFile::commit(std::string& error)
{
    if (!isOpen()) {
        error = "cannot write " + (path_.empty() ? std::string("a file") : path_) + ": it was never opened";
        return false;
    }
    bool ok = closeStream(error);
    if (ok) {
        // The target may have changed while this was written.
        if (std::string why = refusal(path_, replace_); !why.empty()) {
            error = why;
            ok = false;
        } else if (const int why = moveIntoPlace(tempPath_.c_str(), path_.c_str(), replace_); why != 0) {
            error = message(why);
            ok = false;
        }
    }
    if (!ok) {
        unlink(tempPath_.c_str());
    }
    releaseSlot(slot_);
    slot_ = -1;
    return ok;
}

void OutputFile::discard()
{
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (slot_ >= 0) {
        unlink(tempPath_.c_str());
        releaseSlot(slot_);
        slot_ = -1;
    }
}

bool writeWholeFile(const std::string& path, const void* bytes, size_t size, bool replace, std::string& error)
{
    OutputFile out;
    if (!out.open(path, replace, error)) return false;
    out.write(bytes, size);
    return out.commit(error);
}

}  // namespace sys
