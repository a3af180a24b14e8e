#pragma once
// Reading a standard MIDI file (format 0 or 1) into the song.
//
// Each "MTrk" chunk fills one song track, at most 63 of them: notes become
// single 0x90 records whose duration runs to their note-off (30 when none comes,
// 1 when it comes in the same tick), other channel messages are kept with
// duration 0, and the track name (0x03), channel prefix (0x20, the track's forced
// channel), tempo (0x51), time signature (0x58) and key signature (0x59) meta
// events fill the track record and the three maps. The byte-level rules are the
// suite's MIDI parser's (formats/midi_parser.h); how notes become records is in
// midi_record_sink.h.
//
// Song-level rules:
// - The first tempo, time signature and key signature of the file each start
//   their map at time 0, whatever their own time. Later ones take their place in
//   time order, after entries of the same time; within a track that is always the
//   end of the map, and maps spread over several tracks stay in time order.
// - Tempo 40-240 beats a minute; a map the file never touched gets its default
//   (4/4, tempo 100, key 0). A file timed in SMPTE frames without a tempo gets
//   tempo 120, the tempo its frame times were converted at.
// - An unnamed track gets the name of 20 underscores.
// - When song track 1 ends up without events (the tempo track of a format 1
//   file), tracks 2-64 move down one place and track 64 is empty.
// - The meter map's measures and lengths are rebuilt from the entries' times and
//   the current meter is marked out of date; the first tempo and key entries
//   become the current ones.
//
// Memory: the file is read through a fixed buffer and the song lives in the song
// store's pages, so reading takes the same few hundred kilobytes whatever the
// file's size.
//
// Failure: 34 for a short read or a failed seek, or the song store's code (15,
// 20-26, 38). The song is then set up as a new song (NewSong) and the code
// returned; the markers are left as the reading left them.
//
// Threads: the program thread (the song store's).

#include "formats/byte_cursor.h"
#include "platform/win_types.h"
#include "sequencer/model/song.h"

#include <cstdint>
#include <span>

namespace sequencer {

// Resets the song and reads the file from the cursor's position (the file's
// first byte). Returns 0 or the code above; `unchanged` is 1 afterwards.
platform::WORD ReadMidiFile(formats::ByteCursor& in, Song& song);

// The same over bytes in memory.
platform::WORD ReadMidiFile(std::span<const std::uint8_t> bytes, Song& song);

// The same over an open file, from its current position.
platform::WORD ReadMidiFile(platform::HFILE file, Song& song);

} // namespace sequencer
