// dadado.com: the console companion of dadado.exe. dadado.exe is a windows
// program, so that Explorer opens no console window for it; but cmd and
// PowerShell neither wait for such a program nor show what it prints. Typed as
// "dadado" in a console, this one runs first (.COM comes before .EXE): it
// starts dadado.exe beside it with the same arguments and standard handles,
// waits for it and ends with its status, so the prompt comes back when the
// show has finished, as on Linux.
#include <windows.h>

#include <string>
#include <vector>

namespace {

void say(const std::wstring& text)
{
    const HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    if (err == nullptr || err == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    if (!WriteConsoleW(err, text.c_str(), static_cast<DWORD>(text.size()), &written, nullptr)) {
        // Not a console: the text goes as UTF-8, as the show's own does.
        const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                          nullptr);
        std::string bytes(static_cast<size_t>(n > 0 ? n : 0), '\0');
        if (n > 0)
            WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), n, nullptr,
                                nullptr);
        WriteFile(err, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
}

std::wstring systemMessage(DWORD code)
{
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n && text ? std::wstring(text, n) : L"error " + std::to_wstring(code);
    if (text) LocalFree(text);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L'.'))
        message.pop_back();
    return message;
}

// The command line past its first word (the program's name), by the rules
// Windows parses it with: quotes group, and nothing escapes inside the name.
const wchar_t* argumentsOf(const wchar_t* line)
{
    bool quoted = false;
    for (; *line; ++line) {
        if (*line == L'"') quoted = !quoted;
        else if (!quoted && (*line == L' ' || *line == L'\t')) break;
    }
    return line;
}

// The console's Ctrl+C and Ctrl+Break reach dadado.exe too, which ends
// cleanly; this one waits for it to do so. (A handler, not SetConsoleCtrlHandler
// with none: that would pass "ignore Ctrl+C" on to dadado.exe.)
BOOL WINAPI waitForShow(DWORD) { return TRUE; }

}  // namespace

int wmain()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) {
            say(L"dadado: cannot find the program's own name: " + systemMessage(GetLastError()) + L"\r\n");
            return 1;
        }
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    std::wstring exe(path.data(), path.size());
    const size_t dot = exe.find_last_of(L".\\/");
    if (dot != std::wstring::npos && exe[dot] == L'.') exe.resize(dot);
    exe += L".exe";

    std::wstring command = L"\"" + exe + L"\"" + argumentsOf(GetCommandLineW());
    STARTUPINFOW start{};
    start.cb = sizeof start;
    // The handles this program was given, whatever they are (the console, a
    // file, a pipe, none), go on as they are.
    const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    HANDLE handles[3];
    for (int i = 0; i < 3; ++i) {
        handles[i] = GetStdHandle(which[i]);
        if (handles[i] != nullptr && handles[i] != INVALID_HANDLE_VALUE)
            SetHandleInformation(handles[i], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    start.dwFlags = STARTF_USESTDHANDLES;
    start.hStdInput = handles[0];
    start.hStdOutput = handles[1];
    start.hStdError = handles[2];
    PROCESS_INFORMATION show{};
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &start, &show)) {
        say(L"dadado: cannot start " + exe + L": " + systemMessage(GetLastError()) + L"\r\n");
        return 1;
    }
    SetConsoleCtrlHandler(waitForShow, TRUE);
    CloseHandle(show.hThread);
    WaitForSingleObject(show.hProcess, INFINITE);
    DWORD status = 1;
    if (!GetExitCodeProcess(show.hProcess, &status)) status = 1;
    CloseHandle(show.hProcess);
    return static_cast<int>(status);
}
