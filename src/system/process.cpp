/*
 * Starts a child process and polls it without blocking, with one implementation for Windows and
 * one for POSIX systems. A successful start keeps the process handle or id in handle_, where
 * nonzero means running, so another start is refused until ended has seen the exit. That call
 * hands out the status once and zeroes handle_; later calls return false until a new start.
 */
#include "system/process.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

#include <cerrno>
#include <cstring>

namespace sys {

#if defined(_WIN32)

namespace {

// One argument as the C runtime's command-line parser reads it back.
std::wstring quoted(const std::string& arg)
{
    std::wstring wide;
    if (const int n = MultiByteToWideChar(CP_UTF8, 0, arg.c_str(), -1, nullptr, 0); n > 0) {
        wide.resize(static_cast<size_t>(n));
        MultiByteToWideChar(CP_UTF8, 0, arg.c_str(), -1, wide.data(), n);
        // Length -1 makes the conversion count the terminating null too, which must not end up
        // inside the command line.
        wide.pop_back();
    }
    std::wstring out = L"\"";
    size_t slashes = 0;
    for (wchar_t c : wide) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        // Backslashes are special only before a quote: n of them become 2n+1 there, so one
        // backslash and a quote turn into three backslashes and the quote. Before other characters
        // they stay as they are.
        out.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        out.push_back(c);
    }
    out.append(slashes * 2, L'\\');
    return out + L"\"";
}

}  // namespace

bool BackgroundProcess::start(const std::vector<std::string>& args, std::string& error)
{
    if (args.empty() || running()) return false;
    std::wstring line;
    for (const std::string& a : args) line += (line.empty() ? L"" : L" ") + quoted(a);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    // The command line goes in as a writable buffer because CreateProcessW may modify it.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &info)) {
        error = "cannot start " + args[0] + " (error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    CloseHandle(info.hThread);
    handle_ = reinterpret_cast<intptr_t>(info.hProcess);
    return true;
}

bool BackgroundProcess::ended(int& status)
{
    if (!running()) return false;
    const HANDLE process = reinterpret_cast<HANDLE>(handle_);
    if (WaitForSingleObject(process, 0) != WAIT_OBJECT_0) return false;
    DWORD code = 1;
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    handle_ = 0;
    status = static_cast<int>(code);
    return true;
}

BackgroundProcess::~BackgroundProcess()
{
    if (running()) CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

std::string ownExecutable()
{
    wchar_t path[MAX_PATH * 4];
    const DWORD n = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(sizeof path / sizeof path[0]));
    // A result equal to the buffer size means the path was cut off, so it counts as a failure.
    if (n == 0 || n >= sizeof path / sizeof path[0]) return {};
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(n), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(n), out.data(), bytes, nullptr, nullptr);
    return out;
}

#else

bool BackgroundProcess::start(const std::vector<std::string>& args, std::string& error)
{
    if (args.empty() || running()) return false;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // Spawn returns its error number directly, hence strerror(rc) below; argv[0] is taken as a
    // path, with no PATH search.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        error = "cannot start " + args[0] + ": " + std::strerror(rc);
        return false;
    }
    handle_ = pid;
    return true;
}

bool BackgroundProcess::ended(int& status)
{
    if (!running()) return false;
    int raw = 0;
    const pid_t got = waitpid(static_cast<pid_t>(handle_), &raw, WNOHANG);
    // Zero means still running, and an interrupted call is retried at the next poll. Other errors
    // count as ended, with status -1.
    if (got == 0 || (got < 0 && errno == EINTR)) return false;
    handle_ = 0;
    status = got > 0 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return true;
}

BackgroundProcess::~BackgroundProcess() = default;

std::string ownExecutable()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return {};
    return std::string(path, static_cast<size_t>(n));
}

#endif

}  // namespace sys
