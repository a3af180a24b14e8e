#pragma once
// The sequencer's fixed records and the header of its song-store pages.
//
// EventRecord (12 bytes) is the record of event pages, song files, the
// sequencer clipboard file and the record buffer. MeterEntry (12 bytes, 84 per
// page), TempoEntry and KeyEntry (6 bytes, 168 per page) are the records of the
// three map chains. All of them are read and written through the little-endian
// helpers; the structs below are plain values, never laid over page bytes.
//
// Song-store page header (1024-byte pages):
//   0  pageNumber (16)   2  nextPage (16)   4  prevPage (16)   6  entryCount (16)
//   8  dirty (8)         9  openNotes (8)   10 baseTime (32)   16 records

#include "platform/le_bytes.h"

#include <cstdint>

namespace sequencer {

using PageNumber = std::uint32_t;

inline constexpr std::uint32_t kSongPageSize = 1024;
inline constexpr std::uint32_t kPageHeaderSize = 16;

inline constexpr std::uint32_t kEventSize = 12;
inline constexpr std::uint32_t kEventsPerPage = 84;
inline constexpr std::uint32_t kMeterEntrySize = 12;
inline constexpr std::uint32_t kMeterEntriesPerPage = 84;
inline constexpr std::uint32_t kTempoEntrySize = 6;
inline constexpr std::uint32_t kTempoEntriesPerPage = 168;
inline constexpr std::uint32_t kKeyEntrySize = 6;
inline constexpr std::uint32_t kKeyEntriesPerPage = 168;

// "All bits set": the open end of the last meter section, "no next tempo change",
// and the out-of-date mark of the current meter copy.
inline constexpr std::uint32_t kAllBits = 0xFFFFFFFFu;

// Event kinds (the status nibble; the channel is a field of its own).
inline constexpr std::uint8_t kNoteKind = 0x90;
inline constexpr std::uint8_t kKeyPressureKind = 0xA0;
inline constexpr std::uint8_t kControlKind = 0xB0;
inline constexpr std::uint8_t kProgramKind = 0xC0;
inline constexpr std::uint8_t kChannelPressureKind = 0xD0;
inline constexpr std::uint8_t kPitchWheelKind = 0xE0;

// One event. `time` is relative to its page's baseTime inside a page, and
// absolute ticks everywhere this API hands events in or out.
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
    std::uint32_t startTime = 0;     // derived by RebuildMeterMap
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

// The defaults of a new song's maps.
inline constexpr MeterEntry kDefaultMeter{4, 4, 0, 0, kAllBits};
inline constexpr TempoEntry kDefaultTempo{100, 0};
inline constexpr KeyEntry kDefaultKey{0, 0};

// ticksPerBeat = 480 / beatSize; ticksPerMeasure = ticksPerBeat * beatsPerMeasure.
// A zero field (only a damaged file could hold one) counts as 1, so that the
// conversions never divide by zero.
inline std::uint32_t TicksPerBeat(const MeterEntry& e) {
    return 480u / (e.beatSize == 0 ? 1u : e.beatSize);
}
inline std::uint32_t BeatsPerMeasure(const MeterEntry& e) {
    return e.beatsPerMeasure == 0 ? 1u : e.beatsPerMeasure;
}
inline std::uint32_t TicksPerMeasure(const MeterEntry& e) {
    const std::uint32_t t = TicksPerBeat(e) * BeatsPerMeasure(e);
    return t == 0 ? 1u : t;
}

// ---- Record layouts (12 or 6 bytes, little-endian) ----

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

// ---- Page header fields of a song-store page ----
// The links are written only through store::PageChain (song.h: SongChain).

inline PageNumber NextPage(const std::uint8_t* page) {
    return platform::LoadLE16(page + 2);
}
inline PageNumber PrevPage(const std::uint8_t* page) {
    return platform::LoadLE16(page + 4);
}
inline std::uint32_t EntryCount(const std::uint8_t* page) {
    return platform::LoadLE16(page + 6);
}
inline void SetEntryCount(std::uint8_t* page, std::uint32_t n) {
    platform::StoreLE16(page + 6, static_cast<std::uint16_t>(n));
}
// Every writer of a page calls this.
inline void MarkPageDirty(std::uint8_t* page) {
    page[8] = 1;
}
inline std::uint32_t BaseTime(const std::uint8_t* page) {
    return platform::LoadLE32(page + 10);
}
inline void SetBaseTime(std::uint8_t* page, std::uint32_t t) {
    platform::StoreLE32(page + 10, t);
}

// Address of record `index` of `size` bytes in a page.
inline std::uint8_t* RecordAt(std::uint8_t* page, std::uint32_t index, std::uint32_t size) {
    return page + kPageHeaderSize + index * size;
}
inline const std::uint8_t* RecordAt(const std::uint8_t* page, std::uint32_t index,
                                    std::uint32_t size) {
    return page + kPageHeaderSize + index * size;
}

// Event `index` of an event page, its time left relative to the page's baseTime.
inline EventRecord PageEvent(const std::uint8_t* page, std::uint32_t index) {
    return DecodeEvent(RecordAt(page, index, kEventSize));
}
inline void SetPageEvent(std::uint8_t* page, std::uint32_t index, const EventRecord& e) {
    EncodeEvent(RecordAt(page, index, kEventSize), e);
}
// Absolute time of event `index`: the page's baseTime plus its relative time.
inline std::uint32_t AbsoluteEventTime(const std::uint8_t* page, std::uint32_t index) {
    return BaseTime(page) + platform::LoadLE32(RecordAt(page, index, kEventSize));
}

} // namespace sequencer
