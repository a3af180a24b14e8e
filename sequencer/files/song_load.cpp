#include "sequencer/files/song_load.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace sequencer {
namespace {

// The read buffer for files; the readers take one byte at a time from it.
constexpr std::size_t kReadBuffer = 64 * 1024;

} // namespace

platform::WORD LoadSong(formats::ByteCursor& in, Song& song, SongFill fill) {
    platform::WORD err = 0;
    if (!ResetSong(song)) {
        err = StoreError(song);
    } else {
        err = fill(in, song);
    }
    song.store().ReleasePage();
    if (err != 0) {
        NewSong(song);
        return err;
    }
    song.unchanged = 1;
    return 0;
}

platform::WORD LoadSong(platform::HFILE file, Song& song, SongFill fill) {
    std::array<std::uint8_t, kReadBuffer> buffer;
    formats::ByteCursor in(file, buffer);
    return LoadSong(in, song, fill);
}

} // namespace sequencer
