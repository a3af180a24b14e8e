#pragma once
// The sequencer's fixed records and the header of its song-store pages.
//
// The records' byte layouts are the song file's (formats/song_layout.h):
// EventRecord (12 bytes) is the record of event pages, song files, the
// sequencer clipboard file and the record buffer; MeterEntry (12 bytes, 84 per
// page), TempoEntry and KeyEntry (6 bytes, 168 per page) are the records of the
// three map chains.
//
// Song-store page header (1024-byte pages):
//   0  pageNumber (16)   2  nextPage (16)   4  prevPage (16)   6  entryCount (16)
//   8  dirty (8)         9  openNotes (8)   10 baseTime (32)   16 records

#include "formats/song_layout.h"
#include "platform/le_bytes.h"

#include <cstdint>

namespace sequencer {

using PageNumber = std::uint32_t;

inline constexpr std::uint32_t kSongPageSize = 1024;
inline constexpr std::uint32_t kPageHeaderSize = 16;

using formats::song::kEventSize;
using formats::song::kKeyEntrySize;
using formats::song::kMeterEntrySize;
using formats::song::kTempoEntrySize;
inline constexpr std::uint32_t kEventsPerPage = 84;
inline constexpr std::uint32_t kMeterEntriesPerPage = 84;
inline constexpr std::uint32_t kTempoEntriesPerPage = 168;
inline constexpr std::uint32_t kKeyEntriesPerPage = 168;

using formats::song::kAllBits;

using formats::song::kChannelPressureKind;
using formats::song::kControlKind;
using formats::song::kKeyPressureKind;
using formats::song::kNoteKind;
using formats::song::kPitchWheelKind;
using formats::song::kProgramKind;

// The records as plain values. An EventRecord's `time` is relative to its
// page's baseTime inside a page, and absolute ticks everywhere this API hands
// events in or out.
using formats::song::EventRecord;
using formats::song::KeyEntry;
using formats::song::MeterEntry;
using formats::song::TempoEntry;

using formats::song::DecodeEvent;
using formats::song::DecodeKey;
using formats::song::DecodeMeter;
using formats::song::DecodeTempo;
using formats::song::EncodeEvent;
using formats::song::EncodeKey;
using formats::song::EncodeMeter;
using formats::song::EncodeTempo;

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
