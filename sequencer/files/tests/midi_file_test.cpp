// Standard MIDI files as the sequencer reads them: the suite's parser with the
// sequencer's record sink (through a sink that keeps the records in vectors),
// then ReadMidiFile into a real song store. Every file is built byte by byte in
// the test.

#include "platform/files.h"
#include "sequencer/files/midi_file.h"
#include "sequencer/files/midi_record_sink.h"
#include "sequencer/model/key_map.h"
#include "sequencer/model/meter_map.h"
#include "sequencer/model/tempo_map.h"
#include "sequencer/model/tests/song_test_support.h"
#include "sequencer/model/track_ops.h"
#include "store/page_store.h"

#include <array>
#include <cstdint>
#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sequencer {
namespace {

using Bytes = std::vector<std::uint8_t>;
using formats::ByteCursor;
using formats::midi::NoteHandle;
using platform::WORD;

// ---- Building files -------------------------------------------------------------

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes vlq(std::uint32_t v) {
    Bytes out{static_cast<std::uint8_t>(v & 0x7F)};
    while ((v >>= 7) != 0) {
        out.insert(out.begin(), static_cast<std::uint8_t>(0x80 | (v & 0x7F)));
    }
    return out;
}

Bytes be16(std::uint32_t v) {
    return {std::uint8_t(v >> 8), std::uint8_t(v)};
}
Bytes be32(std::uint32_t v) {
    return {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)};
}
Bytes text(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

Bytes chunk(const std::string& id, const Bytes& body) {
    return text(id) + be32(static_cast<std::uint32_t>(body.size())) + body;
}
Bytes header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division) {
    return text("MThd") + be32(6) + be16(format) + be16(tracks) + be16(division);
}
Bytes smf(std::uint16_t format, std::uint16_t division, const std::vector<Bytes>& trackBodies) {
    Bytes out = header(format, static_cast<std::uint16_t>(trackBodies.size()), division);
    for (const Bytes& body : trackBodies) {
        out = out + chunk("MTrk", body);
    }
    return out;
}

// One event: delta time, then the bytes as given.
Bytes ev(std::uint32_t delta, const Bytes& bytes) {
    return vlq(delta) + bytes;
}
Bytes on(std::uint32_t delta, int ch, int key, int vel) {
    return ev(delta, {std::uint8_t(0x90 | ch), std::uint8_t(key), std::uint8_t(vel)});
}
Bytes off(std::uint32_t delta, int ch, int key) {
    return ev(delta, {std::uint8_t(0x80 | ch), std::uint8_t(key), 0x40});
}
Bytes meta(std::uint32_t delta, std::uint8_t type, const Bytes& data) {
    return vlq(delta) + Bytes{0xFF, type} + vlq(static_cast<std::uint32_t>(data.size())) + data;
}
Bytes tempo(std::uint32_t delta, std::uint32_t micros) {
    return meta(delta, 0x51,
                {std::uint8_t(micros >> 16), std::uint8_t(micros >> 8), std::uint8_t(micros)});
}
Bytes meter(std::uint32_t delta, int num, int power) {
    return meta(delta, 0x58, {std::uint8_t(num), std::uint8_t(power), 24, 8});
}
Bytes keysig(std::uint32_t delta, int key) {
    return meta(delta, 0x59, {std::uint8_t(key), 0});
}
Bytes name(const std::string& s) {
    return meta(0, 0x03, text(s));
}
Bytes eot() {
    return meta(0, 0x2F, {});
}

// ---- A sink that keeps everything ----------------------------------------------

// time, duration, kind, channel, data1, data2
using Rec = std::array<std::uint32_t, 6>;

Rec rec(const EventRecord& r) {
    return {r.time, r.duration, r.kind, r.channel, r.data1, r.data2};
}

struct ParsedTrack {
    int chunk = 0;
    std::vector<Rec> records;
    std::string name;
    bool named = false;
    int forcedChannel = 0;
    bool ended = false;
};

class RecordingSink final : public MidiRecordSink {
public:
    std::vector<ParsedTrack> tracks;
    std::vector<std::array<std::uint32_t, 2>> tempos; // bpm, time
    std::vector<std::array<std::uint32_t, 3>> meters; // beats, beat size, time
    std::vector<std::array<std::int64_t, 2>> keys;    // key, time

    WORD beginTrack(int chunk) override {
        ParsedTrack t;
        t.chunk = chunk;
        tracks.push_back(t);
        return 0;
    }
    WORD storeRecord(const EventRecord& r, NoteHandle& where) override {
        auto& t = tracks.back();
        t.records.push_back(rec(r));
        where.page = static_cast<std::uint32_t>(tracks.size());
        where.slot = static_cast<std::uint32_t>(t.records.size() - 1);
        return 0;
    }
    WORD setDuration(const NoteHandle& where, std::uint32_t duration) override {
        tracks.at(where.page - 1).records.at(where.slot)[1] = duration;
        return 0;
    }
    WORD trackName(std::span<const std::uint8_t> t) override {
        tracks.back().name.assign(t.begin(), t.end());
        return 0;
    }
    WORD forcedChannel(std::uint8_t channel) override {
        tracks.back().forcedChannel = channel;
        return 0;
    }
    WORD tempo(std::uint8_t bpm, std::uint32_t time) override {
        tempos.push_back({bpm, time});
        return 0;
    }
    WORD timeSignature(std::uint8_t beats, std::uint8_t size, std::uint32_t time) override {
        meters.push_back({beats, size, time});
        return 0;
    }
    WORD keySignature(std::int8_t key, std::uint32_t time) override {
        keys.push_back({key, time});
        return 0;
    }
    WORD endTrack(bool named) override {
        tracks.back().named = named;
        tracks.back().ended = true;
        return 0;
    }
};

WORD parse(const Bytes& file, RecordingSink& sink) {
    ByteCursor in(file);
    return ParseMidiRecords(in, sink);
}

// Parses a format 0 file with one track of these events (division 120, so file
// ticks are song ticks) and returns that track's records.
std::vector<Rec> parseTrack(const Bytes& events, WORD expect = 0) {
    RecordingSink sink;
    EXPECT_EQ(parse(smf(0, 120, {events}), sink), expect);
    return sink.tracks.empty() ? std::vector<Rec>{} : sink.tracks[0].records;
}

// ---- Notes, running status and channel messages --------------------------------

TEST(MidiParser, PairsNotesWithTheirNoteOffs) {
    struct Row {
        const char* what;
        Bytes events;
        std::vector<Rec> records;
    } rows[] = {
        {"note off sets the duration",
         on(0, 0, 60, 100) + off(120, 0, 60),
         {{0, 120, 0x90, 0, 60, 100}}},
        {"note on with velocity 0 is a note off",
         on(10, 2, 64, 90) + on(50, 2, 64, 0),
         {{10, 50, 0x90, 2, 64, 90}}},
        {"note off in the same tick gives 1",
         on(5, 0, 60, 1) + off(0, 0, 60),
         {{5, 1, 0x90, 0, 60, 1}}},
        {"no note off keeps 30", on(0, 0, 60, 100), {{0, 30, 0x90, 0, 60, 100}}},
        {"note off without note on is ignored",
         off(10, 0, 60) + on(10, 0, 61, 5),
         {{20, 30, 0x90, 0, 61, 5}}},
        {"second note on takes the note off",
         on(0, 0, 60, 100) + on(10, 0, 60, 101) + off(20, 0, 60),
         {{0, 30, 0x90, 0, 60, 100}, {10, 20, 0x90, 0, 60, 101}}},
        {"channels pair apart",
         on(0, 0, 60, 1) + on(0, 1, 60, 2) + off(10, 1, 60) + off(5, 0, 60),
         {{0, 15, 0x90, 0, 60, 1}, {0, 10, 0x90, 1, 60, 2}}},
        {"a note longer than the song",
         on(0, 0, 60, 1) + off(0x0FFFFFFF, 0, 60),
         {{0, 0x0FFFFFFF, 0x90, 0, 60, 1}}},
        {"other kinds keep duration 0",
         ev(0, {0xA3, 60, 10}) + ev(1, {0xB4, 7, 100}) + ev(1, {0xC5, 12}) + ev(1, {0xD6, 33}) +
             ev(1, {0xE7, 0x01, 0x40}),
         {{0, 0, 0xA0, 3, 60, 10},
          {1, 0, 0xB0, 4, 7, 100},
          {2, 0, 0xC0, 5, 12, 0},
          {3, 0, 0xD0, 6, 33, 0},
          {4, 0, 0xE0, 7, 1, 0x40}}},
        {"data bytes keep their low 7 bits",
         ev(0, {0x90, 0xBC, 0xE4}) + ev(3, {0x80, 0xBC, 0}),
         {{0, 3, 0x90, 0, 60, 100}}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(parseTrack(r.events + eot()), r.records) << r.what;
    }
}

TEST(MidiParser, RunningStatus) {
    struct Row {
        const char* what;
        Bytes events;
        std::vector<Rec> records;
    } rows[] = {
        {"running status for notes",
         on(0, 1, 60, 100) + ev(10, {60, 0}) + ev(0, {62, 80}),
         {{0, 10, 0x90, 1, 60, 100}, {10, 30, 0x90, 1, 62, 80}}},
        {"program change with one data byte",
         ev(0, {0xC2, 5}) + ev(4, {6}),
         {{0, 0, 0xC0, 2, 5, 0}, {4, 0, 0xC0, 2, 6, 0}}},
        {"kept across a meta event",
         ev(0, {0xB0, 7, 1}) + meta(0, 0x01, text("hi")) + ev(1, {10, 2}),
         {{0, 0, 0xB0, 0, 7, 1}, {1, 0, 0xB0, 0, 10, 2}}},
        {"kept across system exclusive",
         ev(0, {0xB0, 7, 1}) + ev(0, {0xF0, 3, 0x43, 0x10, 0xF7}) + ev(0, {0xF7, 1, 0xF7}) +
             ev(1, {10, 2}),
         {{0, 0, 0xB0, 0, 7, 1}, {1, 0, 0xB0, 0, 10, 2}}},
        {"data byte first in a track is dropped",
         ev(0, {60}) + on(0, 0, 61, 1),
         {{0, 30, 0x90, 0, 61, 1}}},
        {"system common and real-time bytes are passed over",
         ev(0, {0xB0, 7, 1}) + ev(0, {0xF4}) + ev(0, {0xF5}) + ev(0, {0xF8}) +
             ev(0, {0xF2, 0x10, 0x20}) + ev(0, {0xF3, 0x05}) + ev(2, {10, 2}),
         {{0, 0, 0xB0, 0, 7, 1}, {2, 0, 0xB0, 0, 10, 2}}},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(parseTrack(r.events + eot()), r.records) << r.what;
    }
    // Running status does not carry into the next track chunk.
    RecordingSink sink;
    ASSERT_EQ(parse(smf(1, 120, {ev(0, {0xB0, 7, 1}) + eot(), ev(0, {10, 2}) + eot()}), sink), 0);
    ASSERT_EQ(sink.tracks.size(), 2u);
    EXPECT_TRUE(sink.tracks[1].records.empty());
}

TEST(MidiParser, NotesStillHangingAreForgottenAtTheEndOfATrack) {
    RecordingSink sink;
    ASSERT_EQ(parse(smf(1, 120, {on(0, 0, 60, 1) + eot(), off(10, 0, 60) + eot()}), sink), 0);
    ASSERT_EQ(sink.tracks.size(), 2u);
    EXPECT_EQ(sink.tracks[0].records, (std::vector<Rec>{{0, 30, 0x90, 0, 60, 1}}));
    EXPECT_TRUE(sink.tracks[1].records.empty());
}

// ---- Meta events ----------------------------------------------------------------

TEST(MidiParser, MetaEvents) {
    struct Row {
        const char* what;
        Bytes events;
        std::vector<std::array<std::uint32_t, 2>> tempos;
        std::vector<std::array<std::uint32_t, 3>> meters;
        std::vector<std::array<std::int64_t, 2>> keys;
    } rows[] = {
        {"tempo 1,000,000 us is 60", tempo(0, 1'000'000), {{60, 0}}, {}, {}},
        {"tempo 500,000 us is 120, at its time", tempo(30, 500'000), {{120, 30}}, {}, {}},
        {"tempo 200,000 us is limited to 240", tempo(0, 200'000), {{240, 0}}, {}, {}},
        {"tempo 2,000,000 us is limited to 40", tempo(0, 2'000'000), {{40, 0}}, {}, {}},
        {"tempo 0 is ignored", tempo(0, 0), {}, {}, {}},
        {"tempo shorter than 3 bytes is ignored", meta(0, 0x51, {0x07, 0xA1}), {}, {}, {}},
        {"tempo longer than 3 bytes: the rest is skipped",
         meta(0, 0x51, {0x07, 0xA1, 0x20, 0x99}),
         {{120, 0}},
         {},
         {}},
        {"3/4", meter(0, 3, 2), {}, {{3, 4, 0}}, {}},
        {"6/8 at 240", meter(240, 6, 3), {}, {{6, 8, 240}}, {}},
        {"numerator 0 is 4 and power 0 a quarter", meter(0, 0, 0), {}, {{4, 4, 0}}, {}},
        {"power 1 is a half", meter(0, 2, 1), {}, {{2, 2, 0}}, {}},
        {"powers above 5 are a 32nd", meter(0, 7, 9), {}, {{7, 32, 0}}, {}},
        {"time signature shorter than 4 bytes is ignored", meta(0, 0x58, {3, 2}), {}, {}, {}},
        {"key of 3 flats", keysig(0, 0xFD), {}, {}, {{-3, 0}}},
        {"key of 5 sharps with extra bytes", meta(7, 0x59, {5, 1, 9}), {}, {}, {{5, 7}}},
        {"key signature of 1 byte is ignored", meta(0, 0x59, {5}), {}, {}, {}},
    };
    for (const Row& r : rows) {
        RecordingSink sink;
        // A note after the meta event shows the reading went on in step.
        ASSERT_EQ(parse(smf(0, 120, {r.events + on(1, 0, 60, 1) + eot()}), sink), 0) << r.what;
        EXPECT_EQ(sink.tempos, r.tempos) << r.what;
        EXPECT_EQ(sink.meters, r.meters) << r.what;
        EXPECT_EQ(sink.keys, r.keys) << r.what;
        ASSERT_EQ(sink.tracks.at(0).records.size(), 1u) << r.what;
        EXPECT_EQ(sink.tracks[0].records[0][4], 60u) << r.what;
    }
}

TEST(MidiParser, TrackNameAndChannelPrefix) {
    struct Row {
        const char* what;
        Bytes events;
        bool named;
        std::string name;
        int forced;
    } rows[] = {
        {"no name", eot(), false, "", 0},
        {"a name", name("Piano") + eot(), true, "Piano", 0},
        {"an empty name still names the track", name("") + eot(), true, "", 0},
        {"a long name keeps 49 bytes", name(std::string(60, 'x')) + eot(), true,
         std::string(49, 'x'), 0},
        {"channel prefix 3 forces channel 4", meta(0, 0x20, {3}) + eot(), false, "", 4},
        {"channel prefix 16 is ignored", meta(0, 0x20, {16}) + eot(), false, "", 0},
        {"empty channel prefix is ignored", meta(0, 0x20, {}) + eot(), false, "", 0},
    };
    for (const Row& r : rows) {
        RecordingSink sink;
        ASSERT_EQ(parse(smf(0, 120, {r.events}), sink), 0) << r.what;
        EXPECT_EQ(sink.tracks.at(0).named, r.named) << r.what;
        EXPECT_EQ(sink.tracks[0].name, r.name) << r.what;
        EXPECT_EQ(sink.tracks[0].forcedChannel, r.forced) << r.what;
    }
}

TEST(MidiParser, ReadsAtMost63TrackChunksAndSkipsOtherChunks) {
    std::vector<Bytes> bodies(70, on(0, 0, 60, 1) + eot());
    RecordingSink sink;
    ASSERT_EQ(parse(smf(1, 120, bodies), sink), 0);
    ASSERT_EQ(sink.tracks.size(), 63u);
    EXPECT_EQ(sink.tracks.back().chunk, 62);

    // An unknown chunk uses up its track number.
    const Bytes file = header(1, 3, 120) + chunk("MTrk", on(0, 0, 1, 1) + eot()) +
                       chunk("XFIH", {1, 2, 3}) + chunk("MTrk", on(0, 0, 3, 1) + eot());
    RecordingSink mixed;
    ASSERT_EQ(parse(file, mixed), 0);
    ASSERT_EQ(mixed.tracks.size(), 2u);
    EXPECT_EQ(mixed.tracks[0].chunk, 0);
    EXPECT_EQ(mixed.tracks[1].chunk, 2);
}

// ---- Reading into the song ------------------------------------------------------

class MidiSong : public test::SongTest {
protected:
    WORD read(const Bytes& file) { return ReadMidiFile(std::span<const std::uint8_t>(file), song); }

    std::vector<Rec> events(int track) {
        std::vector<Rec> out;
        TrackReader reader(song, track);
        EventRecord e;
        while (reader.Next(e)) {
            out.push_back({e.time, e.duration, e.kind, e.channel, e.data1, e.data2});
        }
        EXPECT_FALSE(reader.failed());
        return out;
    }
    std::vector<std::array<std::uint32_t, 5>> meters() { return test::MeterRows(song); }
    std::vector<std::array<std::uint32_t, 2>> tempos() { return test::TempoRows(song); }
    std::vector<std::array<std::int64_t, 2>> keys() { return test::KeyRows(song); }
    // The song a failed read must leave: no events, default maps.
    void expectNewSong() {
        for (int t = 0; t < kTrackCount; ++t) {
            EXPECT_EQ(song.tracks[t].eventCount(), 0u) << t;
            EXPECT_EQ(song.tracks[t].firstPage(), 0u) << t;
            EXPECT_EQ(song.tracks[t].name(), kEmptyTrackName) << t;
        }
        EXPECT_EQ(meters(), (std::vector<std::array<std::uint32_t, 5>>{{0, 4, 4, 0, kAllBits}}));
        EXPECT_EQ(tempos(), (std::vector<std::array<std::uint32_t, 2>>{{0, 100}}));
        EXPECT_EQ(keys(), (std::vector<std::array<std::int64_t, 2>>{{0, 0}}));
    }
};

TEST_F(MidiSong, Format1TempoTrackMovesAwayAndMapsAreBuilt) {
    const Bytes conductor = name("Conductor") + tempo(0, 500'000) + meter(0, 4, 2) + keysig(0, 2) +
                            tempo(1920, 1'000'000) + meter(0, 3, 2) + keysig(0, 0xFF) + eot();
    const Bytes piano = name("Piano") + meta(0, 0x20, {9}) + on(0, 0, 60, 100) + off(960, 0, 60) +
                        ev(0, {0xC0, 5}) + eot();
    const Bytes bass = on(480, 1, 40, 90) + eot();
    ASSERT_EQ(read(smf(1, 480, {conductor, piano, bass})), 0);

    EXPECT_EQ(song.tracks[0].name(), "Piano");
    EXPECT_EQ(song.tracks[0].forcedChannel(), 10);
    EXPECT_EQ(events(0), (std::vector<Rec>{{0, 240, 0x90, 0, 60, 100}, {240, 0, 0xC0, 0, 5, 0}}));
    EXPECT_EQ(song.tracks[1].name(), kEmptyTrackName);
    EXPECT_EQ(events(1), (std::vector<Rec>{{120, 30, 0x90, 1, 40, 90}}));
    for (int t = 2; t < kTrackCount; ++t) {
        EXPECT_EQ(song.tracks[t].eventCount(), 0u);
        EXPECT_EQ(song.tracks[t].name(), kEmptyTrackName);
    }
    // 1920 file ticks at 480 are 480 song ticks: one 4/4 measure.
    EXPECT_EQ(tempos(), (std::vector<std::array<std::uint32_t, 2>>{{0, 120}, {480, 60}}));
    EXPECT_EQ(meters(), (std::vector<std::array<std::uint32_t, 5>>{
                            {0, 4, 4, 0, 480}, {1, 3, 4, 480, kAllBits - 480}}));
    EXPECT_EQ(keys(), (std::vector<std::array<std::int64_t, 2>>{{0, 2}, {480, -1}}));
    EXPECT_EQ(song.currentMeter.entry.startTime, kAllBits); // looked up again when needed
    EXPECT_EQ(song.currentTempo.entry, (TempoEntry{120, 0}));
    EXPECT_EQ(song.currentKey, (KeyEntry{2, 0}));
    EXPECT_EQ(song.unchanged, 1);
}

TEST_F(MidiSong, FirstMapEntriesGoToTimeZeroAndMissingMapsGetDefaults) {
    struct Row {
        const char* what;
        Bytes events;
        std::uint16_t division;
        std::vector<std::array<std::uint32_t, 2>> tempos;
        std::vector<std::array<std::uint32_t, 5>> meters;
    } rows[] = {
        {"no maps at all", on(0, 0, 60, 1) + eot(), 120, {{0, 100}}, {{0, 4, 4, 0, kAllBits}}},
        {"a late first tempo starts at 0",
         on(0, 0, 60, 1) + tempo(200, 750'000) + eot(),
         120,
         {{0, 80}},
         {{0, 4, 4, 0, kAllBits}}},
        {"a late first meter starts at 0",
         on(0, 0, 60, 1) + meter(300, 6, 3) + eot(),
         120,
         {{0, 100}},
         {{0, 6, 8, 0, kAllBits}}},
        {"SMPTE timing without tempo plays at 120",
         on(0, 0, 60, 1) + eot(),
         0xE728,
         {{0, 120}},
         {{0, 4, 4, 0, kAllBits}}},
        {"SMPTE timing keeps the file's tempo",
         tempo(0, 1'000'000) + eot(),
         0xE728,
         {{0, 60}},
         {{0, 4, 4, 0, kAllBits}}},
    };
    for (const Row& r : rows) {
        ASSERT_EQ(read(smf(0, r.division, {r.events})), 0) << r.what;
        EXPECT_EQ(tempos(), r.tempos) << r.what;
        EXPECT_EQ(meters(), r.meters) << r.what;
        EXPECT_EQ(keys(), (std::vector<std::array<std::int64_t, 2>>{{0, 0}})) << r.what;
    }
}

TEST_F(MidiSong, MapEntriesFromSeveralTracksStayInTimeOrder) {
    // Track 1 has the tempo changes and meters; every other track repeats the
    // opening meter and key at time 0, as some programs write them: the copies
    // equal the entries already there and are not stored again.
    const Bytes conductor =
        tempo(0, 500'000) + meter(0, 4, 2) + meter(960, 3, 2) + tempo(0, 400'000) + eot();
    const Bytes part = meter(0, 4, 2) + keysig(0, 1) + on(0, 0, 60, 1) + eot();
    ASSERT_EQ(read(smf(1, 120, {conductor, part, part})), 0);
    EXPECT_EQ(tempos(), (std::vector<std::array<std::uint32_t, 2>>{{0, 120}, {960, 150}}));
    const auto m = meters();
    ASSERT_EQ(m.size(), 2u);
    for (std::size_t i = 1; i < m.size(); ++i) {
        EXPECT_LE(m[i - 1][3], m[i][3]) << i; // start times never go back
    }
    EXPECT_EQ(m.back(), (std::array<std::uint32_t, 5>{2, 3, 4, 960, kAllBits - 960}));
    EXPECT_EQ(keys(), (std::vector<std::array<std::int64_t, 2>>{{0, 1}}));
}

TEST_F(MidiSong, PagesFillTo84AndNotesPairAcrossPages) {
    // A note held from the first event to past the 100th, 99 short notes between.
    Bytes body = on(0, 0, 10, 1);
    for (int i = 1; i < 100; ++i) {
        body = body + on(1, 1, 20, 2) + off(0, 1, 20);
    }
    body = body + off(1, 0, 10) + eot();
    ASSERT_EQ(read(smf(0, 120, {body})), 0);
    const TrackRecord& t = song.tracks[0];
    EXPECT_EQ(t.eventCount(), 100u);
    EXPECT_EQ(t.pageCount(), 2u);
    const auto ev = events(0);
    ASSERT_EQ(ev.size(), 100u);
    EXPECT_EQ(ev[0], (Rec{0, 100, 0x90, 0, 10, 1}));
    for (std::uint32_t i = 1; i < 100; ++i) {
        ASSERT_EQ(ev[i], (Rec{i, 1, 0x90, 1, 20, 2})) << i;
    }
    // The second page starts at its first event's time, the 85th event's.
    std::uint8_t* page = store.GetPage(t.lastPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(BaseTime(page), 84u);
    EXPECT_EQ(EntryCount(page), 16u);
    store.ReleasePage();
}

TEST_F(MidiSong, SeventyTrackChunksFill63Tracks) {
    std::vector<Bytes> bodies;
    for (int i = 0; i < 70; ++i) {
        bodies.push_back(name("T" + std::to_string(i + 1)) + on(0, 0, i, 1) + eot());
    }
    ASSERT_EQ(read(smf(1, 120, bodies)), 0);
    for (int t = 0; t < 63; ++t) {
        EXPECT_EQ(song.tracks[t].name(), "T" + std::to_string(t + 1));
        EXPECT_EQ(events(t), (std::vector<Rec>{{0, 30, 0x90, 0, std::uint32_t(t), 1}}));
    }
    EXPECT_EQ(song.tracks[63].eventCount(), 0u);
    EXPECT_EQ(song.tracks[63].name(), kEmptyTrackName);
}

// Which damage rejects the file (34 and a new song), and which keeps what came
// before it. The rows are the inputs that have broken other MIDI readers.
TEST_F(MidiSong, LeniencyTable) {
    const Bytes one = on(0, 0, 60, 100) + off(10, 0, 60);
    const Bytes good = one + eot();
    struct Row {
        const char* what;
        Bytes file;
        WORD code;
        std::size_t track1Events; // when accepted
    } rows[] = {
        // Header.
        {"header length 0",
         text("MThd") + be32(0) + be16(0) + be16(1) + be16(120) + chunk("MTrk", good), 0, 1},
        {"header length 0xFFFFFFFF",
         text("MThd") + be32(0xFFFFFFFF) + be16(0) + be16(1) + be16(120) + chunk("MTrk", good), 0,
         1},
        {"format 2 is read like format 1", smf(2, 120, {good}), 0, 1},
        {"track count 0", header(0, 0, 120) + chunk("MTrk", good), 0, 0},
        {"track count above the chunks present", header(1, 3, 120) + chunk("MTrk", good), 34, 0},
        {"track count 0xFFFF", header(1, 0xFFFF, 120) + chunk("MTrk", good), 34, 0},
        {"division 0", smf(0, 0, {good}), 0, 1},
        {"SMPTE division", smf(0, 0xE250, {good}), 0, 1},
        {"header cut short", Bytes{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0}, 34, 0},
        {"empty file", Bytes{}, 34, 0},
        // Chunks.
        {"track length past the end of the file",
         header(0, 1, 120) + text("MTrk") + be32(1000) + good, 34, 0},
        {"track length 0", smf(0, 120, {Bytes{}}), 0, 0},
        {"unknown chunk before the track",
         header(1, 2, 120) + chunk("JUNK", {1, 2}) + chunk("MTrk", good), 0, 1},
        {"unknown chunk length past the end, last chunk",
         header(1, 2, 120) + chunk("MTrk", good) + text("JUNK") + be32(0x7FFFFF00), 0, 1},
        {"unknown chunk length past the end, more chunks",
         header(1, 3, 120) + chunk("MTrk", good) + text("JUNK") + be32(0x7FFFFF00) +
             chunk("MTrk", good),
         34, 0},
        {"unknown chunk length beyond a file position",
         header(1, 2, 120) + chunk("MTrk", good) + text("JUNK") + be32(0xFFFFFFF0), 34, 0},
        {"no end of track", smf(0, 120, {one}), 0, 1},
        {"file one byte short",
         [&] {
             Bytes f = smf(0, 120, {good});
             f.pop_back();
             return f;
         }(),
         34, 0},
        {"RIFF wrapper is not a track",
         text("RIFF") + be32(20) + text("RMIDdata") + header(0, 1, 120) + chunk("MTrk", good), 34,
         0},
        // Variable-length numbers.
        {"delta of five continuation bytes: the fourth ends it",
         smf(0, 120, {one + Bytes{0x81, 0x80, 0x80, 0x80, 0x90, 62, 1} + eot()}), 0, 2},
        {"delta cut off at the end",
         header(0, 1, 120) + text("MTrk") + be32(10) + one + Bytes{0x81}, 34, 0},
        {"deltas summing past 32 bits",
         smf(0, 1, {one + on(0x0FFFFFFF, 0, 61, 1) + on(0x0FFFFFFF, 0, 62, 1) + eot()}), 0, 3},
        // Status bytes.
        {"data byte first in the track", smf(0, 120, {Bytes{0x00, 60} + good}), 0, 1},
        {"undefined 0xF4 and 0xF5", smf(0, 120, {ev(0, {0xF4}) + ev(0, {0xF5}) + good}), 0, 1},
        {"status cut off after its first data byte",
         header(0, 1, 120) + text("MTrk") + be32(3) + Bytes{0x00, 0x90, 60}, 34, 0},
        // Meta and system exclusive lengths.
        {"tempo of 0", smf(0, 120, {tempo(0, 0) + good}), 0, 1},
        {"meta length far larger than the file, last track",
         smf(0, 120, {one + Bytes{0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F}}), 0, 1},
        {"meta length far larger than the file, more tracks",
         header(1, 2, 120) + chunk("MTrk", one + Bytes{0x00, 0xFF, 0x01, 0x8F, 0xFF, 0xFF, 0x7F}) +
             chunk("MTrk", good),
         34, 0},
        {"sysex length far larger than the file, last track",
         smf(0, 120, {one + Bytes{0x00, 0xF0, 0x8F, 0xFF, 0xFF, 0x7F}}), 0, 1},
        {"meta cut off before its length",
         header(0, 1, 120) + text("MTrk") + be32(10) + one + Bytes{0x00, 0xFF}, 34, 0},
        {"track name cut off",
         header(0, 1, 120) + text("MTrk") + be32(20) + one +
             Bytes{0x00, 0xFF, 0x03, 0x05, 'a', 'b'},
         34, 0},
        // Semantics.
        {"note off without note on", smf(0, 120, {off(0, 0, 60) + good}), 0, 1},
        {"two note ons before one note off", smf(0, 120, {on(0, 0, 60, 1) + good}), 0, 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(read(r.file), r.code);
        if (r.code != 0) {
            expectNewSong();
        } else {
            EXPECT_EQ(song.tracks[0].eventCount(), r.track1Events);
            for (int t = 0; t < kTrackCount; ++t) {
                EXPECT_TRUE(test::checkInvariants(song, t));
            }
        }
    }
}

TEST_F(MidiSong, FailedReadLeavesANewSongEvenAfterPagesWereFilled) {
    Bytes events;
    for (int i = 0; i < 300; ++i) {
        events = events + on(1, 0, 60, 1) + off(1, 0, 60);
    }
    Bytes file = smf(1, 120, {tempo(0, 300'000) + meter(0, 5, 3) + eot(), events + eot()});
    file.resize(file.size() - 5);
    EXPECT_EQ(read(file), 34);
    expectNewSong();
}

TEST_F(MidiSong, ReadsFromAnOpenFile) {
    const Bytes file = smf(0, 96, {name("Lead") + on(96, 3, 72, 64) + off(48, 3, 72) + eot()});
    const std::string path = ::testing::TempDir() + "midi_file_test_open.mid";
    {
        std::FILE* f = std::fopen(path.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(file.data(), 1, file.size(), f);
        std::fclose(f);
    }
    const platform::HFILE h = platform::_lopen(path.c_str(), platform::OF_READ);
    ASSERT_NE(h, platform::HFILE_ERROR);
    EXPECT_EQ(ReadMidiFile(h, song), 0);
    platform::_lclose(h);
    std::remove(path.c_str());
    EXPECT_EQ(song.tracks[0].name(), "Lead");
    EXPECT_EQ(events(0), (std::vector<Rec>{{120, 60, 0x90, 3, 72, 64}}));
}

} // namespace
} // namespace sequencer
