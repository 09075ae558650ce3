/*
 * Packs the effect W commands of a module's patterns into one flat array, with a table of row
 * starts for each pattern. read() parses a file and passes the result to take(), which rebuilds
 * the whole table. commandsAt() then goes from song position to pattern to a slice of that array,
 * without looking at cells again.
 */
#include "platform/soundkit/xm_sync.h"

namespace platform {

XmReadResult XmSyncTable::read(std::span<const uint8_t> file, std::string* problem)
{
    XmModule module;
    const XmReadResult result = readXmModule(file, module, problem, false);
    // A failed read still replaces the table, so commands of an earlier song can't linger.
    take(result == XmReadResult::Ok ? module : XmModule{});
    return result;
}

void XmSyncTable::take(const XmModule& module)
{
    channels_ = module.channels;
    orders_ = module.orders;
    patterns_.assign(module.patterns.size(), Pattern{});
    commands_.clear();
    for (size_t index = 0; index < module.patterns.size(); ++index) {
        const XmPattern& source = module.patterns[index];
        Pattern& pattern = patterns_[index];
        pattern.rows = source.rows;
        pattern.rowStart.assign(source.rows + 1, 0);
        for (unsigned row = 0; row < source.rows; ++row) {
            pattern.rowStart[row] = static_cast<uint32_t>(commands_.size());
            for (unsigned channel = 0; channel < module.channels; ++channel) {
                const XmCell& cell = source.cells[size_t{row} * module.channels + channel];
                if (cell.effect == XmSyncEffect) commands_.push_back({static_cast<uint8_t>(channel), cell.param});
            }
        }
        // The extra entry closes the last row. In a first pattern whose three rows hold 2, 0 and 1
        // commands, rowStart is 0, 2, 2, 3, and row 1 gives an empty slice.
        pattern.rowStart[source.rows] = static_cast<uint32_t>(commands_.size());
    }
}

std::span<const XmSyncCommand> XmSyncTable::commandsAt(unsigned position, unsigned row) const
{
    if (position >= orders_.size()) return {};
    const unsigned patternIndex = orders_[position];
    if (patternIndex >= patterns_.size()) return {};
    const Pattern& pattern = patterns_[patternIndex];
    if (row >= pattern.rows) return {};
    // The span points into commands_, so the next read() or take() invalidates it.
    return std::span<const XmSyncCommand>(commands_).subspan(pattern.rowStart[row],
                                                             pattern.rowStart[row + 1] - pattern.rowStart[row]);
}

}  // namespace platform
