// The show on a desktop: an SDL2 window with the picture scaled sharp to 4:3,
// the music through the audio device, the keyboard as the PC's keyboard.
//
// The window opens at the first text the console writes (the refresh
// measurement's brief switch to mode 13h shows nothing, so it never flashes a
// window) and shows the text screen, 720x400 stretched to 4:3 as a monitor
// showed it, then the picture of mode 13h, then the closing text. There it
// waits for a key or the close button, with a hint below the screen; unless
// told to close at once, or to play the show again. Host keys (Alt+Enter and
// F11 for fullscreen, F12 for a screenshot) stay with the host; every other
// key, and the window's close button, is a key press for the show. Keys the
// original never saw are the host's too: Pause pauses picture, sound and clock
// together, the volume and mute keys set the host's own volume, and the
// desktop's other keys (media, brightness, launchers) are ignored. What the
// host keys did is told in a small note over the window that fades away; it is
// never part of the screen, a screenshot or a recording.
//
// Pacing: each retrace waits for its deadline on the refresh clock; while music
// plays, the clock follows the audio device's consumption so picture and sound
// never drift apart. Presenting never blocks the clock (no vsync wait).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/clock.h"
#include "host/scaler.h"
#include "platform/host.h"
#include "system/process.h"

struct SDL_Window;
union SDL_Event;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;

namespace host {

// How the window was left, for the next run to open as it.
struct WindowState {
    bool known = false;         // the window opened and these were read from it
    int width = 0, height = 0;  // the window's size when not fullscreen
    bool placed = false;        // the position below is known
    int x = 0, y = 0;
    bool fullscreen = false;
    int volume = 100;  // percent, the level a mute goes back to
    bool muted = false;
};

struct WindowOptions {
    // How the picture reaches the window's size: by the renderer, in two
    // passes on the graphics card; or once on the CPU, straight into a texture
    // of the window's size. The automatic choice takes the CPU where the
    // renderer itself draws on the CPU (software OpenGL, SDL's own software
    // renderer), and the renderer where there is a graphics card.
    enum class Scaling { Automatic, Renderer, Cpu };
    Scaling scaling = Scaling::Automatic;
    bool fullscreen = false;
    bool screenshotRaw = false;  // F12 saves 320x200 instead of 1600x1200
    std::string screenshotDir = ".";
    // F9's clips: made by this program run again in the background, in this
    // format ("gif", "webm", "mkv", "mp4"), into this folder; the arguments
    // that make its show this one's (--sound) go after the program's name.
    std::string clipFormat = "gif";
    std::string clipDir = ".";
    std::vector<std::string> clipArguments;
    std::string title = "dadado";
    // At the end: close at once, instead of waiting for a key on the closing
    // text; or play the whole show again, until a key during the show.
    bool exitAtEnd = false;
    bool loop = false;
    int volume = 100;  // percent, the host's own
    // The window's size; 0: 1280x960, or the largest 4:3 that fits.
    int width = 0;
    int height = 0;
    // Where it opens; unplaced: centred.
    bool placed = false;
    int x = 0, y = 0;
    bool muted = false;
    // The audio device by SDL's name for it; empty: the system's default.
    std::string audioDevice;
    // Filled in when the window closes, if set.
    WindowState* leftAt = nullptr;
};

// The names of the audio output devices SDL lists, or nullopt with `error`
// when its audio cannot be started at all.
std::optional<std::vector<std::string>> listAudioDevices(std::string& error);

class WindowHost final : public platform::Host {
public:
    // Null with `error` set when no display can be opened. A missing audio
    // device is not an error: the host then has no audio output.
    static std::unique_ptr<WindowHost> open(const WindowOptions& options, std::string& error);
    ~WindowHost() override;

    void setVideoMode(int mode) override;
    void showText(const platform::TextScreen& text) override;
    void retrace(const platform::ScanOut& shown) override;
    bool hasAudioOutput() const override { return audioDevice_ != 0; }
    // The SDL id of the audio device in use (0: none).
    uint32_t audioDeviceId() const { return audioDevice_; }
    // SDL tells that an audio device went away (its id, and whether it
    // records): the one in use is replaced by the default device, or by
    // silence, and the show goes on.
    void audioDeviceRemoved(uint32_t which, bool capture);
    int audioRate() const override { return SampleRate; }
    void audio(const int16_t* stereo, size_t frames) override;
    bool nextKey(int& key) override;
    bool hasKeyboard() const override { return true; }
    void explain(const char* text) override;
    void finish() override;
    bool showAgain() const override { return again_; }

    // Saves the frame now shown as a PNG in the screenshot folder; returns its
    // path, or an empty string (with a message on stderr) when that failed.
    std::string saveScreenshot();
    // F9: the first press marks the refresh on screen as a clip's start, the
    // second its end, and starts making the clip in the background.
    void clipKey();
    // The clip being made: its path, empty when none is.
    const std::string& clipInTheMaking() const { return clipPath_; }
    // The X11 window id (0 elsewhere or before the window opens); tests look
    // for the window with it.
    unsigned long nativeWindowId() const;
    bool windowOpen() const { return window_ != nullptr; }
    // Whether the picture is scaled on the CPU (see WindowOptions::Scaling).
    bool scalesOnCpu() const { return cpuScaling_; }
    // How far the sound trails the picture: what waits in the queue plus the
    // device's own buffer, in milliseconds (0 without a device).
    double audioLatencyMilliseconds() const;
    // The note over the window ("Paused", "Volume 70 %"), empty when none is
    // shown or it has faded.
    std::string overlayText() const;
    // How long the closing text waits before the show starts again (--loop).
    static constexpr int LoopPauseMilliseconds = 8000;

    static constexpr int SampleRate = 48000;

private:
    explicit WindowHost(const WindowOptions& options);
    bool openWindow();
    void openAudio();
    void pumpEvents();
    void handleEvent(const SDL_Event& event);
    // The device in use went away: the default device, else silence.
    void audioDeviceLost();
    // How the window is now, into options_.leftAt.
    void noteState();
    void waitWhilePaused();
    void changeVolume(int step);
    void tellVolume(bool muted);
    std::vector<std::string> hintLines(int outW, int outH) const;
    void onKey(int sym, int mod, bool repeat);
    void toggleFullscreen();
    void present();
    void drawScaledOnCpu(const SDL_Rect& dst, const uint8_t* pixels, int width, int height, const uint8_t* dac,
                         bool changed);
    void drawScaledByRenderer(const SDL_Rect& dst, SDL_Texture* source, int width, int height);
    void fillTexture(SDL_Texture* texture, const uint8_t* pixels, int width, int height, const uint8_t* dac);
    void drawNotes(int outW, int outH, const SDL_Rect& picture);
    void note(const std::string& text);
    // Waits for a key or the close button (at most `milliseconds`, < 0: no
    // limit), drawing meanwhile; true when one came.
    bool waitForKey(int milliseconds);
    void updatePointer();
    bool createRenderer();
    void followAudioDevice();
    // Notes a clip made in the background once it is done; with `wait`,
    // waits for it first.
    void checkClip(bool wait = false);

    WindowOptions options_;
    int64_t clipStart_ = -1;  // the refresh F9 marked, or -1
    sys::BackgroundProcess clipMaker_;
    std::string clipPath_;
    RefreshClock clock_{RefreshClock::Mode::RealTime};
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* screenTexture_ = nullptr;  // 320x200, drawn nearest-neighbour
    SDL_Texture* textTexture_ = nullptr;    // 720x400, likewise
    SDL_Texture* prescaled_ = nullptr;      // an integer multiple, drawn linear
    int prescaledWidth_ = 0;
    int prescaledHeight_ = 0;
    bool cpuScaling_ = false;
    SDL_Texture* windowTexture_ = nullptr;  // the CPU's picture, at the window's size
    std::unique_ptr<Scaler> scaler_;
    int scalerSourceWidth_ = 0;
    bool windowTextureStale_ = true;
    bool frameChanged_ = true;
    // Fullscreen without a window manager: the window over the display, and
    // where it was before.
    bool coversDisplay_ = false;
    struct {
        int x = 0, y = 0, w = 0, h = 0;
    } windowed_;
    uint32_t audioDevice_ = 0;
    bool audioRunning_ = false;
    uint32_t refreshesWithoutAudio_ = 0;
    double queueError_ = 0.0;  // smoothed, in sample frames
    int mode_ = 0x03;
    bool haveFrame_ = false;
    uint32_t lastRefresh_ = 0;
    std::array<uint8_t, platform::ScreenBytes> screen_{};
    std::array<uint8_t, platform::DacBytes> dac_{};
    platform::TextScreen text_{};
    std::vector<uint8_t> textPixels_;  // 720x400 indices
    bool textChanged_ = true;
    bool cursorShown_ = false;
    bool hint_ = false;  // the lines below the screen at the end
    std::string hintText_;
    std::string explanation_;  // why the run ended, above the hint
    std::string overlay_;
    std::chrono::steady_clock::time_point overlayShown_{};
    std::chrono::steady_clock::time_point pointerMoved_{};
    bool pointerHidden_ = false;
    bool userKey_ = false;  // a key for the show came from the keyboard
    bool finished_ = false;
    bool again_ = false;
    std::deque<int> keys_;
    bool sdlVideo_ = false;
    bool windowFailed_ = false;
    bool closeRequested_ = false;
    bool paused_ = false;
    int volume_ = 100;     // percent, the host's own
    int mutedVolume_ = 0;  // the volume to go back to after a mute
    std::vector<int16_t> scaled_;
};

}  // namespace host
