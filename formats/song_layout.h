#pragma once
// The sequencer's song file (".RCD") and its fixed records, as bytes. The
// sequencer reads and writes these files; the notation program imports them;
// the records are also those of the sequencer's song-store pages, its clipboard
// file and its record buffer.
//
// File (integers little-endian, times absolute ticks at 120 per quarter):
//   head     "RLCD", then the suite's file head (chunk_walker.h)
//   chunks   "RCTS" time-signature map, 12-byte MeterEntry records
//            "RCSE" the five markers (20 bytes; a longer chunk's rest is skipped)
//            "RCTE" tempo map, 6-byte TempoEntry records
//            "RCKS" key-signature map, 6-byte KeyEntry records
//            "RCTR" one track: its 55-byte track header (not counted in the
//                   length), then 12-byte EventRecords with absolute times
// The sequencer writes RCTS, RCSE, RCTE, RCKS and one RCTR for each of the 64
// tracks (68 chunks); readers give the n-th RCTR chunk to track n.
//
// Track header (55 bytes):
//   0 mute   1 forcedChannel (0 = the events' own, 1-16)   2 volumeOffset (s8)
//   3 transpose (s8)   4 loop   5 name[50] (zero-terminated; an unnamed track
//   holds 20 underscores)
//
// Records (12 or 6 bytes):
//   EventRecord  0 time (32)  4 duration (32)  8 kind  9 channel  10 data1  11 data2
//   MeterEntry   0 beatsPerMeasure  1 beatSize  2 firstMeasure (16)  4 startTime (32)
//                8 length (32)
//   TempoEntry   0 tempo  1 (0)  2 time (32)
//   KeyEntry     0 key (s8)  1 (0)  2 time (32)
// The structs below are plain values, read and written through the little-endian
// helpers, never laid over the bytes.

#include "formats/chunk_walker.h"
#include "platform/le_bytes.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace formats::song {

// ---- The file ------------------------------------------------------------------------

inline constexpr char kSignature[] = "RLCD";
inline constexpr char kMeterChunk[] = "RCTS";
inline constexpr char kMarkerChunk[] = "RCSE";
inline constexpr char kTempoChunk[] = "RCTE";
inline constexpr char kKeyChunk[] = "RCKS";
inline constexpr char kTrackChunk[] = "RCTR";

inline constexpr int kTrackCount = 64;
inline constexpr int kMarkerCount = kSuiteMarkerCount;
inline constexpr std::uint32_t kMarkerChunkBytes = kSuiteMarkerBytes;
// RCTS, RCSE, RCTE, RCKS and the 64 tracks.
inline constexpr std::uint16_t kChunkCount = 4 + kTrackCount;

// ---- The track header ------------------------------------------------------------------

inline constexpr std::size_t kTrackHeaderSize = 55;
inline constexpr std::size_t kTrackMute = 0;
inline constexpr std::size_t kTrackForcedChannel = 1;
inline constexpr std::size_t kTrackVolumeOffset = 2;
inline constexpr std::size_t kTrackTranspose = 3;
inline constexpr std::size_t kTrackLoop = 4;
inline constexpr std::size_t kTrackName = 5;
inline constexpr std::size_t kTrackNameSize = 50;
// What the name of a track without a name holds.
inline constexpr std::string_view kEmptyTrackName = "____________________";

// ---- Records ---------------------------------------------------------------------------

inline constexpr std::uint32_t kEventSize = 12;
inline constexpr std::uint32_t kMeterEntrySize = 12;
inline constexpr std::uint32_t kTempoEntrySize = 6;
inline constexpr std::uint32_t kKeyEntrySize = 6;

// "All bits set": the open end of the last meter section, "no next tempo change",
// and the out-of-date mark of the sequencer's current meter copy.
inline constexpr std::uint32_t kAllBits = 0xFFFFFFFFu;

// Event kinds (the status nibble; the channel is a field of its own).
inline constexpr std::uint8_t kNoteKind = 0x90;
inline constexpr std::uint8_t kKeyPressureKind = 0xA0;
inline constexpr std::uint8_t kControlKind = 0xB0;
inline constexpr std::uint8_t kProgramKind = 0xC0;
inline constexpr std::uint8_t kChannelPressureKind = 0xD0;
inline constexpr std::uint8_t kPitchWheelKind = 0xE0;

// One event. In a song file `time` is absolute ticks; in a song-store page it is
// relative to the page's baseTime.
struct EventRecord {
    std::uint32_t time = 0;
    std::uint32_t duration = 0; // notes: length in ticks
    std::uint8_t kind = 0;
    std::uint8_t channel = 0; // 0-15
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    friend bool operator==(const EventRecord&, const EventRecord&) = default;
};

struct MeterEntry {
    std::uint8_t beatsPerMeasure = 4;
    std::uint8_t beatSize = 4;       // 1, 2, 4, 8, 16 or 32
    std::uint16_t firstMeasure = 0;  // zero-based
    std::uint32_t startTime = 0;     // ticks
    std::uint32_t length = kAllBits; // ticks to the next entry's startTime
    friend bool operator==(const MeterEntry&, const MeterEntry&) = default;
};

struct TempoEntry {
    std::uint8_t tempo = 100; // beats per minute
    std::uint32_t time = 0;
    friend bool operator==(const TempoEntry&, const TempoEntry&) = default;
};

struct KeyEntry {
    std::int8_t key = 0; // sharps positive, flats negative
    std::uint32_t time = 0;
    friend bool operator==(const KeyEntry&, const KeyEntry&) = default;
};

inline EventRecord DecodeEvent(const std::uint8_t* p) {
    return EventRecord{platform::LoadLE32(p), platform::LoadLE32(p + 4), p[8], p[9], p[10], p[11]};
}
inline void EncodeEvent(std::uint8_t* p, const EventRecord& e) {
    platform::StoreLE32(p, e.time);
    platform::StoreLE32(p + 4, e.duration);
    p[8] = e.kind;
    p[9] = e.channel;
    p[10] = e.data1;
    p[11] = e.data2;
}

inline MeterEntry DecodeMeter(const std::uint8_t* p) {
    return MeterEntry{p[0], p[1], platform::LoadLE16(p + 2), platform::LoadLE32(p + 4),
                      platform::LoadLE32(p + 8)};
}
inline void EncodeMeter(std::uint8_t* p, const MeterEntry& e) {
    p[0] = e.beatsPerMeasure;
    p[1] = e.beatSize;
    platform::StoreLE16(p + 2, e.firstMeasure);
    platform::StoreLE32(p + 4, e.startTime);
    platform::StoreLE32(p + 8, e.length);
}

inline TempoEntry DecodeTempo(const std::uint8_t* p) {
    return TempoEntry{p[0], platform::LoadLE32(p + 2)};
}
inline void EncodeTempo(std::uint8_t* p, const TempoEntry& e) {
    p[0] = e.tempo;
    p[1] = 0;
    platform::StoreLE32(p + 2, e.time);
}

inline KeyEntry DecodeKey(const std::uint8_t* p) {
    return KeyEntry{static_cast<std::int8_t>(p[0]), platform::LoadLE32(p + 2)};
}
inline void EncodeKey(std::uint8_t* p, const KeyEntry& e) {
    p[0] = static_cast<std::uint8_t>(e.key);
    p[1] = 0;
    platform::StoreLE32(p + 2, e.time);
}

} // namespace formats::song
