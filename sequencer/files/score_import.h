#pragma once
// Reading the notation program's score file (".CMP", signature "CMPS") into the
// song, for File Open of kind 3. The import keeps what a sequencer can play:
// the five markers, the tempo marks, the measures' time signatures, and for
// each staff its output settings, its title and its sounding notes. Grid, key,
// span and clef chunks and the page-layout block are skipped.
//
// Conversion (record fields by byte offset as formats/score_layout.h has them,
// integers little-endian, ticks at 120 per quarter in both programs):
// - "CPTE" 11-byte tempo marks: tempo at 8, time at 0. Every mark becomes a
//   tempo entry; the first becomes the current tempo. The map's first entry is
//   put at time 0 (the tempo map always starts there; the notation program
//   writes its first mark at 0 anyway).
// - "CPME" 10-byte measures: length at 0, beats at 4, beat size at 5, flags at
//   6. The first measure and every measure whose flags have bit 31 (it starts a
//   new time signature) give a meter entry starting at the sum of the lengths
//   before it; the map is then rebuilt from those times (firstMeasure, length)
//   and the current meter marked out of date.
// - "CPTR", one for each staff, the n-th to track n: the 62-byte staff header
//   gives mute (0), forced channel (1), volume offset (2), transpose (3) and the
//   title from 4 (empty: 20 underscores); loop 0. Then 36-byte symbol entries,
//   each followed by as many bytes as its word at 32 says: time step at 2
//   (added before the entry is placed), flags at 18, duration at 24, kind at
//   26, key at 27, velocity at 28, channel at 29. Entries whose flags have
//   0x200 (sounding) and not 0x2000 (tied from the previous note) become
//   events; a tied note's head already carries the whole chain's duration.
//   Staccato (0x200000) halves the duration; octave up (0x400000) raises the
//   key by 12 (at most 127), octave down (0x800000) lowers it by 12 (at least
//   0). Events fill pages to 84 in time order.
// - "CPSE": its first 20 bytes are the markers; the rest is skipped.
// - After the chunks the key map gets key 0 at time 0.
//
// Choices where the format leaves room:
// - A score without a tempo mark or a measure gets the new song's tempo (100)
//   or time signature (4/4), so the song always has both maps.
// - A second "CPTE" or "CPME" chunk replaces the first.
// - Chunks with names we do not know are skipped by their length, as are the
//   rest of a map chunk whose length is not a whole number of records and a
//   "CPSE" chunk shorter than 20 bytes (the markers then stay).
// - "CPTR" chunks after the 64th are read past and dropped.
//
// Failure: 34 for a short read or a failed seek, or the song store's code. The
// song is then set up as a new song (NewSong) and the code returned.
//
// Threads: the program thread (the song store's).

#include "formats/byte_cursor.h"
#include "platform/win_types.h"
#include "sequencer/model/song.h"

#include <cstdint>
#include <span>

namespace sequencer {

// Resets the song and reads a score file from the cursor's position (the
// file's first byte). Returns 0 or the code above; `unchanged` is 1 afterwards.
platform::WORD ReadScoreIntoSong(formats::ByteCursor& in, Song& song);
// The same over bytes in memory.
platform::WORD ReadScoreIntoSong(std::span<const std::uint8_t> bytes, Song& song);
// The same over an open file, from its current position.
platform::WORD ReadScoreIntoSong(platform::HFILE file, Song& song);

} // namespace sequencer
