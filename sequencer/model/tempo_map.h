#pragma once
// The tempo map: TempoEntry records (168 per page) in time order; entries of
// equal time keep their insertion order. The first entry always has time 0.
// song.currentTempo caches the entry in effect at the last lookup and the tempo
// cursor (the entry after it), which playback walks from.
//
// Every call returns false on a page failure (reason in the store's lastError).

#include "sequencer/model/map_chain.h"
#include "sequencer/model/song.h"

#include <cstdint>

namespace sequencer {

// Makes the entry in effect at `time` current and positions the tempo cursor on
// the following entry (cursorPage 0 and nextChangeTime all bits when none).
bool FindTempo(Song& song, std::uint32_t time);

// Inserts `entry` after entries of equal or earlier time. An entry at time 0 is
// not inserted (the first entry is only edited): returns true, changes nothing.
// `insertedAt` (optional) receives the entry's index.
bool InsertTempo(Song& song, const TempoEntry& entry, std::uint32_t* insertedAt = nullptr);

// Deletes entry `index`; index 0 and indexes past the end change nothing.
bool DeleteTempo(Song& song, std::uint32_t index);

// Loaders: appends `entry` at the end of the map (creating its first page if it
// has none).
bool AppendTempo(Song& song, const TempoEntry& entry);

// Entry `index`, read or rewritten in place (rewriting marks the page dirty).
bool ReadTempo(Song& song, std::uint32_t index, TempoEntry& entry);
bool WriteTempo(Song& song, std::uint32_t index, const TempoEntry& entry);

// Walks the map in order.
class TempoReader {
public:
    explicit TempoReader(Song& song);
    // The next entry; false at the end or on a page failure (see failed()).
    bool Next(TempoEntry& entry);
    bool failed() const { return walker_.failed(); }

private:
    ChainWalker walker_;
};

} // namespace sequencer
