#include "fuzz/song_checks.h"

#include "platform/globalmem.h"
#include "sequencer/files/song_file.h"
#include "sequencer/model/track_ops.h"
#include "store/mem_notify.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace fuzz {
namespace {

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

SongFixture::SongFixture() {
    platform::GlobalNotify(store::R3MEMNOTIFYPROC);
    if (!songStore.Create() || !sequencer::NewSong(song)) {
        std::abort();
    }
}

SongFixture::~SongFixture() {
    songStore.DeleteStore();
}

void CheckRead(platform::WORD err, sequencer::Song& song) {
    check(err == 0 || err == 34);
    checkSong(song);
    if (err == 0) {
        std::vector<std::uint8_t> first;
        std::vector<std::uint8_t> second;
        check(sequencer::WriteSongBytes(song, first) == 0);
        check(sequencer::ReadSongFile(std::span<const std::uint8_t>(first), song) == 0);
        check(sequencer::WriteSongBytes(song, second) == 0);
        check(first == second);
    }
}

} // namespace fuzz
