// Reads a score file chunk by chunk, keeping what the song can play.

#include "sequencer/files/score_import.h"

#include "formats/chunk_walker.h"
#include "formats/score_layout.h"
#include "platform/message_numbers.h"
#include "sequencer/files/song_load.h"
#include "sequencer/model/key_map.h"
#include "sequencer/model/meter_map.h"
#include "sequencer/model/tempo_map.h"
#include "sequencer/model/track_ops.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace sequencer {
namespace {

using formats::ByteCursor;
using formats::ByteOrder;
using msg::kFileError;
using platform::WORD;
namespace score = formats::score;

// Keys move by whole octaves and are clamped to the MIDI key range 0..127.
constexpr int kOctave = 12;
constexpr int kHighestKey = 127;

// The event a sounding symbol entry plays, at absolute time `time`.
EventRecord SymbolEvent(const std::uint8_t* s, std::uint32_t time) {
    // Builds the event from one symbol entry already in memory; only the duration and key are
    // altered by the flags, and the other bytes are copied as stored.
    const std::uint32_t flags = platform::LoadLE32(s + score::kSymbolFlags);
    std::uint32_t duration = platform::LoadLE16(s + score::kSymbolDuration);
    if ((flags & score::kStaccato) != 0) {
        // Integer halving: a duration of 25 becomes 12, and 1 becomes 0.
        duration /= 2;
    }
    int key = s[score::kSymbolData1];
    if ((flags & score::kOctaveUp) != 0) {
        // Clamped, so key 120 shifted up gives 127, not 132. With both octave flags set, up is
        // applied first, so key 120 ends at 115, not 120.
        key = std::min(key + kOctave, kHighestKey);
    }
    if ((flags & score::kOctaveDown) != 0) {
        key = std::max(key - kOctave, 0);
    }
    return EventRecord{time,
                       duration,
                       s[score::kSymbolStatus],
                       s[score::kSymbolChannel],
                       static_cast<std::uint8_t>(key),
                       s[score::kSymbolData2]};
}

// Holds the cursor and song for one import; nextTrack_ counts staff chunks so that the n-th staff
// lands on track n.
class ScoreImporter {
public:
    ScoreImporter(ByteCursor& in, Song& song) : in_(in), song_(song) {}

    WORD run() {
        // The walker calls readChunk once per chunk; finish only completes the maps when every
        // chunk was read without error.
        const WORD err = formats::WalkSuiteFile(
            in_, "score file", [this](const formats::ChunkHead& c) { return readChunk(c); });
        return err != 0 ? err : finish();
    }

private:
    // Chunks are dispatched by name; anything unmatched is passed by its length.
    WORD readChunk(const formats::ChunkHead& chunk) {
        if (chunk.is(score::kTempoChunk)) {
            return readTempos(chunk.length);
        }
        if (chunk.is(score::kMeasureChunk)) {
            return readMeasures(chunk.length);
        }
        if (chunk.is(score::kStaffChunk)) {
            return readStaff(chunk.length);
        }
        if (chunk.is(score::kSettingsChunk)) {
            return readMarkers(chunk.length);
        }
        // The grid, key, span and clef chunks are notation only.
        return skip(chunk.length);
    }

    // A failed skip, such as one past the data's end, reports the file error code.
    WORD skip(std::uint64_t n) { return in_.skip(n) ? 0 : msg::kFileError; }

    // A map chunk that comes again replaces the first one.
    WORD freshChain(MapChain& chain) {
        // A map chunk that comes again replaces the first one.
        if (!FreeMapChain(song_.store(), chain)) {
            return StoreError(song_);
        }
        return 0;
    }

    WORD readTempos(std::uint32_t length) {
        if (WORD err = freshChain(song_.tempoMap); err != 0) {
            return err;
        }
        // Whole marks only: a length of 25 with 11-byte marks reads 2 marks, and the last 3 bytes
        // are skipped after the loop.
        const std::uint32_t marks = length / score::kTempoMarkSize;
        std::array<std::uint8_t, score::kTempoMarkSize> rec{};
        for (std::uint32_t i = 0; i < marks; ++i) {
            if (!in_.read(rec.data(), rec.size())) {
                return msg::kFileError;
            }
            TempoEntry entry{rec[score::kTempoMarkTempo],
                             platform::LoadLE32(rec.data() + score::kTempoMarkTime)};
            // The first mark's time is forced to 0 before it is both stored and made current, so
            // the map and the current tempo agree.
            if (i == 0) {
                entry.time = 0;
                song_.currentTempo = CurrentTempo{entry, 0, 0, kAllBits};
            }
            if (!AppendTempo(song_, entry)) {
                return StoreError(song_);
            }
        }
        return skip(length % score::kTempoMarkSize);
    }

    WORD readMeasures(std::uint32_t length) {
        if (WORD err = freshChain(song_.meterMap); err != 0) {
            return err;
        }
        const std::uint32_t measures = length / score::kMeasureSize;
        std::array<std::uint8_t, score::kMeasureSize> rec{};
        // Running sum of measure lengths: measures of 480 and 360 ticks put a signature change in
        // the third measure at time 840.
        std::uint32_t time = 0;
        for (std::uint32_t i = 0; i < measures; ++i) {
            if (!in_.read(rec.data(), rec.size())) {
                return msg::kFileError;
            }
            const std::uint32_t flags = platform::LoadLE32(rec.data() + score::kMeasureFlags);
            // Measures that keep the previous signature add no entry, but they still advance time
            // below.
            if (i == 0 || (flags & score::kShowsTimeSignature) != 0) {
                const MeterEntry entry{rec[score::kMeasureBeats], rec[score::kMeasureBeatUnit], 0,
                                       time, kAllBits};
                if (i == 0) {
                    song_.currentMeter = CurrentMeter{entry, 0, 0};
                }
                if (!AppendMeter(song_, entry)) {
                    return StoreError(song_);
                }
            }
            time += platform::LoadLE16(rec.data() + score::kMeasureLength);
        }
        return skip(length % score::kMeasureSize);
    }

    WORD readMarkers(std::uint32_t length) {
        // Too short for the markers: the whole chunk is passed and the song's markers stay as they
        // were.
        if (length < score::kMarkerBytes) {
            return skip(length);
        }
        std::array<std::uint8_t, score::kMarkerBytes> bytes{};
        if (!in_.read(bytes.data(), bytes.size())) {
            return msg::kFileError;
        }
        song_.markers = formats::DecodeMarkers(bytes.data());
        return skip(length - score::kMarkerBytes);
    }

    // One staff into the next track: its settings and title, then its sounding
    // entries as events. The length counts the entries only.
    WORD readStaff(std::uint32_t length) {
        std::array<std::uint8_t, score::kStaffHeaderSize> header{};
        if (!in_.read(header.data(), header.size())) {
            return msg::kFileError;
        }
        // Staffs past the last track are still read through, so the cursor reaches the next chunk;
        // their settings and events are dropped.
        const bool kept = nextTrack_ < kTrackCount;
        const int track = kept ? nextTrack_++ : 0;
        if (kept) {
            TrackRecord& record = song_.tracks[track];
            record.setMute(header[score::kStaffMute]);
            record.setForcedChannel(header[score::kStaffChannel]);
            record.setVolumeOffset(static_cast<std::int8_t>(header[score::kStaffVolume]));
            record.setTranspose(static_cast<std::int8_t>(header[score::kStaffTranspose]));
            record.setLoop(0);
            const auto* title = reinterpret_cast<const char*>(header.data() + score::kStaffTitle);
            // strnlen stops at the field's size, so a title that fills the field with no
            // terminator stays in bounds.
            const std::string name(title, strnlen(title, score::kStaffTitleSize));
            record.setName(name.empty() ? kEmptyTrackName : std::string_view(name));
        }
        // When the staff is dropped, the appender targets track 0 but is never called, because
        // every entry takes the continue below.
        TrackAppender appender(song_, track);
        const std::uint32_t entries = length / score::kSymbolEntrySize;
        std::array<std::uint8_t, score::kSymbolEntrySize> rec{};
        std::uint32_t time = 0;
        for (std::uint32_t i = 0; i < entries; ++i) {
            if (!in_.read(rec.data(), rec.size())) {
                return msg::kFileError;
            }
            // The entry's drawing commands are notation only.
            if (WORD err = skip(platform::LoadLE16(rec.data() + score::kSymbolDrawLength));
                err != 0) {
                return err;
            }
            // Time grows for every entry, rests and tied continuations included, so a later note
            // keeps its place.
            time += platform::LoadLE32(rec.data() + score::kSymbolDelta);
            const std::uint32_t flags = platform::LoadLE32(rec.data() + score::kSymbolFlags);
            // The masked value equals kSounding only when sounding is set and tied-from-previous
            // is clear.
            if (!kept ||
                (flags & (score::kSounding | score::kTiedFromPrevious)) != score::kSounding) {
                continue;
            }
            // A failed append ends the import with the store's code.
            if (!appender.Append(SymbolEvent(rec.data(), time))) {
                return StoreError(song_);
            }
        }
        return 0;
    }

    // Maps the file did not fill get a new song's values; the key map is the
    // import's own.
    WORD finish() {
        // Checks counts rather than whether a chunk was seen, so a chunk that held no whole record
        // also gets the default.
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
        // No chunk fills the key map in this import, so one key entry is appended without checking
        // the count.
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

// The fill step handed to LoadSong; a fresh importer per call keeps nextTrack_ starting at 0.
WORD fillFromScoreFile(ByteCursor& in, Song& song) {
    ScoreImporter importer(in, song);
    return importer.run();
}

} // namespace

// The three overloads share the same fill step and differ only in where the bytes come from.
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
