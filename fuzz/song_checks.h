#pragma once
// What the song and MIDI file fuzzers check after a read: a song over a real
// song store to read into, and the state every read must leave.

#include "platform/win_types.h"
#include "sequencer/model/song.h"
#include "store/page_store.h"

namespace fuzz {

// A new song over a created song store, with the program's notification
// procedure registered; aborts when either cannot be made.
struct SongFixture {
    SongFixture();
    ~SongFixture();
    SongFixture(const SongFixture&) = delete;
    SongFixture& operator=(const SongFixture&) = delete;

    store::PageStore songStore{store::kSongStoreParams};
    sequencer::Song song{songStore};
};

// Aborts unless `err`, the result of reading into `song`, is 0 or 34, and unless
// the song is whole: every track's chain holds eventCount events in time order
// and the three maps are not empty. A song that was read (0) must also survive
// being written, read and written again: both writes give the same bytes.
void CheckRead(platform::WORD err, sequencer::Song& song);

} // namespace fuzz
