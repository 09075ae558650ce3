#include "host/window/window_host.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/png_writer.h"
#include "host/scaler.h"
#include "host/window/text_render.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "system/terminal.h"

namespace host {
namespace {

constexpr int ScreenshotWidth = 1600;
constexpr int ScreenshotHeight = 1200;
// The device pulls 10 ms at a time; the queue is held near 27 ms just after a
// refresh's samples went in, about 15 ms on average, so with the device's own
// buffer the sound trails the picture by 20 to 30 ms.
constexpr int DeviceBufferFrames = 480;
constexpr double QueueTargetFrames = 1300.0;
// A device that is far behind (or a driver that does not play in real time)
// gets its backlog dropped instead of an ever longer delay.
constexpr uint32_t QueueLimitFrames = 48000 / 10;
// The picture follows the device by at most 0.1% in rate: any real sound card
// is far closer to its nominal rate than that, and a bogus one cannot drag the
// show's timing away from the wall clock.
constexpr double FollowGain = 0.02;
const int64_t MaxNudgeNanoseconds = RefreshClock::refreshToNanoseconds(1) / 1000;

// Probing for a display and a sound device makes some system libraries (ALSA,
// Wayland) print their own complaints; SDL keeps the one that matters.
class QuietStderr {
public:
    QuietStderr()
    {
        std::fflush(stderr);
        saved_ = dup(2);
        const int null = ::open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && null >= 0) dup2(null, 2);
        if (null >= 0) ::close(null);
    }
    ~QuietStderr()
    {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, 2);
            ::close(saved_);
        }
    }

private:
    int saved_ = -1;
};

bool exists(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

bool isModifierOnly(SDL_Keycode sym)
{
    switch (sym) {
    case SDLK_LCTRL:
    case SDLK_RCTRL:
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
    case SDLK_LALT:
    case SDLK_RALT:
    case SDLK_LGUI:
    case SDLK_RGUI:
    case SDLK_CAPSLOCK:
    case SDLK_NUMLOCKCLEAR:
    case SDLK_SCROLLLOCK:
    case SDLK_MODE:
    case SDLK_APPLICATION: return true;
    default: return false;
    }
}

// Whether the renderer draws on the CPU: SDL's software renderer, or OpenGL
// through Mesa's software rasterizers (what a machine without a graphics card,
// a virtual machine or Xvfb offers).
bool rendererDrawsOnCpu(SDL_Renderer* renderer)
{
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0) return false;
    if (info.flags & SDL_RENDERER_SOFTWARE) return true;
    if (!info.name || std::strncmp(info.name, "opengl", 6) != 0) return false;
    // The renderer's context is current on this thread once it exists.
    using GetString = const unsigned char* (*)(unsigned int);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned int GlRenderer = 0x1F01;
    const auto* name = getString && SDL_GL_GetCurrentContext() ? getString(GlRenderer) : nullptr;
    if (!name) return false;
    const std::string text(reinterpret_cast<const char*>(name));
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast", "SWR"})
        if (text.find(software) != std::string::npos) return true;
    return false;
}

// Whether a window manager looks after the window: on X11 one holds the
// WM_Sn selection of the window's screen. Without one nobody acts on SDL's
// request for fullscreen, while SDL goes on as if the window had the size of
// the screen. (Xlib is the library SDL itself loaded for the display.)
bool windowManagerRunning(SDL_Window* window)
{
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return true;
    void* xlib = SDL_LoadObject("libX11.so.6");
    if (!xlib) return true;
    using InternAtom = Atom (*)(Display*, const char*, Bool);
    using GetSelectionOwner = Window (*)(Display*, Atom);
    const auto internAtom = reinterpret_cast<InternAtom>(SDL_LoadFunction(xlib, "XInternAtom"));
    const auto getSelectionOwner = reinterpret_cast<GetSelectionOwner>(SDL_LoadFunction(xlib, "XGetSelectionOwner"));
    bool running = true;
    if (internAtom && getSelectionOwner) {
        Display* display = info.info.x11.display;
        const std::string selection = "WM_S" + std::to_string(DefaultScreen(display));
        running = getSelectionOwner(display, internAtom(display, selection.c_str(), False)) != None;
    }
    SDL_UnloadObject(xlib);
    return running;
#else
    (void)window;
    return true;
#endif
}

int softwareRendererIndex()
{
    for (int i = 0; i < SDL_GetNumRenderDrivers(); ++i) {
        SDL_RendererInfo info{};
        if (SDL_GetRenderDriverInfo(i, &info) == 0 && info.name && std::strcmp(info.name, "software") == 0) return i;
    }
    return -1;
}

// Keys the desktop sends for its own use (sound, media, brightness, launchers,
// its screenshot key): no key for the show, whatever reaches the window.
bool isDesktopKey(SDL_Keycode sym)
{
    switch (sym) {
    case SDLK_VOLUMEUP:
    case SDLK_VOLUMEDOWN:
    case SDLK_MUTE:
    case SDLK_AUDIOMUTE:
    case SDLK_AUDIONEXT:
    case SDLK_AUDIOPREV:
    case SDLK_AUDIOSTOP:
    case SDLK_AUDIOPLAY:
    case SDLK_AUDIOREWIND:
    case SDLK_AUDIOFASTFORWARD:
    case SDLK_MEDIASELECT:
    case SDLK_WWW:
    case SDLK_MAIL:
    case SDLK_CALCULATOR:
    case SDLK_COMPUTER:
    case SDLK_AC_SEARCH:
    case SDLK_AC_HOME:
    case SDLK_AC_BACK:
    case SDLK_AC_FORWARD:
    case SDLK_AC_STOP:
    case SDLK_AC_REFRESH:
    case SDLK_AC_BOOKMARKS:
    case SDLK_BRIGHTNESSDOWN:
    case SDLK_BRIGHTNESSUP:
    case SDLK_DISPLAYSWITCH:
    case SDLK_KBDILLUMTOGGLE:
    case SDLK_KBDILLUMDOWN:
    case SDLK_KBDILLUMUP:
    case SDLK_EJECT:
    case SDLK_SLEEP:
    case SDLK_POWER:
    case SDLK_APP1:
    case SDLK_APP2:
    case SDLK_PRINTSCREEN:
    case SDLK_HELP:
    case SDLK_MENU: return true;
    default: return false;
    }
}

constexpr int VolumeStep = 10;  // percent

using SteadyClock = std::chrono::steady_clock;
// The note over the window stays this long, then fades out.
constexpr auto OverlayHold = std::chrono::milliseconds(1500);
constexpr auto OverlayFade = std::chrono::milliseconds(400);
// In a window the pointer hides after this long without motion.
constexpr auto PointerIdle = std::chrono::seconds(2);

// Anything on the screen but blanks, or the cursor moved: the console wrote.
bool hasText(const platform::TextScreen& text)
{
    if (text.cursorRow != 0 || text.cursorColumn != 0) return true;
    for (const uint16_t cell : text.cells) {
        const uint8_t ch = static_cast<uint8_t>(cell);
        if (ch != ' ' && ch != 0) return true;
    }
    return false;
}

// The window's notes are drawn at a whole multiple of the font's size that
// suits the window: 8x16 below 960 rows, then twice that, and so on.
int noteScale(int outH) { return std::max(1, outH / 480); }

}  // namespace

WindowHost::WindowHost(const WindowOptions& options) : options_(options), volume_(std::clamp(options.volume, 0, 100))
{
    if (options.muted && volume_ > 0) std::swap(volume_, mutedVolume_);
}

std::optional<std::vector<std::string>> listAudioDevices(std::string& error)
{
    QuietStderr quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error = SDL_GetError();
        return std::nullopt;
    }
    std::vector<std::string> names;
    const int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 0)) names.emplace_back(name);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

std::unique_ptr<WindowHost> WindowHost::open(const WindowOptions& options, std::string& error)
{
    // Ctrl+C in the terminal keeps its usual meaning.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    {
        QuietStderr quiet;
        if (SDL_Init(SDL_INIT_VIDEO) != 0) {
            error = SDL_GetError();
            return nullptr;
        }
    }
    // SDL falls back to drivers that draw into memory; nobody would see that
    // window, unless someone asked for it by name.
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    if (driver && (!std::strcmp(driver, "offscreen") || !std::strcmp(driver, "dummy")) &&
        !(asked && !std::strcmp(asked, driver))) {
        error = std::string("only SDL's ") + driver + " video driver";
        SDL_Quit();
        return nullptr;
    }
#ifdef _WIN32
    // Windows has its video driver wherever it runs, a display or not (a
    // service, a remote shell, wine without X); only a window tells.
    if (SDL_Window* probe = SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN)) {
        SDL_DestroyWindow(probe);
    } else {
        // SDL's message adds whatever Windows last failed at, which misleads.
        error = "Windows creates no window here";
        SDL_Quit();
        return nullptr;
    }
#endif
    std::unique_ptr<WindowHost> host(new WindowHost(options));
    host->sdlVideo_ = true;
    host->openAudio();
    return host;
}

WindowHost::~WindowHost()
{
    noteState();
    if (audioDevice_) SDL_CloseAudioDevice(audioDevice_);
    if (windowTexture_) SDL_DestroyTexture(windowTexture_);
    if (prescaled_) SDL_DestroyTexture(prescaled_);
    if (screenTexture_) SDL_DestroyTexture(screenTexture_);
    if (textTexture_) SDL_DestroyTexture(textTexture_);
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    if (sdlVideo_) SDL_Quit();
}

void WindowHost::openAudio()
{
    std::string missed;
    {
        QuietStderr quiet;
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return;
        SDL_AudioSpec want{};
        want.freq = SampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = DeviceBufferFrames;
        SDL_AudioSpec have{};
        // SDL converts if the device wants something else; the show always
        // mixes 48 kHz stereo. A device asked for by name that is not there
        // (unplugged since) leaves the default device to play.
        if (!options_.audioDevice.empty()) {
            audioDevice_ = SDL_OpenAudioDevice(options_.audioDevice.c_str(), 0, &want, &have, 0);
            if (!audioDevice_) missed = SDL_GetError();
        }
        if (!audioDevice_) audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    if (!options_.audioDevice.empty() && !missed.empty())
        std::fprintf(stderr, "dadado: cannot open the audio device \"%s\" (%s); playing %s\n",
                     options_.audioDevice.c_str(), missed.c_str(),
                     audioDevice_ ? "on the default device" : "without sound");
}

void WindowHost::audioDeviceRemoved(uint32_t which, bool capture)
{
    if (!capture && audioDevice_ && which == audioDevice_) audioDeviceLost();
}

void WindowHost::audioDeviceLost()
{
    SDL_CloseAudioDevice(audioDevice_);
    audioDevice_ = 0;
    audioRunning_ = false;
    {
        QuietStderr quiet;
        SDL_AudioSpec want{};
        want.freq = SampleRate;
        want.format = AUDIO_S16SYS;
        want.channels = 2;
        want.samples = DeviceBufferFrames;
        SDL_AudioSpec have{};
        audioDevice_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    }
    // The show goes on either way; the next refresh's samples start the new
    // device as music starting does.
    const char* what = audioDevice_ ? "Sound device gone: playing on the default device"
                                    : "Sound device gone: playing without sound";
    std::fprintf(stderr, "dadado: %s\n", what);
    note(what);
}

void WindowHost::noteState()
{
    if (!options_.leftAt || !window_) return;
    WindowState& state = *options_.leftAt;
    state.known = true;
    const bool full = coversDisplay_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    state.fullscreen = full;
    if (coversDisplay_) {
        state.width = windowed_.w;
        state.height = windowed_.h;
        state.placed = true;
        state.x = windowed_.x;
        state.y = windowed_.y;
    } else if (!full) {
        SDL_GetWindowSize(window_, &state.width, &state.height);
        SDL_GetWindowPosition(window_, &state.x, &state.y);
        state.placed = true;
    } else {
        // Fullscreen under a window manager: the size it had is not told;
        // the size asked for at the start stands.
        state.width = options_.width;
        state.height = options_.height;
        state.placed = options_.placed;
        state.x = options_.x;
        state.y = options_.y;
    }
    state.muted = volume_ == 0 && mutedVolume_ > 0;
    state.volume = state.muted ? mutedVolume_ : volume_;
}

bool WindowHost::openWindow()
{
    int width = 1280;
    int height = 960;
    SDL_Rect usable{};
    if (options_.width > 0 && options_.height > 0) {
        // A size the user asked for is taken as it stands.
        width = options_.width;
        height = options_.height;
    } else if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
        // Room for the title bar and frame.
        const FrameSize fit = fitFourThree(std::min(width, usable.w), std::min(height, usable.h - 48));
        width = fit.width;
        height = fit.height;
    }
    // Fullscreen is set up while the window is still hidden, as F11 makes it
    // (how depends on whether a window manager runs), so that its very first
    // frame already covers the display.
    const Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
    const int x = options_.placed ? options_.x : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    const int y = options_.placed ? options_.y : static_cast<int>(SDL_WINDOWPOS_CENTERED);
    window_ = SDL_CreateWindow(options_.title.c_str(), x, y, width, height, flags);
    if (!window_) {
        std::fprintf(stderr, "dadado: cannot open a window: %s\n", SDL_GetError());
        return false;
    }
    if (options_.fullscreen && !windowManagerRunning(window_)) {
        // Without a window manager, X keeps a new window where it was created:
        // moved before it is mapped, it still shows at its first place. So it
        // is made anew over the display, borderless, and F11 takes it back to
        // the centred window it would have been.
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds) == 0) {
            SDL_DestroyWindow(window_);
            windowed_ = {bounds.x + (bounds.w - width) / 2, bounds.y + (bounds.h - height) / 2, width, height};
            window_ = SDL_CreateWindow(options_.title.c_str(), bounds.x, bounds.y, bounds.w, bounds.h, flags);
            SDL_SetWindowBordered(window_, SDL_FALSE);
            if (!window_) {
                std::fprintf(stderr, "dadado: cannot open a window: %s\n", SDL_GetError());
                return false;
            }
            coversDisplay_ = true;
        }
    } else if (options_.fullscreen) {
        toggleFullscreen();
    }
    SDL_SetWindowMinimumSize(window_, 320, 240);
    SDL_ShowWindow(window_);
    pointerMoved_ = SteadyClock::now();
    updatePointer();
    if (!createRenderer()) {
        std::fprintf(stderr, "dadado: cannot draw in the window: %s\n", SDL_GetError());
        return false;
    }
    if (cpuScaling_) return true;
    screenTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                       platform::ScreenWidth, platform::ScreenHeight);
    textTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, TextScreenWidth,
                                     TextScreenHeight);
    if (screenTexture_) SDL_SetTextureScaleMode(screenTexture_, SDL_ScaleModeNearest);
    if (textTexture_) SDL_SetTextureScaleMode(textTexture_, SDL_ScaleModeNearest);
    return screenTexture_ != nullptr && textTexture_ != nullptr;
}

bool WindowHost::createRenderer()
{
    using Scaling = WindowOptions::Scaling;
    if (options_.scaling != Scaling::Cpu) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_TARGETTEXTURE);
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
        if (!renderer_) return false;
        cpuScaling_ = options_.scaling == Scaling::Automatic && rendererDrawsOnCpu(renderer_);
        if (!cpuScaling_) return true;
        // A renderer on the CPU spends most of a core on the two scaling passes
        // alone; the CPU's own single pass into SDL's plain software renderer
        // costs a fraction of that.
        SDL_DestroyRenderer(renderer_);
    }
    cpuScaling_ = true;
    // The software renderer draws into the window's surface; SDL would carry
    // that surface to the screen through OpenGL again unless told otherwise.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window_, softwareRendererIndex(), 0);
    if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    return renderer_ != nullptr;
}

void WindowHost::setVideoMode(int mode)
{
    // Nothing is drawn here: mode 13h shows at its first retrace, text mode
    // with the text screen that follows.
    mode_ = mode;
    if (mode != 0x13) haveFrame_ = false;
}

void WindowHost::showText(const platform::TextScreen& text)
{
    text_ = text;
    textChanged_ = true;
    if (!window_ && !windowFailed_) {
        if (!hasText(text)) return;
        windowFailed_ = !openWindow();
    }
    pumpEvents();
    present();
}

void WindowHost::retrace(const platform::ScanOut& shown)
{
    // Should the window fail, the show still runs, timed, with sound.
    if (!window_ && !windowFailed_) windowFailed_ = !openWindow();
    if (!haveFrame_ || std::memcmp(shown.screen, screen_.data(), platform::ScreenBytes) != 0 ||
        std::memcmp(shown.dac, dac_.data(), platform::DacBytes) != 0) {
        std::copy(shown.screen, shown.screen + platform::ScreenBytes, screen_.begin());
        std::copy(shown.dac, shown.dac + platform::DacBytes, dac_.begin());
        frameChanged_ = true;
    }
    haveFrame_ = true;
    lastRefresh_ = shown.refresh;
    if (audioRunning_ && ++refreshesWithoutAudio_ > 8) audioRunning_ = false;
    checkClip();

    pumpEvents();
    if (paused_) waitWhilePaused();
    updatePointer();
    clock_.waitFor(shown.refresh);
    // A slow display (software rendering, a remote X server) costs frames, never
    // time: a refresh that comes half a refresh late or more is not drawn.
    const auto due = clock_.deadline(shown.refresh);
    if (std::chrono::steady_clock::now() < due + (clock_.deadline(shown.refresh + 1) - due) / 2) present();
}

void WindowHost::present()
{
    if (!renderer_) return;
    const Uint32 flags = SDL_GetWindowFlags(window_);
    if (flags & (SDL_WINDOW_HIDDEN | SDL_WINDOW_MINIMIZED)) return;

    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    int outW = 0, outH = 0;
    SDL_GetRendererOutputSize(renderer_, &outW, &outH);
    // The 4:3 screen, centred, as large as the window allows; with the hint
    // below it at the end.
    const int hintRows = hint_ ? (TextCellHeight + 8) * noteScale(outH) * static_cast<int>(hintLines(outW, outH).size())
                               : 0;
    const int areaH = std::max(0, outH - hintRows);
    SDL_Rect dst{0, 0, outW, areaH};
    if (int64_t{outW} * 3 > int64_t{areaH} * 4) dst.w = static_cast<int>((int64_t{areaH} * 4 + 1) / 3);
    else dst.h = static_cast<int>((int64_t{outW} * 3 + 2) / 4);
    dst.x = (outW - dst.w) / 2;
    dst.y = (areaH - dst.h) / 2;
    if (dst.w > 0 && dst.h > 0) {
        if (mode_ == 0x13 && haveFrame_) {
            if (cpuScaling_) {
                drawScaledOnCpu(dst, screen_.data(), platform::ScreenWidth, platform::ScreenHeight, dac_.data(),
                                frameChanged_);
            } else {
                fillTexture(screenTexture_, screen_.data(), platform::ScreenWidth, platform::ScreenHeight, dac_.data());
                drawScaledByRenderer(dst, screenTexture_, platform::ScreenWidth, platform::ScreenHeight);
            }
            frameChanged_ = false;
        } else if (mode_ == 0x03) {
            const int64_t ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now().time_since_epoch()).count();
            const bool cursor = (ms / CursorBlinkMilliseconds) % 2 == 0;
            const bool changed = textChanged_ || cursor != cursorShown_;
            if (changed) {
                textPixels_.resize(size_t{TextScreenWidth} * TextScreenHeight);
                renderTextScreen(text_, cursor, textPixels_.data());
                cursorShown_ = cursor;
                textChanged_ = false;
            }
            if (cpuScaling_) {
                drawScaledOnCpu(dst, textPixels_.data(), TextScreenWidth, TextScreenHeight, textModeDac(), changed);
            } else {
                if (changed)
                    fillTexture(textTexture_, textPixels_.data(), TextScreenWidth, TextScreenHeight, textModeDac());
                drawScaledByRenderer(dst, textTexture_, TextScreenWidth, TextScreenHeight);
            }
        }
    }
    drawNotes(outW, outH, dst);
    SDL_RenderPresent(renderer_);
}

void WindowHost::drawScaledOnCpu(const SDL_Rect& dst, const uint8_t* source, int width, int height, const uint8_t* dac,
                                 bool changed)
{
    const bool resized = !scaler_ || scaler_->width() != dst.w || scaler_->height() != dst.h;
    if (resized || !windowTexture_) {
        if (windowTexture_) SDL_DestroyTexture(windowTexture_);
        // 0x00RRGGBB: the window surface's own format, copied without conversion.
        windowTexture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, dst.w,
                                           dst.h);
        if (!windowTexture_) return;
        windowTextureStale_ = true;
    }
    // The picture and the text screen take scalers of their own sizes.
    if (resized || scalerSourceWidth_ != width) {
        scaler_ = std::make_unique<Scaler>(dst.w, dst.h, width, height);
        scalerSourceWidth_ = width;
        windowTextureStale_ = true;
    }
    // The texture keeps its picture: the scaling runs again only for a new one.
    if (windowTextureStale_ || changed) {
        void* pixels = nullptr;
        int pitch = 0;
        if (SDL_LockTexture(windowTexture_, nullptr, &pixels, &pitch) != 0) return;
        scaler_->scaleXrgb(source, dac, static_cast<uint32_t*>(pixels), static_cast<size_t>(pitch));
        SDL_UnlockTexture(windowTexture_);
        windowTextureStale_ = false;
    }
    SDL_RenderCopy(renderer_, windowTexture_, nullptr, &dst);
}

void WindowHost::fillTexture(SDL_Texture* texture, const uint8_t* source, int width, int height, const uint8_t* dac)
{
    uint8_t rgb[platform::DacBytes];
    dacToRgb(dac, rgb);
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = 0xFF000000u | uint32_t{rgb[i * 3]} << 16 | uint32_t{rgb[i * 3 + 1]} << 8 | rgb[i * 3 + 2];
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture, nullptr, &pixels, &pitch) != 0) return;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(pixels) + y * pitch);
        const uint8_t* src = source + static_cast<size_t>(y) * static_cast<size_t>(width);
        for (int x = 0; x < width; ++x) row[x] = colours[src[x]];
    }
    SDL_UnlockTexture(texture);
}

void WindowHost::drawScaledByRenderer(const SDL_Rect& dst, SDL_Texture* source, int width, int height)
{
    const int kx = std::max(1, dst.w / width);
    const int ky = std::max(1, dst.h / height);
    if (width * kx != prescaledWidth_ || height * ky != prescaledHeight_ || !prescaled_) {
        if (prescaled_) SDL_DestroyTexture(prescaled_);
        prescaledWidth_ = width * kx;
        prescaledHeight_ = height * ky;
        prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET, prescaledWidth_,
                                       prescaledHeight_);
        if (prescaled_) SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    }
    if (prescaled_ && SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
        SDL_RenderCopy(renderer_, source, nullptr, nullptr);
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderCopy(renderer_, prescaled_, nullptr, &dst);
    } else {
        // No render targets on this renderer: plain nearest-neighbour.
        SDL_RenderCopy(renderer_, source, nullptr, &dst);
    }
}

void WindowHost::note(const std::string& text)
{
    overlay_ = text;
    overlayShown_ = SteadyClock::now();
    if (window_) present();
}

std::string WindowHost::overlayText() const
{
    if (overlay_.empty() || SteadyClock::now() - overlayShown_ >= OverlayHold + OverlayFade) return {};
    return overlay_;
}

// Draws a line of text on a box of its own into a texture, at the font's size.
static SDL_Texture* makeNoteTexture(SDL_Renderer* renderer, const std::string& note, uint32_t ink, uint32_t paper,
                                    int& width, int& height)
{
    // The glyphs are code page 437's, which has no ellipsis: three dots.
    std::string text = note;
    for (size_t at; (at = text.find("\u2026")) != std::string::npos;) text.replace(at, 3, "...");
    constexpr int Pad = 4;
    width = static_cast<int>(text.size()) * 8 + 2 * Pad;
    height = TextCellHeight + 2 * Pad;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height), paper);
    drawTextLine(text, ink, pixels.data(), width * 4, Pad, Pad);
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, width,
                                             height);
    if (!texture) return nullptr;
    SDL_UpdateTexture(texture, nullptr, pixels.data(), width * 4);
    SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    return texture;
}

void WindowHost::drawNotes(int outW, int outH, const SDL_Rect& picture)
{
    const int scale = noteScale(outH);
    const std::string overlay = overlayText();
    if (!overlay.empty()) {
        const auto age = SteadyClock::now() - overlayShown_;
        double alpha = 1.0;
        if (age > OverlayHold) alpha = 1.0 - std::chrono::duration<double>(age - OverlayHold) / OverlayFade;
        int w = 0, h = 0;
        if (SDL_Texture* t = makeNoteTexture(renderer_, overlay, 0xFFFFFFFFu, 0xB0000000u, w, h)) {
            SDL_SetTextureAlphaMod(t, static_cast<Uint8>(std::clamp(alpha, 0.0, 1.0) * 255.0));
            const int margin = 16 * scale;
            const SDL_Rect at{std::max(0, picture.x) + margin, std::max(0, picture.y) + margin, w * scale, h * scale};
            SDL_RenderCopy(renderer_, t, nullptr, &at);
            SDL_DestroyTexture(t);
        }
    }
    if (paused_ && overlay.empty()) {
        // Paused, the note gone: a small mark in the picture's corner says so.
        const int bar = 4 * scale, gap = 4 * scale, height = 16 * scale, pad = 6 * scale;
        const int margin = 16 * scale;
        const SDL_Rect box{std::max(0, picture.x + picture.w) - margin - 2 * bar - gap - 2 * pad,
                           std::max(0, picture.y) + margin, 2 * bar + gap + 2 * pad, height + 2 * pad};
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 0xB0);
        SDL_RenderFillRect(renderer_, &box);
        SDL_SetRenderDrawColor(renderer_, 255, 255, 255, 255);
        const SDL_Rect bars[2] = {{box.x + pad, box.y + pad, bar, height},
                                  {box.x + pad + bar + gap, box.y + pad, bar, height}};
        SDL_RenderFillRects(renderer_, bars, 2);
        SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    }
    if (hint_) {
        const std::vector<std::string> lines = hintLines(outW, outH);
        const int lineHeight = (TextCellHeight + 8) * scale;
        int y = outH - lineHeight * static_cast<int>(lines.size());
        for (size_t i = 0; i < lines.size(); ++i, y += lineHeight) {
            int w = 0, h = 0;
            // The explanation in the text screen's white, the hint in its grey.
            const uint32_t ink = i + 1 < lines.size() ? 0xFFFFFFFFu : 0xFFA8A8A8u;
            if (SDL_Texture* t = makeNoteTexture(renderer_, lines[i], ink, 0x00000000u, w, h)) {
                const SDL_Rect at{(outW - w * scale) / 2, y, w * scale, h * scale};
                SDL_RenderCopy(renderer_, t, nullptr, &at);
                SDL_DestroyTexture(t);
            }
        }
    }
}

std::vector<std::string> WindowHost::hintLines(int outW, int outH) const
{
    if (!hint_) return {};
    const int columns = std::max(20, outW / (8 * noteScale(outH)) - 4);
    std::vector<std::string> lines = wrapText(explanation_, static_cast<size_t>(columns));
    lines.push_back(hintText_);
    return lines;
}

void WindowHost::audio(const int16_t* stereo, size_t frames)
{
    if (!audioDevice_ || frames == 0) return;
    refreshesWithoutAudio_ = 0;
    if (!audioRunning_) {
        // Music starts (or starts again): fill the queue to its level at once,
        // so the clock need not move to make room.
        SDL_ClearQueuedAudio(audioDevice_);
        const size_t lead = static_cast<size_t>(std::max(0.0, QueueTargetFrames - static_cast<double>(frames)));
        std::vector<int16_t> silence(lead * 2, 0);
        if (lead) SDL_QueueAudio(audioDevice_, silence.data(), static_cast<Uint32>(lead * 4));
        SDL_PauseAudioDevice(audioDevice_, 0);
        audioRunning_ = true;
        queueError_ = 0.0;
    }
    if (SDL_GetQueuedAudioSize(audioDevice_) / 4 < QueueLimitFrames) {
        if (volume_ == 100) {
            SDL_QueueAudio(audioDevice_, stereo, static_cast<Uint32>(frames * 4));
        } else {
            scaled_.resize(frames * 2);
            for (size_t i = 0; i < frames * 2; ++i) scaled_[i] = static_cast<int16_t>(stereo[i] * volume_ / 100);
            SDL_QueueAudio(audioDevice_, scaled_.data(), static_cast<Uint32>(frames * 4));
        }
    }
    followAudioDevice();
}

void WindowHost::followAudioDevice()
{
    // The queue fills at the show's rate and drains at the device's; a queue
    // above its level means the picture runs ahead of the sound, so the next
    // deadlines move later (and earlier for a queue below it).
    const double queued = SDL_GetQueuedAudioSize(audioDevice_) / 4.0;
    queueError_ += 0.1 * ((queued - QueueTargetFrames) - queueError_);
    const double seconds = FollowGain * queueError_ / SampleRate;
    const int64_t nudge = std::clamp(static_cast<int64_t>(seconds * 1e9), -MaxNudgeNanoseconds, MaxNudgeNanoseconds);
    clock_.nudge(std::chrono::nanoseconds(nudge));
}

void WindowHost::pumpEvents()
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) handleEvent(event);
}

void WindowHost::handleEvent(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT:
        // The close button: a key for the show, so it ends the usual way.
        if (!closeRequested_) keys_.push_back(27);
        closeRequested_ = true;
        break;
    case SDL_KEYDOWN: onKey(event.key.keysym.sym, event.key.keysym.mod, event.key.repeat != 0); break;
    case SDL_WINDOWEVENT:
        if (event.window.event == SDL_WINDOWEVENT_EXPOSED || event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
            present();
        break;
    case SDL_MOUSEMOTION:
        pointerMoved_ = SteadyClock::now();
        updatePointer();
        break;
    case SDL_AUDIODEVICEREMOVED: audioDeviceRemoved(event.adevice.which, event.adevice.iscapture != 0); break;
    default: break;
    }
}

void WindowHost::waitWhilePaused()
{
    // Picture, sound and clock stop together: the device keeps what it holds,
    // and the clock's deadlines move on by the time spent here.
    const auto start = std::chrono::steady_clock::now();
    if (audioDevice_) SDL_PauseAudioDevice(audioDevice_, 1);
    if (window_) SDL_SetWindowTitle(window_, (options_.title + " (paused)").c_str());
    note("Paused");
    // Any key for the show, or the close button, ends the pause as well.
    while (paused_ && keys_.empty()) {
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 40)) handleEvent(event);
        // The note fades while the picture holds still.
        if (!overlayText().empty() || !overlay_.empty()) {
            present();
            if (overlayText().empty()) overlay_.clear();
        }
        updatePointer();
    }
    paused_ = false;
    if (window_) SDL_SetWindowTitle(window_, options_.title.c_str());
    clock_.nudge(std::chrono::steady_clock::now() - start);
    if (audioDevice_ && audioRunning_) SDL_PauseAudioDevice(audioDevice_, 0);
}

void WindowHost::changeVolume(int step)
{
    volume_ = std::clamp(volume_ + step, 0, 100);
    tellVolume(false);
}

// The same words in the note and on stderr; without an audio device the
// volume still changes, for nothing to hear.
void WindowHost::tellVolume(bool muted)
{
    std::string words = muted ? std::string("Muted") : "Volume " + std::to_string(volume_) + " %";
    if (!audioDevice_) words += " (no audio device: the show is silent)";
    std::string lower = words;
    lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
    std::fprintf(stderr, "dadado: %s\n", lower.c_str());
    note(words);
}

void WindowHost::onKey(int sym, int mod, bool repeat)
{
    if (sym == SDLK_F11 || (sym == SDLK_RETURN && (mod & KMOD_ALT))) {
        if (!repeat) toggleFullscreen();
        return;
    }
    if (sym == SDLK_F12) {
        if (!repeat) saveScreenshot();
        return;
    }
    if (sym == SDLK_F9) {
        if (!repeat) clipKey();
        return;
    }
    // Keys the original never saw are the host's: Pause (and the media
    // play key) pause the show, the volume keys set the host's own volume.
    if (sym == SDLK_PAUSE || sym == SDLK_AUDIOPLAY) {
        if (!repeat) paused_ = !paused_;
        return;
    }
    if (sym == SDLK_VOLUMEUP || sym == SDLK_VOLUMEDOWN) {
        changeVolume(sym == SDLK_VOLUMEUP ? VolumeStep : -VolumeStep);
        return;
    }
    if (sym == SDLK_MUTE || sym == SDLK_AUDIOMUTE) {
        if (repeat) return;
        std::swap(volume_, mutedVolume_);
        tellVolume(volume_ == 0);
        return;
    }
    // The desktop's own keys, and anything pressed with the logo key held.
    if (isDesktopKey(sym) || (mod & KMOD_GUI)) return;
    // Shift, Ctrl and the like alone are no key press on a PC either.
    if (repeat || isModifierOnly(sym)) return;
    // ASCII as the DOS console gives it; other keys come as the zero that
    // starts an extended key.
    keys_.push_back(sym > 0 && sym < 128 ? sym : 0);
}

void WindowHost::toggleFullscreen()
{
    if (!window_) return;
    if (windowManagerRunning(window_)) {
        const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
        SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        return;
    }
    // No window manager: the window itself goes borderless over the whole
    // display, and back to where and how large it was.
    if (!coversDisplay_) {
        SDL_Rect bounds{};
        if (SDL_GetDisplayBounds(std::max(0, SDL_GetWindowDisplayIndex(window_)), &bounds) != 0) return;
        SDL_GetWindowPosition(window_, &windowed_.x, &windowed_.y);
        SDL_GetWindowSize(window_, &windowed_.w, &windowed_.h);
        SDL_SetWindowBordered(window_, SDL_FALSE);
        SDL_SetWindowPosition(window_, bounds.x, bounds.y);
        SDL_SetWindowSize(window_, bounds.w, bounds.h);
    } else {
        SDL_SetWindowSize(window_, windowed_.w, windowed_.h);
        SDL_SetWindowPosition(window_, windowed_.x, windowed_.y);
        SDL_SetWindowBordered(window_, SDL_TRUE);
    }
    coversDisplay_ = !coversDisplay_;
    SDL_RaiseWindow(window_);
    updatePointer();
}

void WindowHost::updatePointer()
{
    if (!window_) return;
    const bool full = coversDisplay_ || (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    const bool hide = full || SteadyClock::now() - pointerMoved_ >= PointerIdle;
    if (hide != pointerHidden_) SDL_ShowCursor(hide ? SDL_DISABLE : SDL_ENABLE);
    pointerHidden_ = hide;
}

namespace {

// A refresh as a --from or --to time that names exactly it: the first
// refresh starting at or after n * 1796/125875 s, in whole microseconds.
std::string refreshTime(uint64_t refresh)
{
    const uint64_t micro = refresh * platform::RefreshRateDenominator * 1000000 / platform::RefreshRateNumerator;
    char text[48];
    std::snprintf(text, sizeof text, "%" PRIu64 ".%06" PRIu64 "s", micro / 1000000, micro % 1000000);
    return text;
}

}  // namespace

void WindowHost::clipKey()
{
    if (!clipPath_.empty()) {
        note("Recording clip\u2026");
        return;
    }
    if (clipStart_ < 0) {
        clipStart_ = lastRefresh_;
        note("Recording clip\u2026");
        return;
    }
    const uint64_t first = static_cast<uint64_t>(clipStart_);
    const uint64_t last = std::max<uint64_t>(first, lastRefresh_);
    clipStart_ = -1;
    std::error_code ignored;
    std::filesystem::create_directories(options_.clipDir, ignored);
    char base[64];
    std::snprintf(base, sizeof base, "dadado-%06" PRIu64 "-%06" PRIu64, first, last);
    const std::string ending = "." + options_.clipFormat;
    std::string path = options_.clipDir + "/" + base + ending;
    for (int n = 2; exists(path); ++n) path = options_.clipDir + "/" + base + "-" + std::to_string(n) + ending;
    // The show run again, in lockstep, from the first refresh to the last: the
    // clip holds exactly the frames the window showed, made while it goes on.
    std::vector<std::string> args{sys::ownExecutable()};
    args.insert(args.end(), options_.clipArguments.begin(), options_.clipArguments.end());
    for (const std::string& a : {std::string("--quiet"), std::string("--record"), path, std::string("--from"),
                                 refreshTime(first), std::string("--to"), refreshTime(last)})
        args.push_back(a);
    std::string error;
    if (args[0].empty() || !clipMaker_.start(args, error)) {
        std::fprintf(stderr, "dadado: clip failed: %s\n", error.empty() ? "no program to run" : error.c_str());
        note("Clip failed");
        return;
    }
    clipPath_ = path;
    note("Recording clip\u2026");
}

void WindowHost::checkClip(bool wait)
{
    int status = 0;
    if (clipPath_.empty()) return;
    if (wait) std::fprintf(stderr, "dadado: finishing the clip %s\n", clipPath_.c_str());
    while (!clipMaker_.ended(status)) {
        if (!wait) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const std::string name = std::filesystem::path(clipPath_).filename().string();
    if (status == 0) {
        std::fprintf(stderr, "dadado: clip %s\n", clipPath_.c_str());
        note("Clip saved: " + name);
    } else {
        std::fprintf(stderr, "dadado: clip %s failed\n", clipPath_.c_str());
        note("Clip failed");
    }
    clipPath_.clear();
}

std::string WindowHost::saveScreenshot()
{
    // The folder may be one the user named and has not made yet. The file is
    // made from the folder's descriptor, never through a link swapped in.
    std::string error;
    sys::Folder folder;
    if (!folder.open(options_.screenshotDir, true, error)) {
        sys::report("dadado", "screenshot failed: " + error);
        note("Screenshot failed");
        return {};
    }
    char base[64];
    std::snprintf(base, sizeof base, "dadado-%06" PRIu32, lastRefresh_);
    std::string name = std::string(base) + ".png";
    for (int n = 2; exists(folder.pathOf(name)); ++n) name = std::string(base) + "-" + std::to_string(n) + ".png";
    const std::string path = folder.pathOf(name);

    bool ok = false;
    if (mode_ == 0x03) {
        // The text screen as the window shows it, cursor and all: 720x400 raw,
        // else stretched to 4:3 like the picture.
        std::vector<uint8_t> pixels(size_t{TextScreenWidth} * TextScreenHeight);
        renderTextScreen(text_, cursorShown_, pixels.data());
        const int w = options_.screenshotRaw ? TextScreenWidth : ScreenshotWidth;
        const int h = options_.screenshotRaw ? TextScreenHeight : ScreenshotHeight;
        Scaler scaler(w, h, TextScreenWidth, TextScreenHeight);
        const std::vector<uint8_t> rgb = scaler.scale(pixels.data(), textModeDac());
        ok = writeRgbPng(folder, name, rgb.data(), w, h, error);
    } else {
        // Between the modes (the refresh measurement) the picture is black.
        std::array<uint8_t, platform::DacBytes> black{};
        const uint8_t* dac = haveFrame_ ? dac_.data() : black.data();
        if (options_.screenshotRaw) {
            ok = writeScreenPng(folder, name, screen_.data(), dac, error);
        } else {
            Scaler scaler(ScreenshotWidth, ScreenshotHeight);
            const std::vector<uint8_t> rgb = scaler.scale(screen_.data(), dac);
            ok = writeRgbPng(folder, name, rgb.data(), ScreenshotWidth, ScreenshotHeight, error);
        }
    }
    if (!ok) {
        sys::report("dadado", "screenshot failed: " + error);
        note("Screenshot failed");
        return {};
    }
    sys::report("dadado", "screenshot " + path);
    note("Screenshot saved: " + std::filesystem::path(path).filename().string());
    return path;
}

unsigned long WindowHost::nativeWindowId() const
{
    if (!window_) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return static_cast<unsigned long>(info.info.x11.window);
#endif
    return 0;
}

double WindowHost::audioLatencyMilliseconds() const
{
    if (!audioDevice_) return 0.0;
    return (SDL_GetQueuedAudioSize(audioDevice_) / 4.0 + DeviceBufferFrames) * 1000.0 / SampleRate;
}

bool WindowHost::nextKey(int& key)
{
    pumpEvents();
    if (keys_.empty()) {
        // Waiting in text mode (a key read): the cursor blinks, notes fade.
        if (mode_ != 0x13 && window_) {
            updatePointer();
            present();
        }
        return false;
    }
    key = keys_.front();
    keys_.pop_front();
    userKey_ = true;
    return true;
}

bool WindowHost::waitForKey(int milliseconds)
{
    const auto start = SteadyClock::now();
    while (keys_.empty() && !closeRequested_) {
        if (milliseconds >= 0 && SteadyClock::now() - start >= std::chrono::milliseconds(milliseconds)) return false;
        SDL_Event event;
        if (SDL_WaitEventTimeout(&event, 40)) handleEvent(event);
        while (SDL_PollEvent(&event)) handleEvent(event);
        updatePointer();
        present();
    }
    return true;
}

void WindowHost::explain(const char* text)
{
    explanation_ = text ? text : "";
    // A sentence of its own here, where stderr has it after the program's name.
    if (!explanation_.empty() && explanation_[0] >= 'a' && explanation_[0] <= 'z')
        explanation_[0] = static_cast<char>(explanation_[0] - 'a' + 'A');
}

void WindowHost::finish()
{
    if (audioDevice_) SDL_PauseAudioDevice(audioDevice_, 1);
    audioRunning_ = false;
    // A clip still in the making is waited for, so that its name is told.
    checkClip(true);
    if (finished_) return;
    finished_ = true;
    // The closing text stays until the viewer has read it; a close button
    // pressed during the show meant "now".
    if (!window_ || windowFailed_ || closeRequested_) return;
    if (options_.loop && !userKey_) {
        // With --exit-at-end too, nobody waits on the closing text: at once.
        if (options_.exitAtEnd) {
            again_ = true;
            return;
        }
        hint_ = true;
        hintText_ = "The show starts again in a moment; press a key or close the window to leave";
        again_ = !waitForKey(LoopPauseMilliseconds);
        return;
    }
    if (options_.exitAtEnd) return;
    hint_ = true;
    hintText_ = "Press a key or close the window to leave";
    waitForKey(-1);
}

}  // namespace host
