#pragma once
// The song file (".RCD"): the sequencer's own file kind. Its layout is in
// formats/song_layout.h; the sequencer writes RCTS, RCSE, RCTE, RCKS and one
// RCTR for each of the 64 tracks (68 chunks), because readers give the n-th
// RCTR chunk to track n.
//
// Reading rules:
// - A meter entry with 0 beats or beat size 0 and a tempo entry with tempo 0 are
//   skipped; the first entry kept becomes the current one (meter, tempo, key).
// - Events fill pages to 84; a later page's baseTime is its first event's time.
//   An event earlier than the one before it is put in time order.
// - Chunks with names we do not know are skipped by their length; a map chunk
//   whose length is not a whole number of entries has the rest skipped; a marker
//   chunk shorter than 20 bytes is skipped and the markers stay; RCTR chunks after
//   the 64th are skipped; a map chunk that comes again replaces the first. A map
//   that ends up with no entry gets its default (4/4, tempo 100, key 0).
// - Markers change only when the file has a marker chunk.
// - A short read or a failed seek fails with 34, a page failure with the song
//   store's code; the song is then set up as a new song and the code returned.
//
// Writing goes to a new file beside the target, which is renamed over the target
// only when complete, so a failed save leaves the old file as it was. It fails
// with 12 ("Error While Saving File, File Not Saved!") when that file cannot be
// created, written or renamed, or with the song store's code.
//
// Threads: the program thread (the song store's).

#include "formats/byte_cursor.h"
#include "platform/message_numbers.h"
#include "platform/win_types.h"
#include "sequencer/model/song.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sequencer {

// Resets the song and reads a song file from the cursor's position (the file's
// first byte). Returns 0 or the code above; `unchanged` is 1 afterwards.
platform::WORD ReadSongFile(formats::ByteCursor& in, Song& song);
// The same over bytes in memory.
platform::WORD ReadSongFile(std::span<const std::uint8_t> bytes, Song& song);
// The same over an open file, from its current position.
platform::WORD ReadSongFile(platform::HFILE file, Song& song);

// Reads an open file of the kind file-type detection gave it (support's
// GETFILETYPE): 0, 1 or 2 a standard MIDI file, 3 a score file (score_import.h),
// 4 a song file. Any other kind fails with 34 and leaves a new song, as File
// Open does.
platform::WORD ReadSongByKind(platform::HFILE file, int kind, Song& song);

// Writes the song to `path` (replacing any file there). Returns 0 or the code
// above; on success `unchanged` becomes 1.
platform::WORD WriteSongFile(Song& song, const char* path);

// The bytes WriteSongFile would write, into memory (tests and fuzzers); 0 or the
// song store's code. `unchanged` is left as it is.
platform::WORD WriteSongBytes(Song& song, std::vector<std::uint8_t>& bytes);

} // namespace sequencer
