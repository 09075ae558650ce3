// Starts a windows program the way a console parent does, for
// scripts/ci-windows.sh: in a console of its own whose code page is 437 (or,
// with --no-console, in none, as a windows parent), with either no standard
// handles (a console program starting a windows one) or only standard output,
// sent to a pipe (a parent that redirects one stream). --ctrl-c-after MS
// presses Ctrl+C in the console that long after the start. When the program
// has ended, prints on its own standard output:
//   status N
//   codepage N          the console's output code page after the run
//   ctrl-c sent         when it was, while the program ran
//   console | LINE      each non-blank line the console shows
//   pipe | LINE         each line that came through the pipe
//   start_check [--no-console] [--stdout-pipe] [--ctrl-c-after MS] PROGRAM [ARGUMENT]...
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

namespace {

HANDLE report = INVALID_HANDLE_VALUE;

void say(const std::string& text)
{
    DWORD written = 0;
    WriteFile(report, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

std::string utf8(const std::wstring& text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

void sayLines(const char* tag, const std::string& text)
{
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (!line.empty()) say(std::string(tag) + " | " + line + "\n");
        start = end + 1;
    }
}

std::wstring quoted(const wchar_t* argument)
{
    std::wstring a = argument;
    if (!a.empty() && a.find_first_of(L" \t\"") == std::wstring::npos) return a;
    std::wstring out = L"\"";
    for (const wchar_t c : a) {
        if (c == L'"') out += L'\\';
        out += c;
    }
    return out + L"\"";
}

// Whether the program file is a windows program (the GUI subsystem) rather
// than a console one, by its PE header.
bool windowsProgram(const wchar_t* path)
{
    const HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    unsigned char head[1024] = {};
    DWORD n = 0;
    ReadFile(file, head, sizeof head, &n, nullptr);
    CloseHandle(file);
    if (n < 64 || head[0] != 'M' || head[1] != 'Z') return false;
    const DWORD pe = head[60] | head[61] << 8 | head[62] << 16 | static_cast<DWORD>(head[63]) << 24;
    // The subsystem is 68 bytes into the optional header, itself 24 bytes in.
    if (pe > n - 94 || std::memcmp(head + pe, "PE\0\0", 4) != 0) return false;
    const unsigned subsystem = head[pe + 92] | head[pe + 93] << 8;
    return subsystem == IMAGE_SUBSYSTEM_WINDOWS_GUI;
}

BOOL WINAPI outlive(DWORD) { return TRUE; }

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    report = GetStdHandle(STD_OUTPUT_HANDLE);
    int first = 1;
    const bool noConsole = first < argc && std::wstring(argv[first]) == L"--no-console";
    if (noConsole) ++first;
    const bool pipeOut = first < argc && std::wstring(argv[first]) == L"--stdout-pipe";
    if (pipeOut) ++first;
    int ctrlCAfter = -1;
    if (first + 1 < argc && std::wstring(argv[first]) == L"--ctrl-c-after") {
        ctrlCAfter = _wtoi(argv[first + 1]);
        first += 2;
    }
    if (first >= argc) {
        std::fputs("usage: start_check [--no-console] [--stdout-pipe] [--ctrl-c-after MS] PROGRAM [ARGUMENT]...\n",
                   stderr);
        return 2;
    }
    std::wstring command;
    for (int i = first; i < argc; ++i) command += (i > first ? L" " : L"") + quoted(argv[i]);

    // A console of this program's own, as cmd has one.
    FreeConsole();
    if (!noConsole && !AllocConsole()) {
        std::fprintf(stderr, "start_check: no console: error %lu\n", GetLastError());
        return 2;
    }
    if (!noConsole) SetConsoleOutputCP(437);
    // This program outlives the Ctrl+C it presses (a handler, which the
    // program started does not inherit).
    SetConsoleCtrlHandler(outlive, TRUE);
    const HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);

    STARTUPINFOW start{};
    start.cb = sizeof start;
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (pipeOut) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return 2;
        SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        start.dwFlags = STARTF_USESTDHANDLES;
        start.hStdInput = nullptr;
        start.hStdOutput = writeEnd;
        start.hStdError = nullptr;
    }
    PROCESS_INFORMATION child{};
    // Windows gives a windows program no console, not even its parent's; wine
    // would attach it to this one unless told. Detached, it finds the console
    // only by attaching to its parent's, as on Windows. A console program
    // shares this one.
    const DWORD flags = windowsProgram(argv[first]) ? DETACHED_PROCESS : 0;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, pipeOut, flags, nullptr, nullptr, &start, &child)) {
        std::fprintf(stderr, "start_check: cannot start %ls: error %lu\n", argv[first], GetLastError());
        return 2;
    }
    std::string piped;
    std::thread reader;
    if (pipeOut) {
        CloseHandle(writeEnd);
        reader = std::thread([&] {
            char buffer[4096];
            DWORD n = 0;
            while (ReadFile(readEnd, buffer, sizeof buffer, &n, nullptr) && n > 0) piped.append(buffer, n);
        });
    }
    bool ctrlCSent = false;
    if (ctrlCAfter >= 0 && WaitForSingleObject(child.hProcess, static_cast<DWORD>(ctrlCAfter)) == WAIT_TIMEOUT)
        ctrlCSent = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
    WaitForSingleObject(child.hProcess, INFINITE);
    DWORD status = 0;
    GetExitCodeProcess(child.hProcess, &status);
    if (reader.joinable()) reader.join();

    say("status " + std::to_string(status) + "\n");
    say("codepage " + std::to_string(GetConsoleOutputCP()) + "\n");
    if (ctrlCSent) say("ctrl-c sent\n");
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(screen, &info)) {
        const int width = info.dwSize.X;
        for (SHORT row = 0; row < info.dwSize.Y && row <= info.dwCursorPosition.Y; ++row) {
            std::wstring line(static_cast<size_t>(width), L' ');
            DWORD got = 0;
            ReadConsoleOutputCharacterW(screen, line.data(), static_cast<DWORD>(width), COORD{0, row}, &got);
            line.resize(got);
            sayLines("console", utf8(line));
        }
    }
    sayLines("pipe", piped);
    return 0;
}
