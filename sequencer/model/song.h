#pragma once
// The song the sequencer holds: 64 track records, the heads of the three map
// chains, five markers, the song position, the working copies of the current
// meter and tempo, and the unchanged flag. Event data and map entries live in
// pages of the song store (a PageStore with kSongStoreParams) that the Song
// borrows; the Song owns only the records below.
//
// Threads: the program thread only.
//
// Errors, the same throughout the sequencer's logic: an operation on the song
// returns its success (bool, a page address, or std::optional when it yields a
// value) and leaves the message number in store().lastError(); reading or
// writing a whole file, and a command, returns the message number itself, 0 for
// success (platform/message_numbers.h names the numbers).

#include "formats/song_layout.h"
#include "platform/win_types.h"
#include "sequencer/model/event_record.h"
#include "store/page_chain.h"
#include "store/page_store.h"

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace sequencer {

// As many tracks and markers as the song file holds.
inline constexpr int kTrackCount = formats::song::kTrackCount;
inline constexpr int kMarkerCount = formats::song::kMarkerCount;

inline constexpr std::size_t kTrackRecordSize = 90;
// Bytes 4..58 of a TrackRecord (mute .. name) are the song file's track header
// (formats/song_layout.h), kept in its layout.
inline constexpr std::size_t kTrackHeaderOffset = 4;
using formats::song::kEmptyTrackName;
using formats::song::kTrackHeaderSize;
using formats::song::kTrackNameSize;

// Window title of a new song: string 5 followed by string 6.
inline constexpr std::string_view kTitlePrefix = "Sonavel Plus Reelcord 3.0 - ";
inline constexpr std::string_view kUnnamedSong = "unnamed.rcd";

// One track's 90-byte record, kept in its own layout:
//   0 eventCount(32)  4 mute  5 forcedChannel  6 volumeOffset(s8)  7 transpose(s8)
//   8 loop  9 name[50]  59 playActive  60 firstPage(16)  62 lastPage(16)
//   64 pageCount(16)  66 indexCursorBase(32)  70 indexCursorPage(16)
//   72 timeCursorBase(32)  76 timeCursorPage(16)  78 nextPlayTime(32)
//   82 playPage(16)  84 playIndex(16)  86 loopOffset(32)
class TrackRecord {
public:
    TrackRecord() { Clear(); }

    // All 90 bytes zero, then the name of 20 underscores.
    void Clear();

    std::uint32_t eventCount() const { return u32(0); }
    void setEventCount(std::uint32_t v) { setU32(0, v); }
    std::uint8_t mute() const { return bytes_[4]; }
    void setMute(std::uint8_t v) { bytes_[4] = v; }
    std::uint8_t forcedChannel() const { return bytes_[5]; } // 0 = own channels, 1-16
    void setForcedChannel(std::uint8_t v) { bytes_[5] = v; }
    std::int8_t volumeOffset() const { return static_cast<std::int8_t>(bytes_[6]); }
    void setVolumeOffset(std::int8_t v) { bytes_[6] = static_cast<std::uint8_t>(v); }
    std::int8_t transpose() const { return static_cast<std::int8_t>(bytes_[7]); }
    void setTranspose(std::int8_t v) { bytes_[7] = static_cast<std::uint8_t>(v); }
    std::uint8_t loop() const { return bytes_[8]; }
    void setLoop(std::uint8_t v) { bytes_[8] = v; }
    // The text up to the terminating zero (at most 49 characters).
    std::string name() const;
    // Stores at most 49 characters, a zero, and zeros to the end of the field.
    void setName(std::string_view text);
    std::uint8_t playActive() const { return bytes_[59]; }
    void setPlayActive(std::uint8_t v) { bytes_[59] = v; }
    PageNumber firstPage() const { return u16(60); }
    void setFirstPage(PageNumber v) { setU16(60, v); }
    PageNumber lastPage() const { return u16(62); }
    void setLastPage(PageNumber v) { setU16(62, v); }
    std::uint32_t pageCount() const { return u16(64); }
    void setPageCount(std::uint32_t v) { setU16(64, v); }
    std::uint32_t indexCursorBase() const { return u32(66); }
    void setIndexCursorBase(std::uint32_t v) { setU32(66, v); }
    PageNumber indexCursorPage() const { return u16(70); }
    void setIndexCursorPage(PageNumber v) { setU16(70, v); }
    std::uint32_t timeCursorBase() const { return u32(72); }
    void setTimeCursorBase(std::uint32_t v) { setU32(72, v); }
    PageNumber timeCursorPage() const { return u16(76); }
    void setTimeCursorPage(PageNumber v) { setU16(76, v); }
    std::uint32_t nextPlayTime() const { return u32(78); }
    void setNextPlayTime(std::uint32_t v) { setU32(78, v); }
    PageNumber playPage() const { return u16(82); }
    void setPlayPage(PageNumber v) { setU16(82, v); }
    std::uint32_t playIndex() const { return u16(84); }
    void setPlayIndex(std::uint32_t v) { setU16(84, v); }
    std::uint32_t loopOffset() const { return u32(86); }
    void setLoopOffset(std::uint32_t v) { setU32(86, v); }

    // The whole record, and the 55 bytes the song file stores (mute .. name).
    std::span<std::uint8_t, kTrackRecordSize> bytes() { return bytes_; }
    std::span<const std::uint8_t, kTrackRecordSize> bytes() const { return bytes_; }
    std::span<std::uint8_t, kTrackHeaderSize> header() {
        return std::span<std::uint8_t, kTrackRecordSize>(bytes_)
            .subspan<kTrackHeaderOffset, kTrackHeaderSize>();
    }
    std::span<const std::uint8_t, kTrackHeaderSize> header() const {
        return std::span<const std::uint8_t, kTrackRecordSize>(bytes_)
            .subspan<kTrackHeaderOffset, kTrackHeaderSize>();
    }

private:
    std::uint32_t u16(std::size_t at) const { return platform::LoadLE16(&bytes_[at]); }
    void setU16(std::size_t at, std::uint32_t v) {
        platform::StoreLE16(&bytes_[at], static_cast<std::uint16_t>(v));
    }
    std::uint32_t u32(std::size_t at) const { return platform::LoadLE32(&bytes_[at]); }
    void setU32(std::size_t at, std::uint32_t v) { platform::StoreLE32(&bytes_[at], v); }

    std::array<std::uint8_t, kTrackRecordSize> bytes_{};
};

// Head of one map's page chain. lastPage is kept so that loaders append in
// constant time; every map operation keeps it up to date.
struct MapChain {
    PageNumber firstPage = 0; // 0 = the map has no pages yet
    PageNumber lastPage = 0;
    std::uint32_t count = 0; // entries in the whole chain
};

// Where song-store pages keep prevPage and entryCount (event_record.h).
inline constexpr store::LinkLayout kSongPageLinks{4, 6};

// The chain of a track's event pages or of a map, in the song store.
inline store::PageChain SongChain(store::PageStore& songStore) {
    return store::PageChain(songStore, kSongPageLinks);
}

// Working copy of the meter entry that covers the last time looked up, and
// where it was found. entry.startTime == kAllBits marks it out of date.
struct CurrentMeter {
    MeterEntry entry{};
    PageNumber page = 0;
    std::uint32_t index = 0;
};

// Working copy of the tempo entry in effect at the last lookup, with the tempo
// cursor: the page and index of the following entry (page 0 = none) and its
// time (kAllBits = no further change).
struct CurrentTempo {
    TempoEntry entry{};
    PageNumber cursorPage = 0;
    std::uint32_t cursorIndex = 0;
    std::uint32_t nextChangeTime = kAllBits;
};

class Song {
public:
    // The song keeps `songStore` for its lifetime; the store must be created.
    explicit Song(store::PageStore& songStore) : store_(&songStore) {}

    store::PageStore& store() const { return *store_; }

    std::array<TrackRecord, kTrackCount> tracks{}; // 0..63 inside, 1..64 on screen
    MapChain meterMap;
    MapChain tempoMap;
    MapChain keyMap; // kept, loaded and saved; nothing plays from it
    std::array<std::uint32_t, kMarkerCount> markers{}; // New leaves them as they are
    std::uint32_t songPosition = 0;
    CurrentMeter currentMeter;
    CurrentTempo currentTempo;
    KeyEntry currentKey{};
    std::uint8_t unchanged = 1; // 1 after New, load and save; 0 after any edit
    std::string title;          // the main window's title

private:
    store::PageStore* store_;
};

// Empties the song for loading: ResetStore, every track record cleared with the
// empty name, the three maps without pages, songPosition 0, the current meter
// marked out of date and the current tempo and key at their defaults. Markers
// are kept. Fails (error 15) when the store cannot be reset.
bool ResetSong(Song& song);

// File New and program start: ResetSong, then the time-signature, tempo and key
// pages allocated in that order, each with its default entry; the current
// entries are the defaults, unchanged is 1 and the title is kTitlePrefix +
// kUnnamedSong.
bool NewSong(Song& song);

// The code a failed song operation reports: the store's lastError(), or 38
// when the store left none.
platform::WORD StoreError(const Song& song);

} // namespace sequencer
