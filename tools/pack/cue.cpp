#include "pack/cue.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>

#include "core/cue_check.h"
#include "core/scenes.h"
#include "data/file_kind.h"
#include "platform/host.h"
#include "platform/soundkit/xm_module.h"
#include "platform/soundkit/xm_player.h"
#include "platform/soundkit/xm_sync.h"

namespace pack {

namespace {

using platform::XmCell;
using platform::XmModule;

// FastTracker 2 opens up to 32 channels, in even numbers; a module that
// already has more is one for the players that take up to 64.
constexpr unsigned TrackerChannels = 32;

using RowCues = std::map<unsigned, uint8_t>;  // row -> value

// Gives "a", "a and b" or "a, b and c".
std::string joined(const std::vector<std::string>& names)
{
    std::string out;
    for (size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return out;
}

std::string where(unsigned position, unsigned row)
{
    char text[16];
    std::snprintf(text, sizeof text, "%u:%02u", position, row);
    return text;
}

// The first scene whose listening range holds the key, or null when none does. Keys count 64 rows
// to a song position.
const core::Scene* listeningScene(uint32_t key)
{
    for (const core::Scene& scene : core::Scenes)
        if (core::keyIn(scene.listens, key)) return &scene;
    return nullptr;
}

// A cue placed: the pattern and row it goes on.
struct Spot {
    unsigned pattern;
    unsigned row;
    uint8_t value;
};

// The channel every spot has an empty cell on, the last such one; or -1.
int commonChannel(const XmModule& xm, const std::vector<Spot>& spots)
{
    for (unsigned c = xm.channels; c-- > 0;)
        if (std::all_of(spots.begin(), spots.end(),
                        [&](const Spot& s) { return xm.cell(s.pattern, s.row, c).empty(); }))
            return static_cast<int>(c);
    return -1;
}

// The last channel with an empty cell on the spot's row, or -1.
int emptyChannel(const XmModule& xm, const Spot& spot)
{
    for (unsigned c = xm.channels; c-- > 0;)
        if (xm.cell(spot.pattern, spot.row, c).empty()) return static_cast<int>(c);
    return -1;
}

void widen(XmModule& xm, unsigned channels)
{
    for (platform::XmPattern& p : xm.patterns) {
        std::vector<XmCell> wider(size_t{p.rows} * channels);
        for (unsigned row = 0; row < p.rows; ++row)
            std::copy_n(p.cells.begin() + static_cast<std::ptrdiff_t>(size_t{row} * xm.channels), xm.channels,
                        wider.begin() + static_cast<std::ptrdiff_t>(size_t{row} * channels));
        p.cells = std::move(wider);
    }
    xm.channels = channels;
}

// Gives each song position that wants cues a pattern to put them on: the
// pattern it plays where every position playing that pattern wants the same
// cues (or where the others want none and keep it), else a copy. False when
// the copies would pass the 256 patterns an XM can hold.
bool assignPatterns(XmModule& xm, const std::vector<RowCues>& wanted, std::vector<Spot>& spots, int& copies)
{
    const size_t original = xm.patterns.size();
    std::vector<std::vector<RowCues>> setsOf(original);  // distinct cue sets per pattern, first seen first
    for (unsigned position = 0; position < xm.orders.size(); ++position) {
        if (xm.orders[position] >= original) continue;
        auto& sets = setsOf[xm.orders[position]];
        if (std::find(sets.begin(), sets.end(), wanted[position]) == sets.end()) sets.push_back(wanted[position]);
    }
    std::map<std::pair<unsigned, RowCues>, unsigned> targetOf;
    for (unsigned pattern = 0; pattern < original; ++pattern) {
        const auto& sets = setsOf[pattern];
        const bool someWantNone = std::find(sets.begin(), sets.end(), RowCues{}) != sets.end();
        bool inPlaceTaken = someWantNone;
        for (const RowCues& cues : sets) {
            if (cues.empty()) continue;
            unsigned target = pattern;
            if (inPlaceTaken) {
                if (xm.patterns.size() >= platform::XmMaxPatterns) return false;
                target = static_cast<unsigned>(xm.patterns.size());
                platform::XmPattern copy = xm.patterns[pattern];
                copy.stored.clear();
                xm.patterns.push_back(std::move(copy));
                ++copies;
            }
            inPlaceTaken = true;
            targetOf[{pattern, cues}] = target;
            for (const auto& [row, value] : cues) spots.push_back({target, row, value});
        }
    }
    for (unsigned position = 0; position < xm.orders.size(); ++position)
        if (!wanted[position].empty())
            xm.orders[position] = static_cast<uint8_t>(targetOf.at({xm.orders[position], wanted[position]}));
    return true;
}

// The default cues a module gets, position by position, and those it cannot
// take, each with its reason.
struct Plan {
    std::vector<RowCues> wanted;  // per song position
    std::set<std::string> cued;
    std::vector<std::string> unreached;  // scenes the song ends before
    uint32_t furthest = 0;               // the last key it plays
    std::map<std::string, std::vector<std::string>> pastEnd, shortRows, skipped;
    std::map<std::string, std::set<unsigned>> lacking;  // positions naming a pattern the file lacks
};

Plan planCues(const XmModule& xm, const std::vector<uint8_t>& file, const std::vector<const core::Scene*>& toCue)
{
    Plan plan;
    plan.wanted.resize(xm.orders.size());
    // The rows the song plays, and how far it gets.
    std::set<std::pair<unsigned, unsigned>> played;
    platform::XmPlayer player;
    if (player.load(file) == platform::XmLoadResult::Ok)
        for (const platform::XmRow& r : player.playedRows()) {
            played.insert({r.position, r.row});
            plan.furthest = std::max(plan.furthest, platform::musicKey(r.position, r.row));
        }
    for (const core::Scene* scene : toCue)
        if (!played.empty() && plan.furthest < core::sceneKey(*scene)) plan.unreached.push_back(scene->name);

    for (const core::Cue& cue : core::DefaultCues) {
        const core::Scene* scene = listeningScene(platform::musicKey(cue.position, cue.row));
        if (!scene || std::find(toCue.begin(), toCue.end(), scene) == toCue.end() ||
            std::find(plan.unreached.begin(), plan.unreached.end(), scene->name) != plan.unreached.end())
            continue;
        if (cue.position >= xm.orders.size()) {
            plan.pastEnd[scene->name].push_back(where(cue.position, cue.row));
        } else if (xm.orders[cue.position] >= xm.patterns.size()) {
            plan.lacking[scene->name].insert(cue.position);
        } else if (const unsigned rows = xm.rowsAt(cue.position); cue.row >= rows) {
            plan.shortRows[scene->name].push_back(where(cue.position, cue.row) + " (" + std::to_string(rows) +
                                                  " rows)");
        } else if (!played.empty() && !played.count({cue.position, cue.row})) {
            plan.skipped[scene->name].push_back(where(cue.position, cue.row));
        } else {
            // The player sends no value to the show; 0 keeps the cell silent
            // in every player, since the library reads an unknown effect as
            // arpeggio with the cell's parameter.
            plan.wanted[cue.position][cue.row] = 0;
            plan.cued.insert(scene->name);
        }
    }
    return plan;
}

// The copies go after the file's last pattern. An order naming a pattern past
// it keeps doing so: the first number past the last still plays as 64 empty
// rows in the player library (openmpt skips it), the others are still
// skipped, so no copy ever plays where the song had none.
bool keepLackingPatternsLacking(XmModule& xm, const std::vector<uint8_t>& ordersBefore, unsigned stored,
                                std::string& error)
{
    const unsigned now = static_cast<unsigned>(xm.patterns.size());
    if (now == stored) return true;
    for (size_t p = 0; p < xm.orders.size(); ++p) {
        if (ordersBefore[p] < stored) continue;
        const unsigned renumbered = ordersBefore[p] == stored ? now : now + 1;
        // 255 ends the song in some players.
        if (renumbered >= 255) {
            error = "its order list names patterns it lacks, and with the copies the cues need no number is left "
                    "past its last pattern to keep naming them";
            return false;
        }
        xm.orders[p] = static_cast<uint8_t>(renumbered);
    }
    return true;
}

// One channel for every cue where there is one; otherwise each cue in the
// last empty cell of its row, and a channel added for rows with none. False,
// naming the rows, where no channel can be added.
bool placeCues(XmModule& xm, const std::vector<Spot>& spots, const std::vector<RowCues>& wanted, CueResult& result,
               std::string& error)
{
    std::vector<int> channelOf(spots.size(), commonChannel(xm, spots));
    if (!channelOf.empty() && channelOf[0] < 0) {
        std::set<std::pair<unsigned, unsigned>> full;  // position, row
        for (size_t i = 0; i < spots.size(); ++i) {
            channelOf[i] = emptyChannel(xm, spots[i]);
            if (channelOf[i] < 0)
                for (unsigned position = 0; position < xm.orders.size(); ++position)
                    if (xm.orders[position] == spots[i].pattern && wanted[position].count(spots[i].row))
                        full.insert({position, spots[i].row});
        }
        if (!full.empty()) {
            const unsigned limit = xm.channels > TrackerChannels ? platform::XmMaxChannels : TrackerChannels;
            if (xm.channels >= limit) {
                constexpr size_t Named = 12;
                std::vector<std::string> rows;
                for (const auto& [position, row] : full)
                    if (rows.size() < Named) rows.push_back(where(position, row));
                if (full.size() > Named) rows.push_back(std::to_string(full.size() - Named) + " rows more");
                error = "no cell is empty at " + joined(rows) + ", and all " + std::to_string(xm.channels) +
                        " channels an XM module can hold are in use; empty a cell on those rows in a tracker and "
                        "run this again";
                return false;
            }
            const unsigned wider = std::min(limit, xm.channels % 2 == 0 ? xm.channels + 2 : xm.channels + 1);
            result.channelsAdded = static_cast<int>(wider - xm.channels);
            widen(xm, wider);
            std::fill(channelOf.begin(), channelOf.end(), commonChannel(xm, spots));
        }
    }
    std::set<int> used;
    for (size_t i = 0; i < spots.size(); ++i) {
        xm.cell(spots[i].pattern, spots[i].row,
                static_cast<unsigned>(channelOf[i])) = XmCell{0, 0, 0, platform::XmSyncEffect, spots[i].value};
        used.insert(channelOf[i] + 1);
    }
    result.cueChannels.assign(used.begin(), used.end());
    return true;
}

std::vector<std::string> notesOf(const Plan& plan, const std::vector<uint8_t>& ordersBefore)
{
    std::vector<std::string> notes;
    const auto& unreached = plan.unreached;
    const bool many = unreached.size() > 1;
    if (!unreached.empty())
        notes.push_back("the module ends after " + where(plan.furthest / 64, plan.furthest % 64) +
                        ", before the scene" + (many ? "s " : " ") + joined(unreached) + " begin" + (many ? "" : "s") +
                        ": " + (many ? "their" : "its") + " cues are never reached");
    for (const auto& [scene, rows] : plan.pastEnd)
        notes.push_back("the song's order list ends before the cues of " + scene + " at " + joined(rows) +
                        ", which are left out");
    for (const auto& [scene, rows] : plan.shortRows)
        notes.push_back("the patterns at " + joined(rows) + " end before the row of a cue of " + scene +
                        ", which is left out");
    for (const auto& [scene, positions] : plan.lacking) {
        std::vector<std::string> names;
        for (const unsigned p : positions)
            names.push_back(std::to_string(p) + " (pattern " + std::to_string(ordersBefore[p]) + ")");
        notes.push_back(std::string(positions.size() > 1 ? "positions " : "position ") + joined(names) +
                        " of the order list name" + (positions.size() > 1 ? "" : "s") +
                        " a pattern the file lacks, which players skip or play as silence; the cues of " + scene +
                        " there are left out");
    }
    for (const auto& [scene, rows] : plan.skipped)
        notes.push_back("the song jumps past " + joined(rows) + ", where " + scene + " has cues, which are left out");
    return notes;
}

}  // namespace

bool addCues(const std::vector<uint8_t>& file, CueResult& result, std::string& error)
{
    result = CueResult{};
    error.clear();
    XmModule xm;
    std::string problem;
    switch (platform::readXmModule(file, xm, &problem)) {
    case platform::XmReadResult::Ok: break;
    case platform::XmReadResult::NotXm:
        error = data::identifyFile(file).what +
                ", not an XM module; only XM carries the show's cues (a tracker saves any module as XM)";
        return false;
    case platform::XmReadResult::Corrupt: error = "the XM module is " + platform::xmDamage(problem); return false;
    }
    if (xm.orders.empty()) {
        error = "its order list is empty: the song plays nothing to put cues on";
        return false;
    }

    // The scenes that get the default cues: those where the module has none
    // of its own.
    platform::XmSyncTable sync;
    sync.take(xm);
    const std::vector<const core::Scene*> toCue = core::scenesMissingCues(&sync, {});
    for (const core::Scene& scene : core::Scenes)
        if (!scene.listens.empty() && std::find(toCue.begin(), toCue.end(), &scene) == toCue.end())
            result.ownCues.push_back(scene.name);
    if (toCue.empty()) {
        error = "it already has sync commands (effect W) wherever the show listens; nothing to add";
        return false;
    }

    const Plan plan = planCues(xm, file, toCue);
    const unsigned stored = static_cast<unsigned>(xm.patterns.size());
    const std::vector<uint8_t> ordersBefore = xm.orders;
    std::vector<Spot> spots;
    if (!assignPatterns(xm, plan.wanted, spots, result.patternCopies)) {
        error = "its positions share patterns, and the copies the cues need would pass the 256 patterns an XM module "
                "can hold";
        return false;
    }
    if (!keepLackingPatternsLacking(xm, ordersBefore, stored, error)) return false;
    if (!placeCues(xm, spots, plan.wanted, result, error)) return false;
    if (const std::string why = platform::xmWriteProblem(xm); !why.empty()) {
        error = "with the cues " + why;
        return false;
    }
    result.module = platform::writeXmModule(xm);
    result.channels = static_cast<int>(xm.channels);
    for (const RowCues& cues : plan.wanted) result.added += static_cast<int>(cues.size());
    result.cued.assign(plan.cued.begin(), plan.cued.end());
    std::sort(result.cued.begin(), result.cued.end(), [](const std::string& a, const std::string& b) {
        return core::sceneKey(*core::findScene(a)) < core::sceneKey(*core::findScene(b));
    });
    result.notes = notesOf(plan, ordersBefore);
    if (xm.channels > TrackerChannels && result.channelsAdded > 0)
        result.notes.push_back("the module now has " + std::to_string(xm.channels) +
                               " channels, more than FastTracker 2 opens");
    return true;
}

}  // namespace pack
