#pragma once
// The byte-level reader of standard MIDI files: header, track chunks, delta times,
// status bytes, meta and system-exclusive events. It turns one file into a stream
// of calls on a MidiSink: records to store (times already at 120 ticks per
// quarter), note durations once a note's note-off arrives, and the track name,
// forced channel, tempo, time-signature and key-signature meta events. It knows
// nothing of pages or songs; midi_file_reader.cpp gives it a sink that fills the
// song store, tests give it one that fills vectors.
//
// Every length read from the file is checked against what is left before it is
// used, nothing is allocated from a length field, and the only state is a fixed
// table of 2048 hanging notes.
//
// Rules beyond the plain layout (each has a row in midi_file_test.cpp):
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
// - Data bytes of channel messages keep their low 7 bits.
// - System common and real-time status bytes (0xF1-0xF6, 0xF8-0xFE), which have
//   no place in a file, are passed over with their MIDI data bytes.
// - A meta event is read by its own count: a tempo, time signature, key signature
//   or channel prefix shorter than its standard size is ignored, and bytes beyond
//   that size are skipped. A tempo of 0 microseconds is ignored.
// - A time-signature denominator power of 0 means a quarter (2); powers above 5
//   are taken as 5 (a 32nd), the smallest beat the sequencer knows.
// - A short read anywhere ends the reading with 34 (a file error). A skip may
//   run past the end of the file like a seek does; what follows then decides.
//
// Threads: any, one parse per sink.

#include "platform/win_types.h"
#include "sequencer/files/byte_cursor.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace sequencer {

namespace midi {

inline constexpr std::size_t kHeaderBytes = 14;
// Song tracks a MIDI file can fill; later track chunks are not read.
inline constexpr int kMaxTracks = 63;
inline constexpr std::uint32_t kSongTicksPerQuarter = 120;
// A note that never gets its note-off keeps this duration.
inline constexpr std::uint32_t kOpenNoteDuration = 30;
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
MidiHeader ParseMidiHeader(std::span<const std::uint8_t, kHeaderBytes> bytes);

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

// Where a sink stored a record. `page` 0 means nothing; the sink gives page and
// slot their meaning. `time` is the record's song time.
struct StoredAt {
    std::uint32_t page = 0;
    std::uint32_t slot = 0;
    std::uint32_t time = 0;
};

// Note-ons still waiting for their note-off, one place per channel and note. A
// second note-on of the same note and channel takes the place over.
class HangingNotes {
public:
    void hang(std::uint8_t channel, std::uint8_t note, const StoredAt& at) {
        table_[index(channel, note)] = at;
    }
    // Takes the waiting note out; false if there is none.
    bool release(std::uint8_t channel, std::uint8_t note, StoredAt& at) {
        StoredAt& slot = table_[index(channel, note)];
        if (slot.page == 0) {
            return false;
        }
        at = slot;
        slot = StoredAt{};
        return true;
    }
    void clear() { table_.fill(StoredAt{}); }

private:
    static std::size_t index(std::uint8_t channel, std::uint8_t note) {
        return (static_cast<std::size_t>(channel & 0x0F) << 7) | (note & 0x7F);
    }
    std::array<StoredAt, 16 * 128> table_{};
};

// One record for the song: a note (kind 0x90, duration 30 until its note-off
// sets it) or another channel message (duration 0).
struct MidiRecord {
    std::uint32_t time = 0; // song ticks from the start of the track
    std::uint32_t duration = 0;
    std::uint8_t kind = 0; // 0x90, 0xA0, 0xB0, 0xC0, 0xD0 or 0xE0
    std::uint8_t channel = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
};

// Receives what the parser finds. Every call returns 0, or a message number that
// ends the reading and becomes the parser's result.
class MidiSink {
public:
    virtual ~MidiSink() = default;
    // Track chunk `chunk` (0-based, below kMaxTracks) begins; it fills song track
    // chunk + 1. Only "MTrk" chunks begin a track.
    virtual platform::WORD beginTrack(int chunk) = 0;
    // Stores a record and says where (page nonzero).
    virtual platform::WORD storeRecord(const MidiRecord& record, StoredAt& where) = 0;
    // A stored note got its note-off: its duration in song ticks (at least 1).
    virtual platform::WORD setDuration(const StoredAt& where, std::uint32_t duration) = 0;
    // Meta events: the name's first bytes (at most kMaxNameBytes), a forced
    // channel 1-16, a tempo 40-240, a time signature (beats 1-255, beat size 1-32)
    // and a key signature, each at its song time.
    virtual platform::WORD trackName(std::span<const std::uint8_t> text) = 0;
    virtual platform::WORD forcedChannel(std::uint8_t channel) = 0;
    virtual platform::WORD tempo(std::uint8_t beatsPerMinute, std::uint32_t time) = 0;
    virtual platform::WORD timeSignature(std::uint8_t beats, std::uint8_t beatSize,
                                         std::uint32_t time) = 0;
    virtual platform::WORD keySignature(std::int8_t key, std::uint32_t time) = 0;
    // The track chunk ended; `named` when it held a track name.
    virtual platform::WORD endTrack(bool named) = 0;
};

// Reads a whole file from the cursor's position: the 14-byte header, then
// track chunks 0 .. min(count, 63) - 1. Returns 0, 34 for a short read or a
// failed seek, or the first nonzero result of the sink. `header` receives the
// header when it could be read.
platform::WORD ParseMidiFile(ByteCursor& in, MidiSink& sink, MidiHeader* header = nullptr);

} // namespace midi
} // namespace sequencer
