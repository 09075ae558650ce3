#include "host/windows/windows_start.h"

#ifdef _WIN32

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <psapi.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace host {

namespace {

UINT savedOutputCodePage = 0;
// The standard handles as the program got them, for a round of --loop.
HANDLE givenHandles[3] = {};
constexpr DWORD StandardHandles[3] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
// A round of --loop started by the first process has this in its environment.
constexpr const wchar_t* LoopRoundVariable = L"DADADO_LOOP_ROUND";
// A round's status that asks for the next round.
constexpr int AnotherRoundStatus = 0x4C6F6F70;

void restoreCodePage()
{
    if (savedOutputCodePage) SetConsoleOutputCP(savedOutputCodePage);
}

// Ctrl+C and its kin end the program without its exit functions: the code
// page goes back here, and the event on to the handlers before this one (the
// C runtime's, which runs the program's signal handlers).
BOOL WINAPI restoreCodePageOnEnding(DWORD)
{
    restoreCodePage();
    return FALSE;
}

bool usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

std::wstring wide(const std::string& text)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

// `stream` (descriptor `fd`) written to the console this program attached to.
void writeToConsole(std::FILE* stream, int fd, DWORD which)
{
    if (std::freopen("CONOUT$", "w", stream)) return;
#ifndef _UCRT
    // Some C runtimes (wine's) reopen no stream that started without a
    // handle: the console then goes in under the stream's own descriptor.
    const HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                       nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return;
    const int opened = _open_osfhandle(reinterpret_cast<intptr_t>(console), _O_WRONLY | _O_TEXT);
    if (opened < 0) {
        CloseHandle(console);
        return;
    }
    if (_dup2(opened, fd) == 0) {
        stream->_file = fd;
        std::clearerr(stream);
        SetStdHandle(which, reinterpret_cast<HANDLE>(_get_osfhandle(fd)));
    }
    _close(opened);
#endif
}

// The console's Ctrl+C reaches the round as well, which ends cleanly and
// gives its status; the first process waits for that.
BOOL WINAPI waitForRound(DWORD) { return TRUE; }

std::string lastError()
{
    // Read first, because a later system call may replace the code.
    const DWORD code = GetLastError();
    char* text = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = n && text ? std::string(text, n) : "error " + std::to_string(code);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

}  // namespace

WindowsStart windowsStart()
{
    WindowsStart start;
    for (int i = 0; i < 3; ++i) givenHandles[i] = GetStdHandle(StandardHandles[i]);
    // Output already sent to a file or a pipe stays there.
    const bool outGiven = usable(givenHandles[1]);
    const bool errGiven = usable(givenHandles[2]);
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!outGiven) writeToConsole(stdout, 1, STD_OUTPUT_HANDLE);
        if (!errGiven) writeToConsole(stderr, 2, STD_ERROR_HANDLE);
        // The texts are UTF-8; the console shows them as such, and goes back to
        // its own code page when the program ends.
        const UINT current = GetConsoleOutputCP();
        if (current != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
            savedOutputCodePage = current;
            std::atexit(restoreCodePage);
            // Handlers run last added first; the C runtime adds its own when a
            // signal is first set, so it is made to add it now.
            signal(SIGINT, signal(SIGINT, SIG_DFL));
            SetConsoleCtrlHandler(restoreCodePageOnEnding, TRUE);
        }
        start.fromConsole = true;
    } else {
        start.fromConsole = outGiven || errGiven;
    }
    return start;
}

bool changeToExeFolder(std::string& error)
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            error = "cannot find the program's own folder: " + lastError();
            return false;
        }
        // A path that was cut returns the buffer's full size, so a smaller count means it is
        // whole. The buffer grows 260, 520, 1040.
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    // The slash stays in the folder's name: C:\dadado.exe gives C:\, while C: alone would mean
    // that drive's current folder.
    size_t slash = path.size();
    while (slash > 0 && path[slash - 1] != L'\\' && path[slash - 1] != L'/') --slash;
    if (slash == 0) return true;
    std::wstring folder(path.data(), slash);
    if (!SetCurrentDirectoryW(folder.c_str())) {
        error = "cannot change to the program's own folder: " + lastError();
        return false;
    }
    return true;
}

int startNextRound(const std::string& startDir)
{
    if (GetEnvironmentVariableW(LoopRoundVariable, nullptr, 0) > 0) return AnotherRoundStatus;
    std::vector<wchar_t> exe(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, exe.data(), static_cast<DWORD>(exe.size()));
        if (n == 0) {
            std::fprintf(stderr, "dadado: cannot start the show again: %s\n", lastError().c_str());
            return 1;
        }
        if (n < exe.size()) break;
        exe.resize(exe.size() * 2);
    }
    SetEnvironmentVariableW(LoopRoundVariable, L"1");
    STARTUPINFOW start{};
    start.cb = sizeof start;
    start.dwFlags = STARTF_USESTDHANDLES;
    for (int i = 0; i < 3; ++i)
        if (usable(givenHandles[i])) SetHandleInformation(givenHandles[i], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    start.hStdInput = givenHandles[0];
    start.hStdOutput = givenHandles[1];
    start.hStdError = givenHandles[2];
    const std::wstring folder = wide(startDir);
    SetConsoleCtrlHandler(waitForRound, TRUE);
    for (;;) {
        std::wstring command = GetCommandLineW();
        PROCESS_INFORMATION round{};
        if (!CreateProcessW(exe.data(), command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                            folder.empty() ? nullptr : folder.c_str(), &start, &round)) {
            std::fprintf(stderr, "dadado: cannot start the show again: %s\n", lastError().c_str());
            return 1;
        }
        CloseHandle(round.hThread);
        WaitForSingleObject(round.hProcess, INFINITE);
        DWORD status = 1;
        if (!GetExitCodeProcess(round.hProcess, &status)) status = 1;
        CloseHandle(round.hProcess);
        if (static_cast<int>(status) != AnotherRoundStatus) return static_cast<int>(status);
    }
}

size_t peakMemoryBytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.PeakWorkingSetSize;
}

}  // namespace host

#endif
