// The XM sync scanner over an arbitrary module, then the kit's whole module
// load (the same file through the scanner and the player) and a bounded run of
// the player.
#include "fuzz_support.h"
#include "platform/soundkit/soundkit.h"
#include "platform/soundkit/xm_player.h"
#include "platform/soundkit/xm_sync.h"

namespace {

constexpr unsigned RowLimit = 256;
constexpr int TickBudget = 512;

void checkTable(const platform::XmSyncTable& table, size_t size)
{
    FUZZ_CHECK(table.songLength() <= 256);
    FUZZ_CHECK(table.channels() >= 1 && table.channels() <= 64);
    for (unsigned position = 0; position <= table.songLength(); ++position) {
        // Every row the scanner keeps for a position lies in one pattern of at
        // most 256 rows: asking past that finds nothing, so no walk over a
        // position can go on for longer, whatever its jumps say.
        size_t commands = 0;
        for (unsigned row = 0; row < RowLimit; ++row) {
            for (const platform::XmSyncCommand& command : table.commandsAt(position, row)) {
                FUZZ_CHECK(command.channel < table.channels());
                ++commands;
            }
        }
        FUZZ_CHECK(table.commandsAt(position, RowLimit).empty());
        // A sync command takes at least its effect byte and its value.
        FUZZ_CHECK(commands <= size / 2);
    }
    FUZZ_CHECK(table.commandsAt(table.songLength(), 0).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    platform::XmSyncTable table;
    const platform::XmReadResult result = table.read(std::span<const uint8_t>(bytes, size));
    if (result == platform::XmReadResult::Ok) checkTable(table, size);

    // The kit reads "module.xm" by name; here it reads the same bytes from this
    // process's file. An XM the scanner finds damaged is refused as a whole;
    // a module of another format plays without sync commands.
    if (!fuzzing::writeFile(fuzzing::tempFile(), bytes, size)) return 0;
    platform::SoundModule* module = nullptr;
    const int loaded = platform::soundLoadModule(fuzzing::tempFile().c_str(), 1, nullptr, &module);
    if (result == platform::XmReadResult::Corrupt) FUZZ_CHECK(loaded != platform::SoundOk && module == nullptr);
    if (loaded == platform::SoundOk) {
        FUZZ_CHECK(module != nullptr);
        platform::soundFreeModule(module);
    } else {
        FUZZ_CHECK(module == nullptr && loaded > 0 && loaded < platform::SoundErrorCount);
    }

    // The player on its own: positions and rows stay inside the song, and a
    // song that jumps in a cycle just keeps playing.
    if (result == platform::XmReadResult::Ok) {
        platform::XmPlayer player;
        if (player.load(std::span<const uint8_t>(bytes, size)) == platform::XmLoadResult::Ok &&
            player.start(8000, true, true)) {
            platform::XmTick tick;
            for (int i = 0; i < TickBudget && player.playTick(tick); ++i) {
                FUZZ_CHECK(tick.position >= 0 && tick.position < 256);
                FUZZ_CHECK(tick.row >= 0 && tick.row < static_cast<int>(RowLimit));
            }
        }
    }
    return 0;
}
