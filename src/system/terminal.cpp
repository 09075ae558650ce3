#include "system/terminal.h"

#include "system/output_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <termios.h>
#endif

#include <atomic>
#include <cerrno>
#include <exception>
#include <new>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sys {

bool isTerminal(int fd)
{
#ifdef _WIN32
    const intptr_t handle = _get_osfhandle(fd);
    DWORD mode = 0;
    return handle != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
#else
    return isatty(fd) != 0;
#endif
}

namespace {

// The length of the UTF-8 sequence at `at`, or 0 when it is none (or a C1
// control character, which a terminal would act on).
size_t utf8Length(std::string_view text, size_t at)
{
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    else return 0;
    if (at + length > text.size()) return 0;
    for (size_t i = 1; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    const unsigned char second = byte(at + 1);
    if (lead == 0xC2 && second < 0xA0) return 0;   // C1 controls
    if (lead == 0xE0 && second < 0xA0) return 0;   // overlong
    if (lead == 0xED && second >= 0xA0) return 0;  // surrogates
    if (lead == 0xF0 && second < 0x90) return 0;   // overlong
    if (lead == 0xF4 && second >= 0x90) return 0;  // past U+10FFFF
    return length;
}

const char* programName = "";

#ifdef _WIN32
// A windows program started without a console or redirection (from Explorer)
// has no standard output at all: its texts go nowhere, which is no error.
bool noStandardOutput()
{
    const intptr_t handle = _get_osfhandle(_fileno(stdout));
    return handle == -1 || handle == -2 || handle == 0;
}
#endif

bool readerWentAway()
{
#ifdef _WIN32
    // Windows says nothing later about a pipe's reader; a failed write at the
    // time reported EPIPE.
    return false;
#else
    struct stat st {};
    if (fstat(STDOUT_FILENO, &st) != 0 || !(S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode))) return false;
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    return poll(&out, 1, 0) == 1 && (out.revents & POLLERR);
#endif
}

void checkStandardOutput()
{
#ifdef _WIN32
    if (noStandardOutput()) return;
#endif
    errno = 0;
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
    int why = errno;
    // A write that failed earlier, while the text was being printed, leaves
    // only the stream's error flag; a pipe whose reader went away still says
    // so to poll.
    if (failed && why == 0 && readerWentAway()) why = EPIPE;
    if (!failed || why == EPIPE) return;
    std::fprintf(stderr, "%s: cannot write to standard output: %s\n", programName, std::strerror(why ? why : EIO));
    _exit(1);
}

}  // namespace

std::string printable(std::string_view text, size_t limit)
{
    std::string out;
    size_t shown = 0;
    for (size_t i = 0; i < text.size();) {
        if (shown == limit) {
            out += "…";
            break;
        }
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
            ++i;
        } else if (const size_t n = c >= 0x80 ? utf8Length(text, i) : 0; n > 0) {
            out.append(text.substr(i, n));
            i += n;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            out += escaped;
            ++i;
        }
        ++shown;
    }
    return out;
}

namespace {

const char* oomProgram = "dadado";
std::atomic<const char*> currentActivity{"starting"};

[[noreturn]] void onTerminate()
{
    bool outOfMemory = false;
    if (const std::exception_ptr thrown = std::current_exception()) {
        try {
            std::rethrow_exception(thrown);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        } catch (...) {
        }
    }
    if (!outOfMemory) std::abort();
    // Nothing here may need more memory.
    std::fprintf(stderr, "%s: out of memory while %s\n", oomProgram, currentActivity.load());
    std::fflush(stderr);
    removeUnfinishedFiles();
#if defined(_WIN32) || defined(__EMSCRIPTEN__)
    _exit(1);
#else
    // The quick exit also removes the unfinished files of the writer's copies
    // in the loaded modules (the recorder's).
    std::quick_exit(1);
#endif
}

}  // namespace

void endOutOfMemoryCalmly(const char* program)
{
    oomProgram = program;
    std::set_terminate(onTerminate);
}

void setActivity(const char* activity) { currentActivity = activity; }

void report(const char* program, std::string_view message)
{
    std::fprintf(stderr, "%s: %s\n", program, printable(message, 4000).c_str());
}

void openClosedStandardDescriptors()
{
#ifdef _WIN32
    // The C runtime keeps descriptors 0 to 2 for the standard streams whether
    // or not they have a handle: no file opened later can take their place.
#else
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        // open takes the lowest free descriptor, which is this one.
        if (opened >= 0 && opened != fd) ::close(opened);
    }
#endif
}

void checkStandardOutputAtExit(const char* program)
{
#ifndef _WIN32
    // A write past the file-size limit (ulimit -f), to a standard stream or
    // an output, then fails with EFBIG and is reported like a full disk,
    // instead of the signal ending the program unannounced.
    signal(SIGXFSZ, SIG_IGN);
#endif
    programName = program;
    static bool registered = false;
    if (!registered) std::atexit(checkStandardOutput);
    registered = true;
}

bool inputIsTerminal() { return isTerminal(STDIN_FILENO); }

int readInputByte(bool& ended)
{
    unsigned char c = 0;
#ifndef _WIN32
    if (isatty(STDIN_FILENO)) {
        termios saved{};
        if (tcgetattr(STDIN_FILENO, &saved) == 0) {
            termios raw = saved;
            raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
            raw.c_cc[VMIN] = 1;
            raw.c_cc[VTIME] = 0;
            tcsetattr(STDIN_FILENO, TCSANOW, &raw);
            const ssize_t n = read(STDIN_FILENO, &c, 1);
            tcsetattr(STDIN_FILENO, TCSANOW, &saved);
            return n == 1 ? c : -1;
        }
    }
#endif
    if (read(STDIN_FILENO, &c, 1) != 1) {
        ended = true;
        return -1;
    }
    return c;
}

bool waitForInput(bool terminal, int ms)
{
#ifdef _WIN32
    // A console read would block: the caller's other keys only.
    (void)terminal;
    Sleep(static_cast<DWORD>(ms));
    return false;
#else
    pollfd in{STDIN_FILENO, POLLIN, 0};
    if (terminal) return poll(&in, 1, ms) > 0;
    poll(nullptr, 0, ms);
    return false;
#endif
}

}  // namespace sys
