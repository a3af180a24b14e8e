#pragma once
// The one reader of standard MIDI files in the suite: header, track chunks,
// delta times, status bytes, meta and system-exclusive events. It turns one file
// into a stream of calls on a MidiSink: channel messages (times already at 120
// ticks per quarter), note-ons, each note-off paired with the note-on it ends
// (note_pairing.h says which, by the reader's policy), and the track name,
// channel prefix, tempo, time-signature and key-signature meta events. It knows
// nothing of songs or scores: the sequencer's sink fills the song store, the
// score import's sink writes notation, tests' sinks fill vectors.
//
// Every length read from the file is checked against what is left before it is
// used, nothing is allocated from a length field, and the waiting note-ons are
// bounded (note_pairing.h).
//
// Rules beyond the plain layout (each has a row in the tests):
// - Delta times have at most 4 bytes; the 4th byte ends the number whatever its
//   top bit says.
// - File ticks become song ticks through 64-bit products of the whole tick count,
//   so the song time after n file ticks is always n * 120 / division rounded down
//   and never drifts or wraps; it stops at 0xFFFFFFFF. Division 0 keeps the
//   file's ticks; an SMPTE division (top bit set) counts frames per second times
//   ticks per frame as one second, which is two quarters at 120 beats a minute.
// - Running status belongs to channel messages only: meta and system-exclusive
//   events leave it as it was, and it starts empty in each track chunk. A data
//   byte with no running status is dropped.
// - Data bytes of channel messages keep their low 7 bits. A note-on of velocity
//   0 is a note-off.
// - System common and real-time status bytes (0xF1-0xF6, 0xF8-0xFE), which have
//   no place in a file, are passed over with their MIDI data bytes.
// - A meta event is read by its own count: a tempo, time signature, key signature
//   or channel prefix shorter than its standard size is ignored, and bytes beyond
//   that size are skipped. A tempo of 0 microseconds is ignored; other tempos are
//   given in whole beats a minute, rounded to the nearest (a half goes up), and
//   limited to 40-240. A channel prefix above 15 is ignored.
// - A time-signature numerator of 0 means 4; a denominator power of 0 means a
//   quarter (2); powers above 5 are taken as 5 (a 32nd), the smallest beat either
//   program knows.
// - Only the first 63 chunks the header counts are read; a chunk other than
//   "MTrk" is skipped by its length and still uses up its place.
// - A short read anywhere ends the reading with 34 (a file error), leaving its
//   detail line (platform/file_fault.h: "The MIDI file ends inside track 2
//   (byte 700 of 700)."). A skip may run past the end of the file like a seek
//   does; what follows then decides.
//
// Threads: any, one parse per sink.

#include "formats/byte_cursor.h"
#include "formats/chunk_walker.h"
#include "formats/note_pairing.h"
#include "platform/win_types.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace formats::midi {

inline constexpr char kTrackChunk[] = "MTrk";
// Chunks a file can fill (song tracks 1-63, staves 1-63); later chunks are not
// read.
inline constexpr int kMaxTracks = 63;
inline constexpr std::uint32_t kSongTicksPerQuarter = 120;
// Bytes of a track name meta event that are kept.
inline constexpr std::size_t kMaxNameBytes = 49;
inline constexpr int kMinTempo = 40;
inline constexpr int kMaxTempo = 240;

// Meta event types the reader uses.
inline constexpr std::uint8_t kMetaTrackName = 0x03;
inline constexpr std::uint8_t kMetaChannelPrefix = 0x20;
inline constexpr std::uint8_t kMetaTempo = 0x51;
inline constexpr std::uint8_t kMetaTimeSignature = 0x58;
inline constexpr std::uint8_t kMetaKeySignature = 0x59;

struct MidiHeader {
    std::uint16_t format = 0;
    std::uint16_t trackCount = 0; // as the file says; at most kMaxTracks are read
    std::uint16_t division = 0;   // file ticks per quarter, or SMPTE with the top bit set
};

// The header fields of the first 14 bytes ("MThd", length, format, count,
// division). The signature and length are not looked at.
MidiHeader ParseMidiHeader(std::span<const std::uint8_t, kFileHeadBytes> bytes);

// Reads a variable-length number of 1 to 4 bytes; false on a short read.
bool ReadVarLen(ByteCursor& in, std::uint32_t& value);

// Reads the first `size` bytes of a meta event of `count` bytes into `data` and
// skips the rest. An event shorter than `size` is skipped whole and leaves
// `got` false. false only on a short read or a failed skip.
bool ReadMetaData(ByteCursor& in, std::uint32_t count, std::uint8_t* data, std::uint32_t size,
                  bool& got);

// Turns the delta times of one track chunk into song times (see the rules above).
class TickConverter {
public:
    explicit TickConverter(std::uint16_t division);
    // Adds one delta time in file ticks; returns the song time reached.
    std::uint32_t add(std::uint32_t delta);
    // Back to time 0, for the next track chunk.
    void restart() { rawTotal_ = 0; }
    // True when the division is in SMPTE frames.
    bool smpte() const { return smpte_; }

private:
    std::uint64_t rawTotal_ = 0;
    std::uint64_t numerator_ = kSongTicksPerQuarter;
    std::uint64_t denominator_ = 1; // 0: file ticks are kept as they are
    bool smpte_ = false;
};

// A channel message as the parser hands it on.
struct ChannelMessage {
    std::uint32_t time = 0; // song ticks from the start of the track chunk
    std::uint8_t kind = 0;  // 0x90 (a note-on), 0xA0, 0xB0, 0xC0, 0xD0 or 0xE0
    std::uint8_t channel = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0; // 0 for 0xC0 and 0xD0
};

// A note-off and the note-on it ends.
struct PairedNote {
    NoteHandle handle;        // what the sink's noteOn gave for the note-on
    std::uint32_t time = 0;   // the note-on's song time
    std::uint32_t length = 0; // song ticks to the note-off; 0 when both are in one tick
    std::uint8_t channel = 0;
    std::uint8_t key = 0;
    std::uint8_t velocity = 0; // the note-on's
};

// Receives what the parser finds. Every call that returns a WORD returns 0, or
// a message number that ends the reading and becomes the parser's result.
class MidiSink {
public:
    virtual ~MidiSink() = default;
    // Asked before each chunk and each event: false ends the reading at once
    // with 0 (the reader's progress box was cancelled). Nothing more is read and
    // no further call is made.
    virtual bool goOn() { return true; }
    // Chunk `chunk` (0-based, below kMaxTracks) begins, before its head is read.
    virtual platform::WORD beginChunk(int chunk) = 0;
    // An "MTrk" chunk begins; its events follow. Other chunks are skipped
    // whole and get no call of their own.
    virtual platform::WORD beginTrack(int chunk) = 0;
    // A note-on (velocity above 0). The sink may give `handle` a meaning (where
    // it stored the note); the paired note-off hands it back.
    virtual platform::WORD noteOn(const ChannelMessage& note, NoteHandle& handle) = 0;
    // The note-off the pairing policy gave to a waiting note-on.
    virtual platform::WORD noteOff(const PairedNote& note) = 0;
    // Any other channel message (kinds 0xA0-0xE0).
    virtual platform::WORD channelMessage(const ChannelMessage& message) = 0;
    // Meta events: the name's first bytes (at most kMaxNameBytes), a forced
    // channel 1-16, a tempo 40-240, a time signature (beats 1-255, beat size 1-32)
    // and a key signature (sharps positive, as the file has it), each at its song
    // time.
    virtual platform::WORD trackName(std::span<const std::uint8_t> text) = 0;
    virtual platform::WORD forcedChannel(std::uint8_t channel) = 0;
    virtual platform::WORD tempo(std::uint8_t beatsPerMinute, std::uint32_t time) = 0;
    virtual platform::WORD timeSignature(std::uint8_t beats, std::uint8_t beatSize,
                                         std::uint32_t time) = 0;
    virtual platform::WORD keySignature(std::int8_t key, std::uint32_t time) = 0;
    // The "MTrk" chunk's events ended; `named` when it held a track name.
    virtual platform::WORD endTrack(bool named) = 0;
};

// Reads a whole file from the cursor's position: the 14-byte header, then
// chunks 0 .. min(count, 63) - 1, pairing note-offs by `pairing`. Returns 0,
// 34 for a short read or a failed seek, or the first nonzero result of the
// sink (0 also when the sink's goOn() stopped the reading). `header` receives
// the header when it could be read.
platform::WORD ParseMidiFile(ByteCursor& in, MidiSink& sink, NotePairing pairing,
                             MidiHeader* header = nullptr);

} // namespace formats::midi
