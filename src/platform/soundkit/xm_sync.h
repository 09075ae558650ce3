// The sync commands of an XM module. The player library drops effect W, so the
// kit reads the patterns itself (through the XM model) and keeps, for every
// pattern row, the W commands on it in channel order. Which row plays when is the player's
// business; this table only answers "what does this row say".
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/soundkit/xm_module.h"

namespace platform {

struct XmSyncCommand {
    uint8_t channel;
    uint8_t value;
};

class XmSyncTable {
public:
    // Reads the file; `problem`, where given, says what is wrong with one
    // that is Corrupt.
    XmReadResult read(std::span<const uint8_t> file, std::string* problem = nullptr);
    // The same, from a module already read.
    void take(const XmModule& module);

    // The W commands of the row that song position `position` plays at `row`,
    // in channel order; empty where the position, pattern or row does not exist.
    std::span<const XmSyncCommand> commandsAt(unsigned position, unsigned row) const;

    // The pattern that song position `position` plays (0 past the end).
    unsigned patternAt(unsigned position) const { return position < orders_.size() ? orders_[position] : 0; }
    unsigned songLength() const { return static_cast<unsigned>(orders_.size()); }
    // The rows of the pattern song position `position` plays; 0 where the
    // file lacks it.
    unsigned rowsAt(unsigned position) const
    {
        const unsigned pattern = patternAt(position);
        return position < orders_.size() && pattern < patterns_.size() ? patterns_[pattern].rows : 0;
    }
    unsigned channels() const { return channels_; }

private:
    struct Pattern {
        unsigned rows = 0;
        std::vector<uint32_t> rowStart;  // rows + 1 indices into commands_
    };
    unsigned channels_ = 0;
    std::vector<uint8_t> orders_;
    std::vector<Pattern> patterns_;
    std::vector<XmSyncCommand> commands_;
};

}  // namespace platform
