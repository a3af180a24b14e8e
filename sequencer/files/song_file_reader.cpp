// Reads a song file chunk by chunk into the song store's pages.

#include "formats/chunk_walker.h"
#include "formats/song_layout.h"
#include "platform/file_fault.h"
#include "platform/message_numbers.h"
#include "sequencer/files/midi_file.h"
#include "sequencer/files/score_import.h"
#include "sequencer/files/song_file.h"
#include "sequencer/files/song_load.h"
#include "sequencer/model/key_map.h"
#include "sequencer/model/map_chain.h"
#include "sequencer/model/meter_map.h"
#include "sequencer/model/tempo_map.h"
#include "sequencer/model/track_ops.h"

#include <array>

namespace sequencer {
namespace {

using formats::ByteCursor;
using formats::ByteOrder;
using msg::kFileError;
using platform::WORD;
namespace song = formats::song;

// Reads one song file into the song; nextTrack_ counts RCTR chunks so that the n-th chunk goes to
// track n.
class SongFileReader {
public:
    SongFileReader(ByteCursor& in, Song& song) : in_(in), song_(song) {}

    WORD run() {
        // finish only runs when every chunk read succeeded; any error from a chunk is returned
        // unchanged.
        const WORD err = formats::WalkSuiteFile(
            in_, "song file", [this](const formats::ChunkHead& c) { return readChunk(c); });
        return err != 0 ? err : finish();
    }

private:
    WORD readChunk(const formats::ChunkHead& chunk) {
        if (chunk.is(song::kMeterChunk)) {
            return readMeters(chunk.length);
        }
        if (chunk.is(song::kMarkerChunk)) {
            return readMarkers(chunk.length);
        }
        if (chunk.is(song::kTempoChunk)) {
            return readTempos(chunk.length);
        }
        if (chunk.is(song::kKeyChunk)) {
            return readKeys(chunk.length);
        }
        if (chunk.is(song::kTrackChunk)) {
            return readTrack(chunk.length);
        }
        // Unknown chunk names are passed by their length.
        return skip(chunk.length);
    }

    WORD skip(std::uint64_t n) { return in_.skip(n) ? 0 : msg::kFileError; }

    // Reads the whole entries of a map chunk into a fresh chain; `keep` says
    // which go in, `first` hears the first one kept.
    template <typename Keep, typename First>
    WORD readMap(MapChain& chain, ChainLayout layout, std::uint32_t length, Keep keep,
                 First first) {
        // A map chunk that comes again replaces the first one.
        if (!FreeMapChain(song_.store(), chain)) {
            return StoreError(song_);
        }
        // Whole records only; a trailing partial record is skipped after the loop rather than
        // read.
        const std::uint32_t entries = length / layout.recordSize;
        std::array<std::uint8_t, kMeterEntrySize> rec{};
        for (std::uint32_t i = 0; i < entries; ++i) {
            if (!in_.read(rec.data(), layout.recordSize)) {
                return msg::kFileError;
            }
            // Rejected entries are read but never stored, and they cannot become the current
            // entry.
            if (!keep(rec.data())) {
                continue;
            }
            // The chain was just freed, so a count of 0 here means no entry has been kept yet. If
            // the first tempo record has tempo 0 and the second 96, the second becomes current.
            if (chain.count == 0) {
                first(rec.data());
            }
            // Any failed append stops the chunk and returns the store's code.
            if (!AppendRecord(song_.store(), chain, layout, rec.data())) {
                return StoreError(song_);
            }
        }
        return skip(length % layout.recordSize);
    }

    WORD readMeters(std::uint32_t length) {
        return readMap(
            song_.meterMap, kMeterLayout, length,
            [](const std::uint8_t* r) { return r[0] != 0 && r[1] != 0; },
            [this](const std::uint8_t* r) {
                // Page and index start at 0; finish sets the page once the chain's first page is
                // known.
                song_.currentMeter = CurrentMeter{DecodeMeter(r), 0, 0};
            });
    }

    WORD readTempos(std::uint32_t length) {
        return readMap(
            song_.tempoMap, kTempoLayout, length, [](const std::uint8_t* r) { return r[0] != 0; },
            [this](const std::uint8_t* r) {
                song_.currentTempo = CurrentTempo{DecodeTempo(r), 0, 0, kAllBits};
            });
    }

    WORD readKeys(std::uint32_t length) {
        // Every key record is kept; no key value is rejected.
        return readMap(
            song_.keyMap, kKeyLayout, length, [](const std::uint8_t*) { return true; },
            [this](const std::uint8_t* r) { song_.currentKey = DecodeKey(r); });
    }

    WORD readMarkers(std::uint32_t length) {
        // A chunk too short for the markers is skipped whole, and the markers keep their earlier
        // values.
        if (length < song::kMarkerChunkBytes) {
            return skip(length);
        }
        std::array<std::uint8_t, song::kMarkerChunkBytes> bytes{};
        if (!in_.read(bytes.data(), bytes.size())) {
            return msg::kFileError;
        }
        song_.markers = formats::DecodeMarkers(bytes.data());
        return skip(length - song::kMarkerChunkBytes);
    }

    WORD readTrack(std::uint32_t length) {
        if (nextTrack_ >= kTrackCount) {
            // The header is not counted in the chunk length, so both are skipped. They are summed
            // in 64 bits so that a length near 4 GiB cannot wrap.
            return skip(std::uint64_t{kTrackHeaderSize} + length);
        }
        const int track = nextTrack_++;
        // The header bytes go straight into the track record as stored.
        if (!in_.read(song_.tracks[track].header().data(), kTrackHeaderSize)) {
            return msg::kFileError;
        }
        TrackAppender appender(song_, track);
        // The appender receives events in file order.
        const std::uint32_t events = length / kEventSize;
        std::array<std::uint8_t, kEventSize> rec{};
        for (std::uint32_t i = 0; i < events; ++i) {
            if (!in_.read(rec.data(), rec.size())) {
                return msg::kFileError;
            }
            if (!appender.Append(DecodeEvent(rec.data()))) {
                return StoreError(song_);
            }
        }
        // A partial trailing event is skipped, not read.
        return skip(length % kEventSize);
    }

    // Maps the file did not fill get their defaults.
    WORD finish() {
        // Defaults go only to maps left empty, whether no chunk came or every entry was rejected.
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
        // Unlike the score import, the key map takes its default only when it is empty.
        if (song_.keyMap.count == 0) {
            if (!AppendKey(song_, kDefaultKey)) {
                return StoreError(song_);
            }
            song_.currentKey = kDefaultKey;
        }
        // The current meter copy was found at the map's first entry.
        song_.currentMeter.page = song_.meterMap.firstPage;
        song_.currentMeter.index = 0;
        return 0;
    }

    ByteCursor& in_;
    Song& song_;
    int nextTrack_ = 0;
};

// A fresh reader per call keeps the track count starting at 0.
WORD fillFromSongFile(ByteCursor& in, Song& song) {
    SongFileReader reader(in, song);
    return reader.run();
}

} // namespace

WORD ReadSongFile(ByteCursor& in, Song& song) {
    // LoadSong receives the fill step; the overloads below differ only in the byte source.
    return LoadSong(in, song, fillFromSongFile);
}

WORD ReadSongFile(std::span<const std::uint8_t> bytes, Song& song) {
    ByteCursor in(bytes);
    return ReadSongFile(in, song);
}

WORD ReadSongFile(platform::HFILE file, Song& song) {
    return LoadSong(file, song, fillFromSongFile);
}

// Kinds 0 to 2 go to the MIDI reader, 3 to the score import and 4 to the song reader; kind 5, for
// example, falls through to the failure.
WORD ReadSongByKind(platform::HFILE file, int kind, Song& song) {
    constexpr int kLastMidiKind = 2;
    constexpr int kScoreKind = 3;
    constexpr int kSongKind = 4;
    if (kind >= 0 && kind <= kLastMidiKind) {
        return ReadMidiFile(file, song);
    }
    if (kind == kScoreKind) {
        return ReadScoreIntoSong(file, song);
    }
    if (kind == kSongKind) {
        return ReadSongFile(file, song);
    }
    // The song is left as a new song before failing, matching the readers' own failure state.
    NewSong(song);
    // A kind no reader takes: the number alone, without a reader's line.
    platform::ClearFileFaultDetail();
    return msg::kFileError;
}

} // namespace sequencer
