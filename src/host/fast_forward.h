// --from POSITION[:ROW] or --from TIME: the show runs in lockstep with no
// output until it reaches that point, then goes on normally on the host it
// wraps. Everything before it still runs, in order, so what follows is
// exactly what a full run shows there.
#pragma once

#include <cstdint>
#include <string>

#include "host/forwarding_host.h"
#include "platform/host.h"

namespace host {

// "12" or "12:32"; position 0 to 255, row 0 to 63.
bool parseMusicPosition(const char* text, int32_t& position, int32_t& row);

// A point in the show: a music position, or a time in show time ("83.5s",
// "1:23.5s", "2:00s"), counted from refresh 0 at 70.086 refreshes a second.
struct ShowPoint {
    bool isTime = false;
    int32_t position = 0;
    int32_t row = 0;
    uint32_t refresh = 0;  // a time: the first refresh that starts at or after it
    std::string text;      // as given, for messages
    // A scene: reached at the first refresh after the show's timeline has
    // started event number `event`, as counted at `eventsStarted`. Its
    // position and row are those of that event.
    int32_t event = -1;
    const uint32_t* eventsStarted = nullptr;

    // Whether the show has got there by the refresh being shown.
    bool reachedBy(const platform::ScanOut& shown) const;
    // The music key the timeline compares (0 for a time).
    uint32_t musicKey() const
    {
        return isTime ? 0 : platform::musicKey(static_cast<uint32_t>(position), static_cast<uint32_t>(row));
    }
};

// A music position or a time as above; false for anything else.
bool parseShowPoint(const char* text, ShowPoint& point);

class FastForward final : public ForwardingHost {
public:
    FastForward(platform::Host& inner, int32_t position, int32_t row);
    FastForward(platform::Host& inner, const ShowPoint& point);

    void retrace(const platform::ScanOut& shown) override;
    void audio(const int16_t* stereo, size_t frames) override;
    void finish() override;

    bool reached() const { return reached_; }

private:
    ShowPoint point_;
    bool reached_ = false;
    bool finished_ = false;
};

}  // namespace host
