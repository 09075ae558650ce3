/*
 * Gives a Windows program its parent's console, its own folder as the current one, and its peak
 * memory use. The console step leaves the earlier code page in a variable that an exit handler
 * reads, since such a handler takes no arguments. A failure in the folder step comes back as false
 * with the system's message; a failed memory query gives 0.
 */
#include "host/windows/windows_start.h"

#ifdef _WIN32

#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace host {

namespace {

UINT savedOutputCodePage = 0;

void restoreCodePage()
{
    if (savedOutputCodePage) SetConsoleOutputCP(savedOutputCodePage);
}

bool usable(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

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
    // Output already sent to a file or a pipe stays there.
    const bool outGiven = usable(STD_OUTPUT_HANDLE);
    // Asked before AttachConsole, which can itself change the standard handles.
    const bool errGiven = usable(STD_ERROR_HANDLE);
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        if (!outGiven && !std::freopen("CONOUT$", "w", stdout)) std::clearerr(stdout);
        if (!errGiven && !std::freopen("CONOUT$", "w", stderr)) std::clearerr(stderr);
        // The texts are UTF-8; the console shows them as such, and goes back to
        // its own code page when the program ends.
        const UINT current = GetConsoleOutputCP();
        if (current != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
            savedOutputCodePage = current;
            std::atexit(restoreCodePage);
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

size_t peakMemoryBytes()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.PeakWorkingSetSize;
}

}  // namespace host

#endif
