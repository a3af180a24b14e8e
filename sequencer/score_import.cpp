// Reads a score file chunk by chunk, keeping what the song can play.

#include "sequencer/score_import.h"

#include "sequencer/key_map.h"
#include "sequencer/meter_map.h"
#include "sequencer/song_load.h"
#include "sequencer/tempo_map.h"
#include "sequencer/track_ops.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace sequencer {
namespace {

using platform::WORD;

// The file header is 14 bytes; its little-endian 16-bit chunk count sits at offset 10.
constexpr std::size_t kScoreHeaderBytes = 14;
// Each chunk starts with a 4-byte name and then a little-endian 32-bit length of the data that
// follows.
constexpr std::size_t kScoreChunkHeadBytes = 8;
// The marker chunk's first 20 bytes hold the song markers as consecutive little-endian 32-bit
// values.
constexpr std::uint32_t kScoreMarkerBytes = 20;

// Record sizes and field offsets of the score file.
constexpr std::uint32_t kTempoMarkSize = 11;
// A tempo mark is 11 bytes: a 32-bit time at offset 0 and a single tempo byte at offset 8.
constexpr std::size_t kTempoMarkTime = 0;
constexpr std::size_t kTempoMarkTempo = 8;

// A measure record is 10 bytes: a 16-bit length at 0, the beats byte at 4, the beat-size byte at 5
// and 32-bit flags at 6.
constexpr std::uint32_t kMeasureSize = 10;
constexpr std::size_t kMeasureLength = 0;
constexpr std::size_t kMeasureBeats = 4;
constexpr std::size_t kMeasureBeatSize = 5;
constexpr std::size_t kMeasureFlags = 6;
// Bit 31 of a measure's flags makes that measure start a new meter entry.
constexpr std::uint32_t kStartsTimeSignature = 0x80000000u;

constexpr std::size_t kStaffHeaderSize = 62;
constexpr std::size_t kStaffTitle = 4;
constexpr std::size_t kStaffTitleSize = 50;

// A symbol entry is 36 bytes. It holds a 32-bit delta at 2 and 32-bit flags at 18, then a 16-bit
// duration at 24 and single bytes for kind, key, velocity and channel at 26 to 29. A 16-bit count
// of drawing bytes at 32 gives the drawing data that follows the entry.
constexpr std::uint32_t kSymbolSize = 36;
constexpr std::size_t kSymbolDelta = 2;
constexpr std::size_t kSymbolFlags = 18;
constexpr std::size_t kSymbolDuration = 24;
constexpr std::size_t kSymbolKind = 26;
constexpr std::size_t kSymbolKey = 27;
constexpr std::size_t kSymbolVelocity = 28;
constexpr std::size_t kSymbolChannel = 29;
constexpr std::size_t kSymbolDrawLength = 32;

// Symbol flags the import looks at.
constexpr std::uint32_t kSounding = 0x200;
// An entry tied from the previous one is not played again.
constexpr std::uint32_t kTiedFromPrevious = 0x2000;
constexpr std::uint32_t kStaccato = 0x200000;
constexpr std::uint32_t kOctaveUp = 0x400000;
constexpr std::uint32_t kOctaveDown = 0x800000;
constexpr int kOctave = 12;
constexpr int kHighestKey = 127;

// Compares exactly four bytes, so `expected` must hold at least four characters.
bool nameIs(const std::uint8_t* name, const char* expected) {
    return std::memcmp(name, expected, 4) == 0;
}

// The event a sounding symbol entry plays, at absolute time `time`.
EventRecord SymbolEvent(const std::uint8_t* s, std::uint32_t time) {
    // Worked examples: with staccato, a duration of 480 becomes 240. Octave up takes key 120 to
    // 127, not 132. Octave down takes key 5 to 0. With both flags, 60 goes to 72 and back to 60.
    const std::uint32_t flags = platform::LoadLE32(s + kSymbolFlags);
    std::uint32_t duration = platform::LoadLE16(s + kSymbolDuration);
    if ((flags & kStaccato) != 0) {
        duration /= 2;
    }
    int key = s[kSymbolKey];
    if ((flags & kOctaveUp) != 0) {
        key = std::min(key + kOctave, kHighestKey);
    }
    if ((flags & kOctaveDown) != 0) {
        key = std::max(key - kOctave, 0);
    }
    return EventRecord{time,
                       duration,
                       s[kSymbolKind],
                       s[kSymbolChannel],
                       static_cast<std::uint8_t>(key),
                       s[kSymbolVelocity]};
}

// One importer reads one file; nextTrack_ carries the next free track from one staff chunk to the
// next.
class ScoreImporter {
public:
    ScoreImporter(ByteCursor& in, Song& song) : in_(in), song_(song) {}

    WORD run() {
        std::array<std::uint8_t, kScoreHeaderBytes> head{};
        if (!in_.read(head.data(), head.size())) {
            return kFileError;
        }
        // With a chunk count of zero, the loop is skipped and finish() still gives the song its
        // default maps.
        const std::uint32_t chunks = platform::LoadLE16(head.data() + 10);
        for (std::uint32_t i = 0; i < chunks; ++i) {
            std::array<std::uint8_t, kScoreChunkHeadBytes> chunk{};
            if (!in_.read(chunk.data(), chunk.size())) {
                return kFileError;
            }
            const std::uint32_t length = platform::LoadLE32(chunk.data() + 4);
            WORD err = 0;
            if (nameIs(chunk.data(), "CPTE")) {
                err = readTempos(length);
            } else if (nameIs(chunk.data(), "CPME")) {
                err = readMeasures(length);
            } else if (nameIs(chunk.data(), "CPTR")) {
                err = readStaff(length);
            } else if (nameIs(chunk.data(), "CPSE")) {
                err = readMarkers(length);
            } else {
                // The grid, key, span and clef chunks are notation only.
                err = skip(length);
            }
            // The first failing chunk ends the import with its code; later chunks are never read.
            if (err != 0) {
                return err;
            }
        }
        return finish();
    }

private:
    // Any failure to move past the bytes is reported as kFileError.
    WORD skip(std::uint64_t n) { return in_.skip(n) ? 0 : kFileError; }

    // A map chunk that comes again replaces the first one.
    WORD freshChain(MapChain& chain) {
        // A chain whose firstPage is 0 holds nothing, so a first chunk of its kind frees nothing.
        if (chain.firstPage != 0) {
            if (!FreeMapChain(song_.store(), chain)) {
                return StoreError(song_);
            }
            chain = MapChain{};
        }
        return 0;
    }

    WORD readTempos(std::uint32_t length) {
        if (WORD err = freshChain(song_.tempoMap); err != 0) {
            return err;
        }
        // Whole marks only. A length of 25 reads 2 marks, and the 3 leftover bytes are skipped at
        // the end.
        const std::uint32_t marks = length / kTempoMarkSize;
        std::array<std::uint8_t, kTempoMarkSize> rec{};
        for (std::uint32_t i = 0; i < marks; ++i) {
            if (!in_.read(rec.data(), rec.size())) {
                return kFileError;
            }
            TempoEntry entry{rec[kTempoMarkTempo], platform::LoadLE32(rec.data() + kTempoMarkTime)};
            if (i == 0) {
                // The first mark is moved to time 0 so the map starts at the song's start, and it
                // also becomes the current tempo.
                entry.time = 0;
                song_.currentTempo = CurrentTempo{entry, 0, 0, kAllBits};
            }
            if (!AppendTempo(song_, entry)) {
                return StoreError(song_);
            }
        }
        return skip(length % kTempoMarkSize);
    }

    WORD readMeasures(std::uint32_t length) {
        if (WORD err = freshChain(song_.meterMap); err != 0) {
            return err;
        }
        const std::uint32_t measures = length / kMeasureSize;
        std::array<std::uint8_t, kMeasureSize> rec{};
        // Each meter entry gets the start time of its measure. With lengths 384 and 384, the
        // second measure starts at 384.
        std::uint32_t time = 0;
        for (std::uint32_t i = 0; i < measures; ++i) {
            if (!in_.read(rec.data(), rec.size())) {
                return kFileError;
            }
            const std::uint32_t flags = platform::LoadLE32(rec.data() + kMeasureFlags);
            // The first measure always yields a meter entry; later measures do only when flag bit
            // 31 is set.
            if (i == 0 || (flags & kStartsTimeSignature) != 0) {
                const MeterEntry entry{rec[kMeasureBeats], rec[kMeasureBeatSize], 0, time,
                                       kAllBits};
                if (i == 0) {
                    song_.currentMeter = CurrentMeter{entry, 0, 0};
                }
                if (!AppendMeter(song_, entry)) {
                    return StoreError(song_);
                }
            }
            time += platform::LoadLE16(rec.data() + kMeasureLength);
        }
        return skip(length % kMeasureSize);
    }

    WORD readMarkers(std::uint32_t length) {
        // A marker chunk shorter than 20 bytes is skipped whole, and the song's markers stay as
        // they were.
        if (length < kScoreMarkerBytes) {
            return skip(length);
        }
        std::array<std::uint8_t, kScoreMarkerBytes> bytes{};
        if (!in_.read(bytes.data(), bytes.size())) {
            return kFileError;
        }
        for (std::size_t m = 0; m < song_.markers.size(); ++m) {
            song_.markers[m] = platform::LoadLE32(bytes.data() + 4 * m);
        }
        return skip(length - kScoreMarkerBytes);
    }

    // One staff into the next track: its settings and title, then its sounding
    // entries as events. The length counts the entries only.
    WORD readStaff(std::uint32_t length) {
        std::array<std::uint8_t, kStaffHeaderSize> header{};
        if (!in_.read(header.data(), header.size())) {
            return kFileError;
        }
        // Staffs beyond kTrackCount are still read through so the stream stays aligned. Their
        // events are dropped, and track 0 only serves to construct the appender.
        const bool kept = nextTrack_ < kTrackCount;
        const int track = kept ? nextTrack_++ : 0;
        if (kept) {
            TrackRecord& record = song_.tracks[track];
            // Header bytes 0 to 3 are mute, forced channel, volume offset and transpose. A volume
            // or transpose byte of 0xFD reads as -3.
            record.setMute(header[0]);
            record.setForcedChannel(header[1]);
            record.setVolumeOffset(static_cast<std::int8_t>(header[2]));
            record.setTranspose(static_cast<std::int8_t>(header[3]));
            record.setLoop(0);
            const auto* title = reinterpret_cast<const char*>(header.data() + kStaffTitle);
            // The title ends at its first NUL or after 50 bytes, whichever comes first.
            const std::string name(title, strnlen(title, kStaffTitleSize));
            record.setName(name.empty() ? kEmptyTrackName : std::string_view(name));
        }
        TrackAppender appender(song_, track);
        const std::uint32_t entries = length / kSymbolSize;
        std::array<std::uint8_t, kSymbolSize> rec{};
        std::uint32_t time = 0;
        for (std::uint32_t i = 0; i < entries; ++i) {
            if (!in_.read(rec.data(), rec.size())) {
                return kFileError;
            }
            // The entry's drawing commands are notation only.
            if (WORD err = skip(platform::LoadLE16(rec.data() + kSymbolDrawLength)); err != 0) {
                return err;
            }
            // Time adds up the deltas of every entry, played or not, so later notes keep their
            // positions.
            time += platform::LoadLE32(rec.data() + kSymbolDelta);
            const std::uint32_t flags = platform::LoadLE32(rec.data() + kSymbolFlags);
            // Only entries with kSounding set and kTiedFromPrevious clear are played. Flags 0x2200
            // are skipped, and flags 0x200 are played.
            if (!kept || (flags & (kSounding | kTiedFromPrevious)) != kSounding) {
                continue;
            }
            if (!appender.Append(SymbolEvent(rec.data(), time))) {
                return StoreError(song_);
            }
        }
        return 0;
    }

    // Maps the file did not fill get a new song's values; the key map is the
    // import's own.
    WORD finish() {
        // A song whose file gave no measures gets the default meter, which also becomes the
        // current meter.
        if (song_.meterMap.count == 0) {
            if (!AppendMeter(song_, kDefaultMeter)) {
                return StoreError(song_);
            }
            song_.currentMeter = CurrentMeter{kDefaultMeter, 0, 0};
        }
        if (song_.tempoMap.count == 0) {
            if (!AppendTempo(song_, kDefaultTempo)) {
                return StoreError(song_);
            }
            song_.currentTempo = CurrentTempo{kDefaultTempo, 0, 0, kAllBits};
        }
        // The key map always gets the default key, whatever the file contained.
        if (!AppendKey(song_, kDefaultKey)) {
            return StoreError(song_);
        }
        song_.currentKey = kDefaultKey;
        // Gives each entry its firstMeasure and length; marks the current meter
        // out of date.
        if (!RebuildMeterMap(song_, true)) {
            return StoreError(song_);
        }
        return 0;
    }

    ByteCursor& in_;
    Song& song_;
    int nextTrack_ = 0;
};

// The fill step that LoadSong runs for every score import.
WORD fillFromScoreFile(ByteCursor& in, Song& song) {
    ScoreImporter importer(in, song);
    return importer.run();
}

} // namespace

// All three overloads go through LoadSong with the same fill step; the span overload first wraps
// its bytes in a cursor.
WORD ReadScoreIntoSong(ByteCursor& in, Song& song) {
    return LoadSong(in, song, fillFromScoreFile);
}

WORD ReadScoreIntoSong(std::span<const std::uint8_t> bytes, Song& song) {
    ByteCursor in(bytes);
    return ReadScoreIntoSong(in, song);
}

WORD ReadScoreIntoSong(platform::HFILE file, Song& song) {
    return LoadSong(file, song, fillFromScoreFile);
}

} // namespace sequencer
