// Fills the song from a standard MIDI file: the suite's parser
// (formats/midi_parser.h) reads the bytes, the sink below stores what it finds
// in the song store's pages.

#include "sequencer/files/midi_file.h"
#include "sequencer/files/midi_record_sink.h"
#include "sequencer/files/song_load.h"
#include "sequencer/model/key_map.h"
#include "sequencer/model/map_chain.h"
#include "sequencer/model/meter_map.h"
#include "sequencer/model/tempo_map.h"
#include "sequencer/model/track_ops.h"

#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace sequencer {
namespace {

using formats::ByteCursor;
using formats::midi::NoteHandle;
using platform::WORD;

// The tempo a file timed in SMPTE frames was converted at (a quarter is half a second).
constexpr std::uint8_t kSmpteTempo = 120;

std::uint32_t timeAt2(const std::uint8_t* record) {
    return platform::LoadLE32(record + 2);
}
std::uint32_t timeAt4(const std::uint8_t* record) {
    return platform::LoadLE32(record + 4);
}

// One of the three maps as the reader fills it: the first entry goes to time 0,
// later ones after every entry of equal or earlier time. An entry equal to the
// one in force at its own time is not stored again: many writers repeat the
// opening time signatures, tempos and keys in every track, and each copy would
// otherwise stand in the map as an entry of length 0.
struct MapFill {
    MapChain& chain;
    ChainLayout layout;
    RecordKey keyOf;
    std::uint32_t lastTime = 0;
    // The last record stored at each time (its time field as stored).
    std::map<std::uint32_t, std::vector<std::uint8_t>> lastAt = {};

    bool add(store::PageStore& store, std::uint8_t* record, std::uint32_t time) {
        std::vector<std::uint8_t> bytes(record, record + layout.recordSize);
        auto& last = lastAt[keyOf(record)];
        if (last == bytes) {
            return true;
        }
        last = std::move(bytes);
        if (chain.count == 0 || time >= lastTime) {
            lastTime = chain.count == 0 ? 0 : time;
            return AppendRecord(store, chain, layout, record);
        }
        std::uint32_t at = 0;
        return InsertRecordByKey(store, chain, layout, keyOf, time, record, at);
    }
};

class SongSink final : public MidiRecordSink {
public:
    explicit SongSink(Song& song)
        : song_(song), meters_{song.meterMap, kMeterLayout, timeAt4},
          tempos_{song.tempoMap, kTempoLayout, timeAt2}, keys_{song.keyMap, kKeyLayout, timeAt2} {}

    WORD beginTrack(int chunk) override {
        track_ = chunk;
        appender_.emplace(song_, chunk);
        return 0;
    }

    WORD storeRecord(const EventRecord& e, NoteHandle& where) override {
        EventLocation at;
        if (!appender_->Append(e, &at)) {
            return StoreError(song_);
        }
        where.page = at.page;
        where.slot = at.index;
        return 0;
    }

    WORD setDuration(const NoteHandle& where, std::uint32_t duration) override {
        const EventLocation at{where.page, where.slot};
        EventRecord e;
        if (!ReadEventAt(song_, at, e)) {
            return StoreError(song_);
        }
        e.duration = duration;
        return WriteEventAt(song_, at, e) ? 0 : StoreError(song_);
    }

    WORD trackName(std::span<const std::uint8_t> text) override {
        song_.tracks[track_].setName(
            std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
        return 0;
    }

    WORD forcedChannel(std::uint8_t channel) override {
        song_.tracks[track_].setForcedChannel(channel);
        return 0;
    }

    WORD tempo(std::uint8_t bpm, std::uint32_t time) override {
        std::array<std::uint8_t, kTempoEntrySize> rec{};
        EncodeTempo(rec.data(), TempoEntry{bpm, firstOr(tempos_, time)});
        return tempos_.add(song_.store(), rec.data(), time) ? 0 : StoreError(song_);
    }

    WORD timeSignature(std::uint8_t beats, std::uint8_t beatSize, std::uint32_t time) override {
        std::array<std::uint8_t, kMeterEntrySize> rec{};
        EncodeMeter(rec.data(), MeterEntry{beats, beatSize, 0, firstOr(meters_, time), kAllBits});
        return meters_.add(song_.store(), rec.data(), time) ? 0 : StoreError(song_);
    }

    WORD keySignature(std::int8_t key, std::uint32_t time) override {
        std::array<std::uint8_t, kKeyEntrySize> rec{};
        EncodeKey(rec.data(), KeyEntry{key, firstOr(keys_, time)});
        return keys_.add(song_.store(), rec.data(), time) ? 0 : StoreError(song_);
    }

    WORD endTrack(bool named) override {
        if (!named) {
            song_.tracks[track_].setName(kEmptyTrackName);
        }
        appender_.reset();
        return 0;
    }

private:
    static std::uint32_t firstOr(const MapFill& map, std::uint32_t time) {
        return map.chain.count == 0 ? 0 : time;
    }

    Song& song_;
    MapFill meters_;
    MapFill tempos_;
    MapFill keys_;
    int track_ = 0;
    std::optional<TrackAppender> appender_;
};

// What follows the track chunks: the tempo track moved away, default maps, the
// meter map's measures, the current entries.
WORD finishSong(Song& song, bool smpte) {
    if (song.tracks[0].eventCount() == 0) {
        std::move(song.tracks.begin() + 1, song.tracks.end(), song.tracks.begin());
        song.tracks.back().Clear();
    }
    if (song.meterMap.count == 0 && !AppendMeter(song, kDefaultMeter)) {
        return StoreError(song);
    }
    if (song.tempoMap.count == 0 &&
        !AppendTempo(song, TempoEntry{smpte ? kSmpteTempo : kDefaultTempo.tempo, 0})) {
        return StoreError(song);
    }
    if (song.keyMap.count == 0 && !AppendKey(song, kDefaultKey)) {
        return StoreError(song);
    }
    if (!RebuildMeterMap(song, true)) {
        return StoreError(song);
    }
    MarkMeterOutOfDate(song);
    TempoEntry tempo;
    KeyReader keys(song);
    if (!ReadTempo(song, 0, tempo) || !keys.Next(song.currentKey)) {
        return StoreError(song);
    }
    song.currentTempo = CurrentTempo{tempo, 0, 0, kAllBits};
    return 0;
}

WORD fillFromMidiFile(ByteCursor& in, Song& song) {
    SongSink sink(song);
    formats::midi::MidiHeader header;
    const WORD err = ParseMidiRecords(in, sink, &header);
    if (err != 0) {
        return err;
    }
    return finishSong(song, formats::midi::TickConverter(header.division).smpte());
}

} // namespace

WORD ReadMidiFile(ByteCursor& in, Song& song) {
    return LoadSong(in, song, fillFromMidiFile);
}

WORD ReadMidiFile(std::span<const std::uint8_t> bytes, Song& song) {
    ByteCursor in(bytes);
    return ReadMidiFile(in, song);
}

WORD ReadMidiFile(platform::HFILE file, Song& song) {
    return LoadSong(file, song, fillFromMidiFile);
}

} // namespace sequencer
