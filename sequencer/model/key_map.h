#pragma once
// The key-signature map: KeyEntry records (168 per page) in time order. The
// sequencer loads, keeps and saves it; nothing plays from it.
//
// Every call returns false on a page failure (reason in the store's lastError).

#include "sequencer/model/map_chain.h"
#include "sequencer/model/song.h"

#include <cstdint>

namespace sequencer {

// Loaders: appends `entry` at the end of the map (creating its first page if it
// has none).
bool AppendKey(Song& song, const KeyEntry& entry);

// Walks the map in order.
class KeyReader {
public:
    explicit KeyReader(Song& song);
    // The next entry; false at the end or on a page failure (see failed()).
    bool Next(KeyEntry& entry);
    bool failed() const { return walker_.failed(); }

private:
    ChainWalker walker_;
};

} // namespace sequencer
