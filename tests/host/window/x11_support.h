// A private X server for the tests, and what they need to look at windows on
// it: xwd grabs, and the message a window manager's close button sends.
#pragma once

#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xlib.h>

extern char** environ;

namespace x11_support {

namespace fs = std::filesystem;

inline std::string run(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}

inline bool have(const char* program)
{
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A private X server for the whole suite, so the tests never touch the
// desktop they run on.
class Xvfb {
public:
    static Xvfb& instance()
    {
        static Xvfb server;
        return server;
    }
    bool running() const { return pid_ > 0; }
    const std::string& display() const { return display_; }

private:
    Xvfb()
    {
        if (!have("Xvfb")) return;
        // The server picks a free display number itself and tells it on a pipe,
        // so test processes running side by side never share one. -noreset:
        // an X server resets itself when its last client leaves, and refuses
        // connections meanwhile; a window closed and opened again (or xwd and
        // xdotool coming and going) must find it there.
        // Both ends close on exec; the server gets the writing end as fd 3 only.
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        const char* argv[] = {"Xvfb",         "-displayfd", "3",   "-screen",  "0",
                              "1600x1200x24", "-nolisten",  "tcp", "-noreset", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        pid_t pid = 0;
        if (posix_spawnp(&pid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        char c = 0;
        while (pid > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (pid > 0 && !number.empty()) {
            pid_ = pid;
            display_ = ":" + number;
            setenv("DISPLAY", display_.c_str(), 1);
        } else if (pid > 0) {
            waitpid(pid, nullptr, 0);
        }
    }
    ~Xvfb()
    {
        // A forked child that ends with exit() runs this too: only the process
        // that started the server stops it.
        if (pid_ > 0 && getpid() == owner_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid_ = 0;
    pid_t owner_ = getpid();
    std::string display_;
};

// Held by the tests that time things in real time and by the ones that keep
// every core busy (the encoders), so that ctest running tests side by side
// never starves a real-time test of the CPU. The lock file belongs to this
// build: other checkouts on the machine run their suites on their own.
class HeavyTestLock {
public:
    HeavyTestLock()
    {
        fd_ = ::open(DADADO_BUILD_DIR "/heavy-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ >= 0) flock(fd_, LOCK_EX);
    }
    ~HeavyTestLock()
    {
        if (fd_ >= 0) close(fd_);  // releases the lock
    }
    HeavyTestLock(const HeavyTestLock&) = delete;
    HeavyTestLock& operator=(const HeavyTestLock&) = delete;

private:
    int fd_ = -1;
};

// An image grabbed from the X server with xwd, as RGB24.
struct Grab {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

inline uint32_t be32(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) << 24 | uint32_t(uint8_t(s[at + 1])) << 16 | uint32_t(uint8_t(s[at + 2])) << 8 |
           uint8_t(s[at + 3]);
}

inline int shiftOf(uint32_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

inline Grab grabWindow(unsigned long id)
{
    Grab grab;
    const std::string xwd = run("xwd -silent -id " + std::to_string(id));
    if (xwd.size() < 100) return grab;
    const uint32_t headerSize = be32(xwd, 0);
    const uint32_t width = be32(xwd, 4 * 4);
    const uint32_t height = be32(xwd, 5 * 4);
    const uint32_t byteOrder = be32(xwd, 7 * 4);
    const uint32_t bitsPerPixel = be32(xwd, 11 * 4);
    const uint32_t bytesPerLine = be32(xwd, 12 * 4);
    const uint32_t masks[3] = {be32(xwd, 14 * 4), be32(xwd, 15 * 4), be32(xwd, 16 * 4)};
    const uint32_t colours = be32(xwd, 19 * 4);
    const size_t data = headerSize + size_t{colours} * 12;
    if (bitsPerPixel != 32 || xwd.size() < data + size_t{bytesPerLine} * height) return grab;
    grab.width = int(width);
    grab.height = int(height);
    grab.rgb.resize(size_t{width} * height * 3);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = data + size_t{y} * bytesPerLine + x * 4;
            const uint8_t* b = reinterpret_cast<const uint8_t*>(xwd.data() + at);
            const uint32_t pixel = byteOrder == 0 ? (b[0] | b[1] << 8 | b[2] << 16 | uint32_t(b[3]) << 24)
                                                  : (uint32_t(b[0]) << 24 | b[1] << 16 | b[2] << 8 | b[3]);
            for (int c = 0; c < 3; ++c)
                grab.rgb[(size_t{y} * width + x) * 3 + c] = uint8_t((pixel & masks[c]) >> shiftOf(masks[c]));
        }
    return grab;
}

// The id of the visible window whose name matches `pattern` (a regular
// expression, as xdotool takes it), waited for until `giveUp` says so; empty
// then. SDL may replace the window it made first (when a renderer needs
// another kind), so an id is looked up again each time it is needed.
inline std::string findWindow(const std::string& pattern, const std::function<bool()>& giveUp)
{
    while (!giveUp()) {
        std::string id = run("xdotool search --onlyvisible --name '" + pattern + "' 2>/dev/null | tail -1");
        while (!id.empty() && (id.back() == '\n' || id.back() == ' ')) id.pop_back();
        if (!id.empty()) return id;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return {};
}

// An X error while sending (the window gone, or replaced by SDL with a new
// one) is told to the caller; Xlib's own handler would end the process.
inline bool& xErrorSeen()
{
    static bool seen = false;
    return seen;
}
inline int noteXError(Display*, XErrorEvent*)
{
    xErrorSeen() = true;
    return 0;
}

// What a window manager sends when its close button is pressed. False when
// the window was not there to take it.
inline bool pressCloseButton(unsigned long window)
{
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (!x11) return false;
    auto openDisplay = reinterpret_cast<Display* (*)(const char*)>(dlsym(x11, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<Atom (*)(Display*, const char*, Bool)>(dlsym(x11, "XInternAtom"));
    auto sendEvent = reinterpret_cast<Status (*)(Display*, Window, Bool, long, XEvent*)>(dlsym(x11, "XSendEvent"));
    auto sync = reinterpret_cast<int (*)(Display*, Bool)>(dlsym(x11, "XSync"));
    auto setErrorHandler = reinterpret_cast<XErrorHandler (*)(XErrorHandler)>(dlsym(x11, "XSetErrorHandler"));
    auto closeDisplay = reinterpret_cast<int (*)(Display*)>(dlsym(x11, "XCloseDisplay"));
    bool sent = false;
    if (openDisplay && internAtom && sendEvent && sync && setErrorHandler && closeDisplay) {
        if (Display* display = openDisplay(nullptr)) {
            xErrorSeen() = false;
            const XErrorHandler previous = setErrorHandler(noteXError);
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = window;
            event.xclient.message_type = internAtom(display, "WM_PROTOCOLS", False);
            event.xclient.format = 32;
            event.xclient.data.l[0] = static_cast<long>(internAtom(display, "WM_DELETE_WINDOW", False));
            event.xclient.data.l[1] = CurrentTime;
            sent = sendEvent(display, window, False, NoEventMask, &event) != 0;
            sync(display, False);
            sent = sent && !xErrorSeen();
            setErrorHandler(previous);
            closeDisplay(display);
        }
    }
    dlclose(x11);
    return sent;
}

}  // namespace x11_support
