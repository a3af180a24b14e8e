// ReadSongFile on arbitrary bytes, into a real song store. Besides crashes, leaks
// and sanitizer reports it checks what a read must leave: every track's chain
// holds eventCount events in time order, and the three maps are not empty. A
// song that was read is written, read and written again: both writes must give
// the same bytes.

#include "platform/globalmem.h"
#include "sequencer/song_file.h"
#include "sequencer/track_ops.h"
#include "store/mem_notify.h"
#include "store/page_store.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

struct Fixture {
    Fixture() {
        platform::GlobalNotify(store::R3MEMNOTIFYPROC);
        if (!songStore.Create() || !sequencer::NewSong(song)) {
            std::abort();
        }
    }
    ~Fixture() { songStore.DeleteStore(); }
    store::PageStore songStore{store::kSongStoreParams};
    sequencer::Song song{songStore};
};

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

void checkSong(sequencer::Song& song) {
    check(song.meterMap.count > 0 && song.tempoMap.count > 0 && song.keyMap.count > 0);
    for (int t = 0; t < sequencer::kTrackCount; ++t) {
        sequencer::TrackReader reader(song, t);
        sequencer::EventRecord e;
        std::uint32_t n = 0;
        std::uint32_t last = 0;
        while (reader.Next(e)) {
            check(n == 0 || e.time >= last);
            last = e.time;
            ++n;
        }
        check(!reader.failed() && n == song.tracks[t].eventCount());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture f;
    const platform::WORD err = sequencer::ReadSongFile(std::span(data, size), f.song);
    check(err == 0 || err == 34);
    checkSong(f.song);
    if (err == 0) {
        std::vector<std::uint8_t> first;
        std::vector<std::uint8_t> second;
        check(sequencer::WriteSongBytes(f.song, first) == 0);
        check(sequencer::ReadSongFile(std::span<const std::uint8_t>(first), f.song) == 0);
        check(sequencer::WriteSongBytes(f.song, second) == 0);
        check(first == second);
    }
    return 0;
}
