#pragma once
// The time-signature map: MeterEntry records (84 per page) in measure order.
// The user sets firstMeasure, beatsPerMeasure and beatSize; RebuildMeterMap
// derives startTime and length. The first entry always has firstMeasure 0 and
// startTime 0; the last entry's length reaches the largest time (all bits set
// minus its startTime). song.currentMeter caches the entry that covers the last
// time looked up.
//
// Every call returns false on a page failure (reason in the store's lastError).

#include "sequencer/model/map_chain.h"
#include "sequencer/model/song.h"

#include <cstdint>

namespace sequencer {

// Makes the entry covering `time` current (start <= time <= start + length;
// a time on a section boundary belongs to the earlier section). Searches from
// where the current entry was found; the map must have its first page.
bool FindMeter(Song& song, std::uint32_t time);

// Sets the out-of-date mark (startTime all bits) so that the next FindMeter
// searches, and restarts that search at the map's first entry.
void MarkMeterOutOfDate(Song& song);

// Derives every entry's startTime and length from its firstMeasure. With
// `fromTimes` (after importing entries that carry times) each firstMeasure is
// first derived from the entries' startTimes. Marks the current entry out of
// date.
bool RebuildMeterMap(Song& song, bool fromTimes);

// Inserts `entry` at entry.firstMeasure after any entries of that measure;
// measure 0 replaces the first entry's beats and beat size. Then rebuilds.
// `insertedAt` (optional) receives the entry's index.
bool InsertMeter(Song& song, const MeterEntry& entry, std::uint32_t* insertedAt = nullptr);

// Deletes entry `index`, then rebuilds. Index 0 (the first entry) and indexes
// past the end change nothing.
bool DeleteMeter(Song& song, std::uint32_t index);

// Loaders: appends `entry` as it stands at the end of the map (creating the
// map's first page if it has none). No rebuild; call RebuildMeterMap after.
bool AppendMeter(Song& song, const MeterEntry& entry);

// Entry `index` of the map, read or rewritten in place (rewriting marks the
// page dirty and does not rebuild).
bool ReadMeter(Song& song, std::uint32_t index, MeterEntry& entry);
bool WriteMeter(Song& song, std::uint32_t index, const MeterEntry& entry);

// Walks the map in order.
class MeterReader {
public:
    explicit MeterReader(Song& song);
    // The next entry; false at the end or on a page failure (see failed()).
    bool Next(MeterEntry& entry);
    bool failed() const { return walker_.failed(); }

private:
    ChainWalker walker_;
};

} // namespace sequencer
