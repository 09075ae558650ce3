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

#include <atomic>
#include <cerrno>
#include <filesystem>
#include <utility>
#include <time.h>
#include <cstdlib>
#include <cstring>

namespace sys {
namespace {

// The temporary files being written, where a signal handler can read them: a
// name is filled in before its slot is marked used, and unmarked before it is
// reused. On Windows the whole path; elsewhere the name in its folder, whose
// descriptor stays open while the slot is used.
constexpr int SlotCount = 32;
char slotPaths[SlotCount][PATH_MAX];
#ifndef _WIN32
int slotFolders[SlotCount];
#endif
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
#ifdef _WIN32
        if (slotUsed[i]) unlink(slotPaths[i]);
#else
        if (slotUsed[i]) unlinkat(slotFolders[i], slotPaths[i], 0);
#endif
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
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
    // An ending without destructors (out of memory on a worker thread) too:
    // each copy of the writer, the loaded modules' included, registers its own.
    std::at_quick_exit(removeActiveTemps);
#endif
#ifndef _WIN32
    // A file over the size limit (ulimit -f) then fails its write with EFBIG,
    // reported like a full disk, instead of ending the program unannounced.
    signal(SIGXFSZ, SIG_IGN);
#endif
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

int claimSlot(int folder, const std::string& path)
{
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < SlotCount; ++i) {
        if (slotUsed[i]) continue;
        std::memcpy(slotPaths[i], path.c_str(), path.size() + 1);
#ifndef _WIN32
        slotFolders[i] = folder;
#else
        (void)folder;
#endif
        slotUsed[i] = 1;
        return i;
    }
    return -1;
}

void releaseSlot(int slot)
{
    if (slot >= 0) slotUsed[slot] = 0;
}

// The six letters of a temporary file's name, different at every call.
std::string temporarySuffix()
{
    static const char Letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint64_t> counter{0};
#ifdef _WIN32
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const uint64_t seed = static_cast<uint64_t>(now.QuadPart) ^ (uint64_t{GetCurrentProcessId()} << 32);
#else
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const uint64_t seed = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 20) ^
                          (static_cast<uint64_t>(getpid()) << 40);
#endif
    uint64_t bits = seed + ++counter * 0x9E3779B97F4A7C15ull;
    bits = (bits ^ (bits >> 30)) * 0xBF58476D1CE4E5B9ull;
    bits = (bits ^ (bits >> 27)) * 0x94D049BB133111EBull;
    bits ^= bits >> 31;
    std::string suffix = ".tmp-";
    for (int i = 0; i < 6; ++i, bits /= 62) suffix += Letters[bits % 62];
    return suffix;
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
int makeTemporary(const Folder& folder, const std::string& target, std::string& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + temporarySuffix();
        const std::string path = folder.pathOf(name);
        const HANDLE handle = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                          FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            const DWORD code = GetLastError();
            if (code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS) continue;
            errno = errnoFor(code);
            return -1;
        }
        const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDWR | _O_BINARY);
        if (fd < 0) {
            CloseHandle(handle);
            DeleteFileA(path.c_str());
            errno = EMFILE;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}
#else
// Makes NAME.tmp-XXXXXX in the folder, a name no file had, never through a
// link; its mode follows the umask, as any new file's.
int makeTemporary(const Folder& folder, const std::string& target, std::string& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = target + temporarySuffix();
        const int fd = openat(folder.descriptor(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}
#endif

#ifdef _WIN32
// Why `path` is no file to write when it names a device (NUL, CON, COM1, a
// pipe), which has nothing for stat to show and no folder of its own (NUL
// made absolute is \\.\NUL): what opening the name gives tells. Empty
// otherwise.
std::string deviceRefusal(const std::string& path)
{
    const HANDLE handle = CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return {};
    const DWORD type = GetFileType(handle);
    CloseHandle(handle);
    if (type == FILE_TYPE_CHAR) return "cannot write " + path + ": it is a device, not a regular file";
    if (type == FILE_TYPE_PIPE) return "cannot write " + path + ": it is a pipe, not a regular file";
    return {};
}
#endif

// Why an existing target may not be written, or empty when it may.
std::string refusal(const Folder& folder, const std::string& name, const std::string& path, bool replace)
{
    struct stat st {};
#ifdef _WIN32
    if (std::string why = deviceRefusal(path); !why.empty()) return why;
    // What a link points to is what the C runtime shows; the rename replaces
    // the link itself.
    (void)folder;
    (void)name;
    if (stat(path.c_str(), &st) != 0) return {};
    const struct stat& shown = st;
#else
    (void)path;
    if (fstatat(folder.descriptor(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
    struct stat shown = st;
    // A link to a regular file is replaced as a file would be (the link itself,
    // never what it points to).
    if (S_ISLNK(st.st_mode) && fstatat(folder.descriptor(), name.c_str(), &shown, 0) != 0) shown = st;
#endif
    if (!S_ISREG(shown.st_mode))
        return "cannot write " + path + ": it is " + describeFileType(shown) + ", not a regular file";
    if (!replace) return path + " exists (use --force to replace it)";
    return {};
}

// Gives the finished file its name; without `replace` an existing file is never
// overwritten, not even one that appeared meanwhile.
int moveIntoPlace(const Folder& folder, const std::string& fromName, const std::string& toName, bool replace)
{
#ifdef _WIN32
    const std::string from = folder.pathOf(fromName), to = folder.pathOf(toName);
    // Without MOVEFILE_REPLACE_EXISTING an existing target makes the move fail.
    if (MoveFileExA(from.c_str(), to.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0)) return 0;
    return errnoFor(GetLastError());
#else
    const int dir = folder.descriptor();
    const char* from = fromName.c_str();
    const char* to = toName.c_str();
    if (replace) return renameat(dir, from, dir, to) == 0 ? 0 : errno;
#ifdef RENAME_NOREPLACE
    if (renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
#endif
    if (linkat(dir, from, dir, to, 0) == 0) {
        unlinkat(dir, from, 0);
        return 0;
    }
    if (errno == EEXIST) return EEXIST;
    // A file system without hard links: check, then rename.
    struct stat st {};
    if (fstatat(dir, to, &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    return renameat(dir, from, dir, to) == 0 ? 0 : errno;
#endif
}

void removeTemporary(const Folder& folder, const std::string& name)
{
#ifdef _WIN32
    unlink(folder.pathOf(name).c_str());
#else
    unlinkat(folder.descriptor(), name.c_str(), 0);
#endif
}

bool isSeparator(char c)
{
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

}  // namespace

void removeUnfinishedFiles() { removeActiveTemps(); }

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

Folder::Folder(Folder&& other) noexcept { *this = std::move(other); }

Folder& Folder::operator=(Folder&& other) noexcept
{
    if (this == &other) return *this;
#ifdef _WIN32
    open_ = std::exchange(other.open_, false);
#else
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
#endif
    path_ = std::move(other.path_);
    return *this;
}

Folder::~Folder()
{
#ifndef _WIN32
    if (fd_ >= 0) ::close(fd_);
#endif
}

bool Folder::isOpen() const
{
#ifdef _WIN32
    return open_;
#else
    return fd_ >= 0;
#endif
}

std::string Folder::pathOf(const std::string& name) const
{
    if (path_.empty() || path_ == ".") return name;
    return isSeparator(path_.back()) ? path_ + name : path_ + "/" + name;
}

bool Folder::open(const std::string& path, bool make, std::string& error)
{
    *this = Folder();
    const std::string shown = path.empty() ? std::string(".") : path;
    if (make) {
        std::error_code ec;
        std::filesystem::create_directories(shown, ec);
        if (ec) {
            error = "cannot make the folder " + shown + ": " + ec.message();
            return false;
        }
    }
#ifdef _WIN32
    std::error_code ec;
    if (!std::filesystem::is_directory(shown, ec)) {
        error = "cannot open the folder " + shown + ": " + (ec ? ec.message() : std::string("not a folder"));
        return false;
    }
    open_ = true;
#else
    fd_ = ::open(shown.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) {
        error = "cannot open the folder " + shown + ": " + std::strerror(errno);
        return false;
    }
#endif
    path_ = shown;
    return true;
}

bool Folder::openBelow(const Folder& root, const std::string& relative, std::string& error)
{
    *this = Folder();
    std::string at = root.path_;
#ifndef _WIN32
    int fd = fcntl(root.fd_, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        error = "cannot open the folder " + at + ": " + std::strerror(errno);
        return false;
    }
#endif
    size_t start = 0;
    while (start < relative.size()) {
        size_t end = start;
        while (end < relative.size() && !isSeparator(relative[end])) ++end;
        const std::string part = relative.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".") continue;
        at = at.empty() || at == "." ? part : at + "/" + part;
        if (part == "..") {
            error = at + ": leads out of " + root.path_ + "; nothing written under it";
#ifndef _WIN32
            ::close(fd);
#endif
            return false;
        }
#ifdef _WIN32
        // What stands there may be a folder only, never a link or junction.
        DWORD attributes = GetFileAttributesA(at.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            if (!CreateDirectoryA(at.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
                error = at + ": cannot make the folder (" + std::strerror(errnoFor(GetLastError())) + ")";
                return false;
            }
            attributes = GetFileAttributesA(at.c_str());
        }
        if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY) ||
            (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            error = at + ": " +
                    (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
                         ? "a link"
                         : "not a folder") +
                    ", not a folder; nothing written under it";
            return false;
        }
#else
        int next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0 && errno == ENOENT) {
            if (mkdirat(fd, part.c_str(), 0777) != 0 && errno != EEXIST) {
                error = at + ": cannot make the folder (" + std::strerror(errno) + ")";
                ::close(fd);
                return false;
            }
            next = openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        }
        if (next < 0) {
            const int why = errno;
            struct stat st {};
            if ((why == ELOOP || why == ENOTDIR) && fstatat(fd, part.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                !S_ISDIR(st.st_mode))
                error = at + ": " + describeFileType(st) + ", not a folder; nothing written under it";
            else error = at + ": cannot open the folder (" + std::strerror(why) + ")";
            ::close(fd);
            return false;
        }
        ::close(fd);
        fd = next;
#endif
    }
#ifdef _WIN32
    open_ = true;
#else
    fd_ = fd;
#endif
    path_ = at;
    return true;
}

OutputFile::~OutputFile() { discard(); }

std::string OutputFile::message(int error) const
{
    if (error == EEXIST) return path_ + " exists (use --force to replace it)";
    // A file over the size limit (ulimit -f) is told like a full disk.
    if (error == EFBIG) return "cannot write " + path_ + ": " + std::strerror(error) + " (the file-size limit)";
    return "cannot write " + path_ + ": " + std::strerror(error);
}

bool OutputFile::open(const std::string& path, bool replace, std::string& error)
{
    discard();
    path_ = path;
    if (path.empty()) {
        error = "cannot write a file without a name";
        return false;
    }
    size_t cut = path.size();
    while (cut > 0 && !isSeparator(path[cut - 1])) --cut;
    const std::string name = path.substr(cut);
    if (name.empty() || name == "." || name == "..") {
        error = "cannot write " + path + ": it names a folder, not a file";
        return false;
    }
    // The folder part as given: "a/" for "a/b", "/" for "/b", "." for "b".
    const std::string parent = cut > 0 ? path.substr(0, cut) : std::string(".");
    std::string why;
#ifdef _WIN32
    if (why = deviceRefusal(path); !why.empty()) {
        error = why;
        return false;
    }
#endif
    if (!ownFolder_.open(parent, false, why)) {
        error = "cannot write " + path + ": " + why;
        return false;
    }
    return open(ownFolder_, name, replace, error);
}

bool OutputFile::open(const Folder& folder, const std::string& name, bool replace, std::string& error)
{
    if (&folder != &ownFolder_) {
        discard();
        ownFolder_ = Folder();
        path_ = folder.pathOf(name);
    }
    folder_ = &folder;
    name_ = name;
    replace_ = replace;
    failure_ = 0;
    if (const std::string why = refusal(folder, name, path_, replace); !why.empty()) {
        error = why;
        return false;
    }
    // Beside the target, so that the rename stays in one folder.
    std::string temporary;
    const int fd = makeTemporary(folder, name, temporary);
    if (fd < 0) {
        error = message(errno);
        return false;
    }
    tempName_ = temporary;
    tempPath_ = folder.pathOf(temporary);
    installCleanup();
#ifdef _WIN32
    slot_ = claimSlot(-1, tempPath_);
#else
    slot_ = claimSlot(folder.descriptor(), tempName_);
#endif
    if (slot_ < 0) {
        ::close(fd);
        removeTemporary(folder, tempName_);
        error = message(tempPath_.size() >= PATH_MAX ? ENAMETOOLONG : EMFILE);
        return false;
    }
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
        if (std::string why = refusal(*folder_, name_, path_, replace_); !why.empty()) {
            error = why;
            ok = false;
        } else if (const int why = moveIntoPlace(*folder_, tempName_, name_, replace_); why != 0) {
            error = message(why);
            ok = false;
        }
    }
    if (!ok) removeTemporary(*folder_, tempName_);
    releaseSlot(slot_);
    slot_ = -1;
    return ok;
}

void OutputFile::discard()
{
    if (stream_) std::fclose(stream_);
    stream_ = nullptr;
    if (slot_ >= 0) {
        removeTemporary(*folder_, tempName_);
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
