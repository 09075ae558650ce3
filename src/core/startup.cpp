/*
 * Runs the program from start to end: archive, sound set-up, tables and loaders, title picture,
 * music with the timeline, closing text. Each stage relies on those before it, and the two that
 * can stop the run, the archive and the sound set-up, come before the long loading. The module is
 * loaded early by startSound but starts playing only after the title has faded out.
 */
#include "core/startup.h"

#include <vector>

#include "core/precalc.h"
#include "core/timeline.h"
#include "core/timing.h"
#include "data/archive.h"
#include "data/members.h"
#include "effects/advice.h"
#include "effects/analtext.h"
#include "effects/cool.h"
#include "effects/credits.h"
#include "effects/fight.h"
#include "effects/figure.h"
#include "effects/glow.h"
#include "effects/rave.h"
#include "effects/slides.h"
#include "effects/still.h"
#include "effects/textured.h"
#include "gfx/screen.h"
#include "gfx/text.h"
#include "platform/console.h"
#include "platform/host.h"
#include "platform/pc.h"
#include "platform/vga.h"
#include "scene3d/scene.h"

namespace core {

namespace {

constexpr const char* ArchiveName = "dadado";
constexpr const char* SceneName = data::member::Scene3d;

}  // namespace

// Code page 437: \x84 is a-umlaut, \x94 o-umlaut.
const std::string_view ClosingText = "\n"
                                     "Q: What was that?\n"
                                     "A: Dadado. A short film about a river, a mushroom and a stone that smiles.\n"
                                     "Q: Why does everything pulse and flash?\n"
                                     "A: The music told it to. We only count the rows and do as we are told.\n"
                                     "Q: Is the stone all right?\n"
                                     "A: The stone is fine. It has been fine for a very long time.\n"
                                     "Q: Who made the pictures, the tune and this text?\n"
                                     "A: A few friends, one tracker, too much coffee and a love of 320x200.\n"
                                     "Q: So where did the rave go?\n"
                                     "A: Off to bed, like you.\n"
                                     "Q: Can I watch it again?\n"
                                     "A: Of course. Type dadado and press nothing this time. Hyv\x84\x84 y\x94t\x84!\n"
                                     "\n";

// runShow walks the list until it meets the null entry, so new loaders go in front of it.
const Loader LoaderList[] = {
    effects::glowLoad,   effects::raveLoad,    effects::texturedLoad, effects::analtextLoad,
    effects::figureLoad, effects::creditsLoad, effects::fightLoad,    effects::adviceLoad,
    effects::coolLoad,   effects::stillLoad,   effects::slidesLoad,   nullptr,
};

// Returns 1 only when the archive cannot be opened. Declining in startSound counts as a normal
// exit with 0, as does a show stopped by a key.
int runShow()
{
    // Static, so that the two graphics pointers to it stay valid after the function returns.
    static std::vector<uint8_t> backBuffer(platform::ScreenBytes);
    gfx::BackBuffer = backBuffer.data();
    gfx::DrawTarget = backBuffer.data();

    if (!data::openArchive(ArchiveName)) {
        platform::consolePrint("\nCouldn't locate DAT file! Please, check your head.");
        return 1;
    }
    if (!startSound()) return 0;

    platform::consolePrint("breeding..\n");
    precalcTables();
    platform::consolePrint("breeding more..\n");
    scene3d::loadScene(SceneName);
    // The loaders run after the archive is open and before the first picture is shown, so no
    // loading falls within the timed part.
    for (const Loader* loader = LoaderList; *loader; ++loader) (*loader)();
    data::loadPicture(gfx::FontPicture, data::member::Font);

    platform::setVideoMode(0x13);
    effects::adviceShow();
    // Levels 0 to 254 in steps of 2 make 128 refreshes, one palette write after each retrace.
    // TitleRefreshes repeats the lengths of these three loops and has to change with them.
    for (int level = 0; level <= 254; level += 2) {
        gfx::waitRetraceStart();
        gfx::setDacScaled(gfx::CurrentPalette, 0, 256, level);
    }
    for (int i = 0; i < 70; ++i) gfx::waitRetraceStart();
    // The level must be signed: the loop ends when it reaches -2, which an unsigned counter could
    // not hold.
    for (int level = 254; level >= 0; level -= 2) {
        gfx::waitRetraceStart();
        gfx::setDacScaled(gfx::CurrentPalette, 0, 256, level);
    }
    effects::adviceRelease();

    // runTimeline returns on a key press or at the end of the table. The sound is then stopped
    // before the switch to text mode, which the closing text needs.
    startMusic();
    runTimeline();
    stopSound();
    platform::setVideoMode(0x03);
    platform::consolePrint(ClosingText);
    platform::pcHost().finish();
    return 0;
}

}  // namespace core
