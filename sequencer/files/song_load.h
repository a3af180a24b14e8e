#pragma once
// The frame the song file and MIDI file readers share: the song is emptied, the
// reader fills it, and a failure leaves a new song behind.

#include "formats/byte_cursor.h"
#include "platform/win_types.h"
#include "sequencer/model/song.h"

namespace sequencer {

// Fills an empty song from the cursor; 0 or the failure's code.
using SongFill = platform::WORD (*)(formats::ByteCursor& in, Song& song);

// Empties the song (ResetSong), lets `fill` read into it and releases the
// store's current page. On a failure the song is set up as a new song (NewSong)
// and the code returned; otherwise `unchanged` is 1 and the result 0.
platform::WORD LoadSong(formats::ByteCursor& in, Song& song, SongFill fill);

// The same over an open file, read from its current position through a fixed
// buffer.
platform::WORD LoadSong(platform::HFILE file, Song& song, SongFill fill);

} // namespace sequencer
