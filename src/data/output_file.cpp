#include "data/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace data {
namespace {

// The temporary files being written, where a signal handler can read them: a
// path is filled in before its slot is marked used, and unmarked before it is
// reused.
constexpr int SlotCount = 32;
char slotPaths[SlotCount][PATH_MAX];
volatile sig_atomic_t slotUsed[SlotCount];

constexpr int CleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT};
constexpr int SignalCount = sizeof CleanupSignals / sizeof CleanupSignals[0];
struct sigaction previousActions[SignalCount];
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
        if (CleanupSignals[i] == sig) sigaction(sig, &previousActions[i], nullptr);
    raise(sig);
}

void installCleanup()
{
    if (cleanupInstalled) return;
    cleanupInstalled = true;
    // Exits that do not unwind (an error routine's exit) leave nothing either.
    std::atexit(removeActiveTemps);
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < SignalCount; ++i) {
        sigaction(CleanupSignals[i], nullptr, &previousActions[i]);
        // A signal the user chose to ignore (nohup) stays ignored.
        if (previousActions[i].sa_handler == SIG_IGN) continue;
        sigaction(CleanupSignals[i], &action, nullptr);
    }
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

mode_t creationMode()
{
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

// Why an existing target may not be written, or empty when it may.
std::string refusal(const std::string& path, bool replace)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) return {};
    struct stat shown = st;
    // A link to a regular file is replaced as a file would be (the link itself,
    // never what it points to).
    if (S_ISLNK(st.st_mode) && stat(path.c_str(), &shown) != 0) shown = st;
    if (!S_ISREG(shown.st_mode)) return "cannot write " + path + ": it is " + describeFileType(shown) + ", not a regular file";
    if (!replace) return path + " exists (use --force to replace it)";
    return {};
}

// Gives the finished file its name; without `replace` an existing file is never
// overwritten, not even one that appeared meanwhile.
int moveIntoPlace(const char* from, const char* to, bool replace)
{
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
}

}  // namespace

std::string describeFileType(const struct stat& st)
{
    if (S_ISREG(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) return "a folder";
    if (S_ISFIFO(st.st_mode)) return "a FIFO";
    if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    if (S_ISLNK(st.st_mode)) return "a symbolic link";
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
    std::string name = path + ".tmp-XXXXXX";
    const int fd = mkstemp(name.data());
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
    fchmod(fd, creationMode());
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

}  // namespace data
