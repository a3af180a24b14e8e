// Song files: the written layout, round trips, the reading rules and what
// damage does, saving that never loses the old file, and the `sonavel
// dump-song` and `sonavel convert` commands run as a user runs them.

#include "apps/sonavel/tests/tool_run.h"
#include "platform/files.h"
#include "platform/globalmem.h"
#include "platform/message_numbers.h"
#include "platform/tests/file_bytes.h"
#include "sequencer/files/midi_file.h"
#include "sequencer/files/song_file.h"
#include "sequencer/model/key_map.h"
#include "sequencer/model/meter_map.h"
#include "sequencer/model/tempo_map.h"
#include "sequencer/model/tests/song_test_support.h"
#include "sequencer/model/track_ops.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace sequencer {
namespace {

namespace fs = std::filesystem;
using platform::test::Bytes;
using platform::test::le16;
using platform::test::le32;
using platform::test::slurp;
using platform::test::spit;
using platform::test::text;
using platform::test::operator+;
using platform::WORD;
using test::checkInvariants;
using test::Events;

// ---- Building files -------------------------------------------------------------

Bytes songHeader(std::uint16_t chunks) {
    // The same 14-byte shape as a score header, but with the song tag. Version 30 is read; a file
    // with 31 is rejected (see ToolErrors).
    return text("RLCD") + le32(6) + le16(30) + le16(chunks) + le16(0);
}
Bytes chunk(const std::string& name, const Bytes& body, std::uint32_t length) {
    // An eight-byte head, then the body. The length is written as given, so a test can declare a
    // length the body does not have.
    return text(name) + le32(length) + body;
}
Bytes chunk(const std::string& name, const Bytes& body) {
    return chunk(name, body, static_cast<std::uint32_t>(body.size()));
}
// Twelve bytes: beats, beat size, first measure, start time and length.
Bytes meterEntry(int beats, int size, int measure, std::uint32_t start, std::uint32_t length) {
    return Bytes{std::uint8_t(beats), std::uint8_t(size)} + le16(measure) + le32(start) +
           le32(length);
}
// Six bytes: the tempo, a zero byte and the time.
Bytes tempoEntry(int tempo, std::uint32_t time) {
    return Bytes{std::uint8_t(tempo), 0} + le32(time);
}
// Six bytes, shaped like a tempo entry. A negative key is stored as its byte, so -2 becomes 0xFE.
Bytes keyEntry(int key, std::uint32_t time) {
    return Bytes{std::uint8_t(key), 0} + le32(time);
}
// Twelve bytes: the absolute time, the duration, then the kind, the channel and two data bytes.
Bytes event(std::uint32_t time, std::uint32_t duration, int kind, int ch, int d1, int d2) {
    return le32(time) + le32(duration) +
           Bytes{std::uint8_t(kind), std::uint8_t(ch), std::uint8_t(d1), std::uint8_t(d2)};
}
// 55-byte track header: mute, forced channel, volume offset, transpose, loop, name.
Bytes trackHeader(const std::string& name, int mute = 0, int forced = 0, int volume = 0,
                  int transpose = 0, int loop = 0) {
    // Five one-byte settings. A negative value, such as a volume offset of -12, is stored as its
    // byte.
    Bytes h{std::uint8_t(mute), std::uint8_t(forced), std::uint8_t(volume), std::uint8_t(transpose),
            std::uint8_t(loop)};
    // A zero-filled 50-byte name field, bringing the header to 55 bytes.
    Bytes field(50, 0);
    std::copy(name.begin(), name.end(), field.begin());
    return h + field;
}
Bytes trackChunk(const Bytes& header, const std::vector<Bytes>& events) {
    Bytes body;
    for (const Bytes& e : events) {
        body = body + e;
    }
    // The length counts only the events. The 55-byte header sits between the head and the events,
    // outside the length.
    return text("RCTR") + le32(static_cast<std::uint32_t>(body.size())) + header + body;
}
// Twenty bytes: five 32-bit markers.
Bytes markers(std::array<std::uint32_t, 5> m) {
    Bytes b;
    for (auto v : m) {
        b = b + le32(v);
    }
    return b;
}
// A song file of these chunks, with their count in the header.
Bytes songFile(const std::vector<Bytes>& chunks) {
    Bytes out = songHeader(static_cast<std::uint16_t>(chunks.size()));
    for (const Bytes& c : chunks) {
        out = out + c;
    }
    return out;
}

// ---- The song ---------------------------------------------------------------------

class SongFile : public test::SongTest {
protected:
    void SetUp() override {
        test::SongTest::SetUp();
        // Each process gets its own folder, named by its process id, so test runs side by side do
        // not share files.
        dir_ = fs::path(::testing::TempDir()) / ("songfile-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Injected file and allocation faults are cleared even when a test stops early, so none
        // reach the next test.
        platform::ClearFileFaults();
        platform::ClearGlobalFaults();
        fs::remove_all(dir_);
        test::SongTest::TearDown();
    }

    WORD read(const Bytes& file) { return ReadSongFile(std::span<const std::uint8_t>(file), song); }

    // Writes the song and returns the file's bytes.
    Bytes written(const std::string& name = "out.rcd") {
        const fs::path p = dir_ / name;
        // WriteSongFile returns 0 on success, and the bytes are then read back from disk.
        EXPECT_EQ(WriteSongFile(song, p.c_str()), 0);
        return slurp(p);
    }

    // A map's entries as its reader gives them.
    template <class Reader, class Entry>
    std::vector<Entry> entries() {
        std::vector<Entry> out;
        // A fresh reader at each call, collecting entries until Next returns false.
        Reader r(song);
        for (Entry e; r.Next(e);) {
            out.push_back(e);
        }
        return out;
    }
    std::vector<MeterEntry> meters() { return entries<MeterReader, MeterEntry>(); }
    std::vector<TempoEntry> tempos() { return entries<TempoReader, TempoEntry>(); }
    std::vector<KeyEntry> keys() { return entries<KeyReader, KeyEntry>(); }
    // A failed read must leave every track empty with the empty name, and each map holding only
    // its default.
    void expectNewSong() {
        for (int t = 0; t < kTrackCount; ++t) {
            EXPECT_EQ(song.tracks[t].eventCount(), 0u) << t;
            EXPECT_EQ(song.tracks[t].name(), kEmptyTrackName) << t;
        }
        EXPECT_EQ(meters(), std::vector<MeterEntry>{kDefaultMeter});
        EXPECT_EQ(tempos(), std::vector<TempoEntry>{kDefaultTempo});
        EXPECT_EQ(keys(), std::vector<KeyEntry>{kDefaultKey});
    }

    // A song with something in every part of the file: several pages of events
    // inserted out of order (42/42 splits), settings, names, maps and markers.
    void fillSong() {
        for (std::uint32_t i = 0; i < 200; ++i) {
            // 7919 and 5000 share no factor, so the 200 times are all different and arrive out of
            // order. Durations 10..209 and keys cycling through 40..79 tell the events apart.
            const std::uint32_t t = (i * 7919u) % 5000u;
            ASSERT_TRUE(InsertEvent(
                song, 0, EventRecord{t, 10 + i, kNoteKind, 1, std::uint8_t(40 + i % 40), 90}));
        }
        ASSERT_TRUE(InsertEvent(song, 5, EventRecord{96, 0, kControlKind, 9, 7, 127}));
        // Inserted after the event at 96, so InsertEvent must keep track 5 in time order.
        ASSERT_TRUE(InsertEvent(song, 5, EventRecord{0, 0, kProgramKind, 9, 3, 0}));
        TrackRecord& t5 = song.tracks[5];
        t5.setName("Drums");
        t5.setMute(1);
        t5.setForcedChannel(10);
        t5.setVolumeOffset(-12);
        t5.setTranspose(5);
        t5.setLoop(1);
        song.tracks[63].setName("Last");
        ASSERT_TRUE(InsertTempo(song, TempoEntry{90, 960}));
        ASSERT_TRUE(InsertTempo(song, TempoEntry{140, 1920}));
        // Meters go in with a start and length of 0. The layout test shows the map filling them
        // in.
        ASSERT_TRUE(InsertMeter(song, MeterEntry{3, 4, 2, 0, 0}));
        ASSERT_TRUE(InsertMeter(song, MeterEntry{6, 8, 5, 0, 0}));
        ASSERT_TRUE(AppendKey(song, KeyEntry{-2, 1440}));
        song.markers = {0, 480, 960, 1440, 99999};
        // Hands back any page still held, so each test starts with no page fetched.
        song.store().ReleasePage();
    }

    fs::path dir_;
};

TEST_F(SongFile, WritesTheLayoutChunkByChunk) {
    fillSong();
    const Bytes file = written();
    ASSERT_GE(file.size(), 14u);
    // 68 chunks: the four map and marker chunks, then one for each of the 64 tracks.
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 14), songHeader(68));

    // Walk the chunks: names in order, lengths, and what the maps and tracks hold.
    std::vector<std::string> names;
    std::size_t at = 14;
    int track = 0;
    // Stops once fewer than 8 bytes remain, the size of a chunk head.
    while (at + 8 <= file.size()) {
        const std::string name(file.begin() + at, file.begin() + at + 4);
        const std::uint32_t length = platform::LoadLE32(&file[at + 4]);
        const std::uint8_t* body = &file[at + 8];
        names.push_back(name);
        if (name == "RCTS") {
            ASSERT_EQ(length, 3u * 12);
            // Starts and lengths worked out: measures 0 and 1 in 4/4 at 480 each give 960.
            // Measures 2 to 4 in 3/4 give 3*360 = 1080, starting at 960. The 6/8 entry starts at
            // 960+1080 = 2040 and runs to the end.
            EXPECT_EQ(Bytes(body, body + length), meterEntry(4, 4, 0, 0, 960) +
                                                      meterEntry(3, 4, 2, 960, 1080) +
                                                      meterEntry(6, 8, 5, 2040, kAllBits - 2040));
        } else if (name == "RCSE") {
            EXPECT_EQ(Bytes(body, body + length), markers({0, 480, 960, 1440, 99999}));
        } else if (name == "RCTE") {
            // The default tempo of 100 at time 0 stays first, ahead of the two inserted tempos.
            EXPECT_EQ(Bytes(body, body + length),
                      tempoEntry(100, 0) + tempoEntry(90, 960) + tempoEntry(140, 1920));
        } else if (name == "RCKS") {
            // The default key 0 at time 0 stays, then comes -2 at 1440.
            EXPECT_EQ(Bytes(body, body + length), keyEntry(0, 0) + keyEntry(-2, 1440));
        } else if (name == "RCTR") {
            const TrackRecord& tr = song.tracks[track];
            // Twelve bytes per event; the 55-byte header is outside the length.
            EXPECT_EQ(length, 12 * tr.eventCount()) << track;
            // The written header bytes equal the track's own 55 header bytes.
            EXPECT_TRUE(std::equal(body, body + 55, tr.header().begin())) << track;
            // Events follow with absolute times, in time order.
            const auto events = Events(song, track);
            for (std::size_t i = 0; i < events.size(); ++i) {
                const std::uint8_t* e = body + 55 + 12 * i;
                ASSERT_EQ(DecodeEvent(e), events[i]) << track << ":" << i;
            }
            // Steps over the header, which the length leaves out.
            at += 55;
            ++track;
        }
        at += 8 + length;
    }
    // The walk must end exactly at the file's end, with no bytes left over.
    EXPECT_EQ(at, file.size());
    ASSERT_EQ(names.size(), 68u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"RCTS", "RCSE", "RCTE", "RCKS"}));
    EXPECT_EQ(track, 64);
    // A successful write sets unchanged to 1.
    EXPECT_EQ(song.unchanged, 1);
}

TEST_F(SongFile, RoundTripGivesTheSameSongAndTheSameBytes) {
    fillSong();
    const auto before0 = Events(song, 0);
    const auto before5 = Events(song, 5);
    const Bytes first = written("first.rcd");

    // The markers are changed before reading, so only the file can restore them.
    song.markers = {1, 1, 1, 1, 1};
    ASSERT_EQ(read(first), 0);
    EXPECT_EQ(Events(song, 0), before0);
    EXPECT_EQ(Events(song, 5), before5);
    for (int t = 0; t < kTrackCount; ++t) {
        EXPECT_TRUE(checkInvariants(song, t));
    }
    // Reading fills pages to 84: 200 events take 3 pages.
    EXPECT_EQ(song.tracks[0].pageCount(), 3u);
    EXPECT_EQ(song.tracks[5].name(), "Drums");
    EXPECT_EQ(song.tracks[5].volumeOffset(), -12);
    EXPECT_EQ(song.tracks[63].name(), "Last");
    EXPECT_EQ(song.markers, (std::array<std::uint32_t, 5>{0, 480, 960, 1440, 99999}));
    EXPECT_EQ(song.currentTempo.entry, (TempoEntry{100, 0}));
    EXPECT_EQ(song.currentMeter.entry, (MeterEntry{4, 4, 0, 0, 960}));
    EXPECT_EQ(song.currentKey, (KeyEntry{0, 0}));
    // Writing the song that was read gives the first file's bytes exactly.
    EXPECT_EQ(written("second.rcd"), first);

    // A new, empty song round-trips too.
    ASSERT_TRUE(NewSong(song));
    const Bytes empty = written("empty.rcd");
    // 14 header bytes + four 8-byte heads + one meter entry (12) + the markers (20) + one tempo
    // (6) + one key (6) + 64 empty track chunks of 8 + 55 = 4122 bytes.
    EXPECT_EQ(empty.size(), 14u + 4 * 8 + 12 + 20 + 6 + 6 + 64 * (8 + 55));
    ASSERT_EQ(read(empty), 0);
    EXPECT_EQ(written("empty2.rcd"), empty);
}

TEST_F(SongFile, ReadingRules) {
    const Bytes plainMaps = chunk("RCTS", meterEntry(4, 4, 0, 0, kAllBits)) +
                            chunk("RCTE", tempoEntry(100, 0)) + chunk("RCKS", keyEntry(0, 0));
    // The three map chunks count as three.
    auto withMaps = [&](const std::vector<Bytes>& tracks) {
        // The header count is the three map chunks plus one per track chunk.
        Bytes out = songHeader(static_cast<std::uint16_t>(3 + tracks.size())) + plainMaps;
        for (const Bytes& t : tracks) {
            out = out + t;
        }
        return out;
    };

    // Skipped meter and tempo entries; the first kept becomes the current one.
    ASSERT_EQ(
        read(songFile({chunk("RCTS", meterEntry(0, 4, 0, 0, 480) + meterEntry(3, 0, 1, 480, 480) +
                                         meterEntry(3, 4, 0, 0, 1440) +
                                         meterEntry(2, 4, 3, 1440, kAllBits - 1440)),
                       chunk("RCTE", tempoEntry(0, 0) + tempoEntry(77, 0) + tempoEntry(0, 5) +
                                         tempoEntry(200, 480)),
                       chunk("RCKS", keyEntry(-7, 0) + keyEntry(0, 0) + keyEntry(7, 9))})),
        0);
    // Meter entries with 0 beats or a beat size of 0 are dropped, as are tempos of 0. Key entries
    // are all kept, including two at time 0.
    EXPECT_EQ(meters(),
              (std::vector<MeterEntry>{{3, 4, 0, 0, 1440}, {2, 4, 3, 1440, kAllBits - 1440}}));
    EXPECT_EQ(song.currentMeter.entry, (MeterEntry{3, 4, 0, 0, 1440}));
    EXPECT_EQ(tempos(), (std::vector<TempoEntry>{{77, 0}, {200, 480}}));
    EXPECT_EQ(song.currentTempo.entry, (TempoEntry{77, 0}));
    EXPECT_EQ(keys(), (std::vector<KeyEntry>{{-7, 0}, {0, 0}, {7, 9}}));
    EXPECT_EQ(song.currentKey, (KeyEntry{-7, 0}));

    // 84 events fit one page; 85 make a second page starting at the 85th's time.
    for (std::uint32_t n : {84u, 85u}) {
        std::vector<Bytes> events;
        for (std::uint32_t i = 0; i < n; ++i) {
            // Event times are 0, 10, …, (n-1)*10, so the 85th event is at 840.
            events.push_back(event(i * 10, 5, 0x90, 0, 60, 100));
        }
        ASSERT_EQ(read(withMaps({trackChunk(trackHeader("x"), events)})), 0);
        const TrackRecord& tr = song.tracks[0];
        EXPECT_EQ(tr.eventCount(), n);
        // ChainPages follows the track's pages in the fixture's store, starting from its first
        // page.
        const auto pages = test::ChainPages(store, tr.firstPage());
        ASSERT_EQ(pages.size(), n == 84 ? 1u : 2u);
        if (n == 85) {
            EXPECT_EQ(pages[1].baseTime, 840u);
            EXPECT_EQ(pages[1].count, 1u);
        }
        EXPECT_TRUE(checkInvariants(song, 0));
    }

    // A track chunk of length 0 gives settings and a name, no pages; tracks
    // without a chunk keep the empty name.
    ASSERT_EQ(read(withMaps({trackChunk(trackHeader(""), {}),
                             trackChunk(trackHeader("Solo", 1, 3, -4, 2, 1), {})})),
              0);
    // A track chunk with an empty name gives an empty name, not kEmptyTrackName.
    EXPECT_EQ(song.tracks[0].name(), "");
    const TrackRecord& solo = song.tracks[1];
    EXPECT_EQ(solo.name(), "Solo");
    EXPECT_EQ(solo.firstPage(), 0u);
    EXPECT_EQ(solo.pageCount(), 0u);
    EXPECT_EQ(solo.mute(), 1);
    EXPECT_EQ(solo.forcedChannel(), 3);
    EXPECT_EQ(solo.volumeOffset(), -4);
    EXPECT_EQ(solo.transpose(), 2);
    EXPECT_EQ(solo.loop(), 1);
    // Track 2 has no chunk.
    EXPECT_EQ(song.tracks[2].name(), kEmptyTrackName);

    // Events out of time order are put in order.
    ASSERT_EQ(read(withMaps({trackChunk(trackHeader("x"),
                                        {event(50, 1, 0x90, 0, 1, 1), event(10, 1, 0x90, 0, 2, 1),
                                         event(50, 1, 0x90, 0, 3, 1)})})),
              0);
    const auto ev = Events(song, 0);
    ASSERT_EQ(ev.size(), 3u);
    // The event at 10 comes first. The two events at 50 keep their file order, data1 1 and then 3.
    EXPECT_EQ(ev[0].data1, 2);
    EXPECT_EQ(ev[1].data1, 1);
    EXPECT_EQ(ev[2].data1, 3);
}

TEST_F(SongFile, MarkersChangeOnlyWithAMarkerChunk) {
    struct Row {
        const char* what;
        Bytes chunk;
        std::array<std::uint32_t, 5> expected;
    } rows[] = {
        {"no marker chunk", {}, {9, 9, 9, 9, 9}},
        {"a marker chunk", chunk("RCSE", markers({1, 2, 3, 4, 5})), {1, 2, 3, 4, 5}},
        {"a longer marker chunk: the rest is skipped",
         chunk("RCSE", markers({5, 4, 3, 2, 1}) + Bytes{0xEE, 0xEE, 0xEE}),
         {5, 4, 3, 2, 1}},
        {"a marker chunk shorter than 20 bytes is skipped",
         chunk("RCSE", le32(7) + le32(8)),
         {9, 9, 9, 9, 9}},
    };
    for (const Row& r : rows) {
        // The markers are reset to 9 for each row; a row that leaves them at 9 read no markers.
        song.markers = {9, 9, 9, 9, 9};
        // A meter chunk comes before the marker chunk, and a key chunk after it.
        std::vector<Bytes> chunks{chunk("RCTS", meterEntry(4, 4, 0, 0, kAllBits))};
        if (!r.chunk.empty()) {
            chunks.push_back(r.chunk);
        }
        chunks.push_back(chunk("RCKS", keyEntry(3, 0)));
        ASSERT_EQ(read(songFile(chunks)), 0) << r.what;
        EXPECT_EQ(song.markers, r.expected) << r.what;
        // The chunk after it was read in step.
        EXPECT_EQ(keys(), (std::vector<KeyEntry>{{3, 0}})) << r.what;
    }
}

// Which damage rejects the file (34 and a new song), and which keeps what came
// before it.
TEST_F(SongFile, LeniencyTable) {
    // Map values that differ from the defaults (3 beats, tempo 90, key 1), so a row's beats show
    // whether the file's meter was read.
    const Bytes maps = chunk("RCTS", meterEntry(3, 4, 0, 0, kAllBits)) +
                       chunk("RCTE", tempoEntry(90, 0)) + chunk("RCKS", keyEntry(1, 0));
    const Bytes track =
        trackChunk(trackHeader("A"), {event(0, 5, 0x90, 0, 60, 1), event(10, 5, 0x90, 0, 61, 1)});
    // Drops the last n bytes.
    auto cut = [](Bytes b, std::size_t n) {
        b.resize(b.size() - n);
        return b;
    };
    // Overwrites the header's chunk count, stored little-endian at offsets 10 and 11.
    auto withCount = [](Bytes b, std::uint16_t count) {
        b[10] = std::uint8_t(count);
        b[11] = std::uint8_t(count >> 8);
        return b;
    };
    // Header count 4: the three maps and one track with two events.
    const Bytes good = songHeader(4) + maps + track;
    // In the rows: a chunk head cut short stops two bytes into its 8 bytes, and a track header cut
    // short has 54 of its 55 bytes. An unknown chunk whose length runs past the end is accepted
    // when it is the last chunk, but not when another chunk is counted after it. A track length of
    // 12 + 5 leaves 5 junk bytes that are stepped over, so the meter chunk after them still gives
    // 5 beats.
    struct Row {
        const char* what;
        Bytes file;
        WORD code;
        std::uint32_t track1Events;
        std::uint8_t beats; // of the first meter entry when accepted
    } rows[] = {
        {"the plain file", good, 0, 2, 3},
        {"empty file", {}, 34, 0, 0},
        {"header cut short", cut(songHeader(0), 1), 34, 0, 0},
        {"no chunks: default maps", songHeader(0), 0, 0, 4},
        {"chunk count above the chunks present", withCount(good, 5), 34, 0, 0},
        {"chunk count below the chunks present: the rest is not read", withCount(good, 3), 0, 0, 3},
        {"chunk head cut short", songHeader(1) + Bytes{'R', 'C', 'T', 'S', 12, 0}, 34, 0, 0},
        {"map entry cut short", cut(songHeader(1) + chunk("RCTS", meterEntry(3, 4, 0, 0, 1)), 1),
         34, 0, 0},
        {"track header cut short", songHeader(1) + text("RCTR") + le32(0) + Bytes(54, 0), 34, 0, 0},
        {"event cut short", cut(good, 1), 34, 0, 0},
        {"track length far past the end",
         songHeader(4) + maps + text("RCTR") + le32(0xFFFFFFF0) + trackHeader("A") +
             event(0, 5, 0x90, 0, 60, 1),
         34, 0, 0},
        {"unknown chunk is skipped", songHeader(5) + maps + chunk("JUNK", {1, 2, 3}) + track, 0, 2,
         3},
        {"unknown chunk past the end, last chunk",
         songHeader(5) + maps + track + text("JUNK") + le32(0x10000000), 0, 2, 3},
        {"unknown chunk beyond a file position",
         songHeader(6) + maps + track + text("JUNK") + le32(0xFFFFFFFF) + track, 34, 0, 0},
        {"map length not a whole number of entries",
         songHeader(4) + chunk("RCTS", meterEntry(3, 4, 0, 0, 1) + Bytes{7, 7, 7}) +
             chunk("RCTE", tempoEntry(90, 0)) + chunk("RCKS", keyEntry(1, 0)) + track,
         0, 2, 3},
        {"track length not a whole number of events",
         songHeader(2) + text("RCTR") + le32(12 + 5) + trackHeader("A") +
             event(0, 5, 0x90, 0, 60, 1) + Bytes(5, 0xAA) +
             chunk("RCTS", meterEntry(5, 4, 0, 0, kAllBits)),
         0, 1, 5},
        {"missing map chunks get defaults", songHeader(1) + track, 0, 2, 4},
        {"a map chunk that comes again replaces the first",
         songHeader(5) + maps + chunk("RCTS", meterEntry(5, 8, 0, 0, kAllBits)) + track, 0, 2, 5},
        {"a map chunk with only skipped entries gets the default",
         songHeader(2) + chunk("RCTS", meterEntry(0, 0, 0, 0, 0)) + track, 0, 2, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(read(r.file), r.code);
        // A rejected file must leave a new song; nothing else is checked for it.
        if (r.code != 0) {
            expectNewSong();
            continue;
        }
        EXPECT_EQ(song.tracks[0].eventCount(), r.track1Events);
        ASSERT_FALSE(meters().empty());
        // Four beats means the default meter; 3 or 5 means the file's meter was read.
        EXPECT_EQ(meters()[0].beatsPerMeasure, r.beats);
        EXPECT_FALSE(tempos().empty());
        EXPECT_FALSE(keys().empty());
        // Every track's pages must be consistent after each accepted read.
        for (int t = 0; t < kTrackCount; ++t) {
            EXPECT_TRUE(checkInvariants(song, t));
        }
    }

    // More than 64 track chunks: the ones after the 64th are skipped.
    Bytes many = songHeader(3 + 66) + maps;
    // 66 track chunks named T1 to T66, each with one event whose time is its index.
    for (int i = 0; i < 66; ++i) {
        many = many + trackChunk(trackHeader("T" + std::to_string(i + 1)),
                                 {event(std::uint32_t(i), 1, 0x90, 0, 60, 1)});
    }
    ASSERT_EQ(read(many), 0);
    // Track 63 takes the 64th chunk; chunks 65 and 66 are skipped.
    EXPECT_EQ(song.tracks[63].name(), "T64");
    EXPECT_EQ(Events(song, 63).at(0).time, 63u);
}

TEST_F(SongFile, PageFailureWhileReadingGivesTheStoreCodeAndANewSong) {
    fillSong();
    const Bytes file = written();
    for (int skip : {0, 3, 6}) {
        // skip is 0, 3 or 6, moving where in the read the injected allocation failure lands.
        platform::FailNextGlobal(platform::GlobalOp::Alloc, 1, skip);
        const WORD code = read(file);
        // Faults are cleared before the checks, so the checks themselves run without failures.
        platform::ClearGlobalFaults();
        EXPECT_EQ(code, msg::kAlloc) << skip;
        expectNewSong();
    }
    // The same through the MIDI reader.
    const Bytes midi = {'M', 'T', 'h', 'd', 0,   0, 0, 6, 0, 0, 0,    1,  0,
                        120, 'M', 'T', 'r', 'k', 0, 0, 0, 4, 0, 0x90, 60, 1};
    // A format-0 MIDI header with one track, whose four-byte body holds one note-on. A failed
    // allocation must still give kAlloc and a new song.
    platform::FailNextGlobal(platform::GlobalOp::Alloc, 1, 0);
    EXPECT_EQ(ReadMidiFile(std::span<const std::uint8_t>(midi), song), msg::kAlloc);
    platform::ClearGlobalFaults();
    expectNewSong();
}

TEST_F(SongFile, FailedSaveKeepsTheOldFile) {
    const fs::path target = dir_ / "keep.rcd";
    const Bytes old = text("the old file");
    struct Row {
        const char* what;
        platform::FileOp op;
        platform::FaultKind kind;
    } rows[] = {
        {"the new file cannot be created", platform::FileOp::Open, platform::FaultKind::Fail},
        {"a write fails", platform::FileOp::Write, platform::FaultKind::Fail},
        {"the disk fills up", platform::FileOp::Write, platform::FaultKind::Short},
    };
    // The song has content, so a save writes a real file.
    fillSong();
    for (const Row& r : rows) {
        // The old file is put back before each row.
        spit(target, old);
        // The fault is set on the target's file name for the row's operation, with the disk-full
        // code.
        platform::InjectFileFault(target.filename().string(), r.op, 1, r.kind,
                                  platform::dos::kDiskFull);
        // Each of the three failures gives kSaveFailed.
        EXPECT_EQ(WriteSongFile(song, target.c_str()), msg::kSaveFailed) << r.what;
        platform::ClearFileFaults();
        EXPECT_EQ(slurp(target), old) << r.what;
        // Nothing is left beside it.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1)
            << r.what;
    }
    // A folder that does not exist fails the same way.
    EXPECT_EQ(WriteSongFile(song, (dir_ / "no-such-folder" / "x.rcd").c_str()), msg::kSaveFailed);
    // And a save that works replaces it.
    EXPECT_EQ(WriteSongFile(song, target.c_str()), 0);
    EXPECT_NE(slurp(target), old);
}

// ---- The command-line tool ------------------------------------------------------

using sonavel_tool::test::runTool;
using sonavel_tool::test::ToolRun;

TEST_F(SongFile, DumpSongPrintsTheSongAsJson) {
    // Format 1 at division 240: a tempo track (moved away), then a track with a
    // name that needs escaping, a forced channel and one note.
    auto mtrk = [](const Bytes& body) {
        const auto n = static_cast<std::uint32_t>(body.size());
        return text("MTrk") +
               Bytes{std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8),
                     std::uint8_t(n)} +
               body;
    };
    const Bytes file = text("MThd") + Bytes{0, 0, 0, 6, 0, 1, 0, 2, 0, 240} +
                       mtrk({0, 0xFF, 0x51, 3, 0x07, 0xA1, 0x20, 0, 0xFF, 0x58, 4, 3, 2, 24, 8, 0,
                             0xFF, 0x2F, 0}) +
                       mtrk({0,    0xFF, 0x03, 4,  'B', '"',  0xE9, 0x01, 0, 0xFF, 0x20, 1,    2,
                             0x81, 0x70, 0x91, 60, 100, 0x78, 0x81, 60,   0, 0,    0xFF, 0x2F, 0});
    spit(dir_ / "in.mid", file);

    const ToolRun r = runTool({"dump-song", (dir_ / "in.mid").string()}, dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "{\n"
                     "  \"kind\": 1,\n"
                     "  \"markers\": [0, 0, 0, 0, 0],\n"
                     "  \"meter\": [\n"
                     "    {\"firstMeasure\": 0, \"beats\": 3, \"beatSize\": 4, \"startTime\": 0, "
                     "\"length\": 4294967295}\n"
                     "  ],\n"
                     "  \"tempo\": [\n"
                     "    {\"time\": 0, \"tempo\": 120}\n"
                     "  ],\n"
                     "  \"keys\": [\n"
                     "    {\"time\": 0, \"key\": 0}\n"
                     "  ],\n"
                     "  \"tracks\": [\n"
                     "    {\"track\": 1, \"name\": \"B\\\"\\u00e9\\u0001\", \"mute\": 0, "
                     "\"forcedChannel\": 3, \"volumeOffset\": 0, \"transpose\": 0, \"loop\": 0, "
                     "\"events\": [\n"
                     "      [120, 60, 144, 1, 60, 100]\n"
                     "    ]}\n"
                     "  ]\n"
                     "}\n");

    // The song file converted from it dumps the same, but for its kind.
    const ToolRun c =
        runTool({"convert", (dir_ / "in.mid").string(), (dir_ / "a.rcd").string()}, dir_);
    ASSERT_EQ(c.status, 0) << c.err;
    const ToolRun d = runTool({"dump-song", (dir_ / "a.rcd").string()}, dir_);
    ASSERT_EQ(d.status, 0) << d.err;
    std::string expected = r.out;
    // Only the kind differs: 1 for the MIDI input, 4 for the song file.
    expected.replace(expected.find("\"kind\": 1"), 9, "\"kind\": 4");
    EXPECT_EQ(d.out, expected);

    // Converting a song file we wrote gives the same bytes.
    const ToolRun again =
        runTool({"convert", (dir_ / "a.rcd").string(), (dir_ / "b.rcd").string()}, dir_);
    ASSERT_EQ(again.status, 0) << again.err;
    // A song file written by convert converts again to the same bytes.
    EXPECT_EQ(slurp(dir_ / "b.rcd"), slurp(dir_ / "a.rcd"));
}

TEST_F(SongFile, ToolErrors) {
    // The inputs: a MIDI track that declares 9 bytes but has 3, a song header of version 31, an
    // empty score, and a MIDI file with no tracks.
    spit(dir_ / "short.mid", text("MThd") + Bytes{0, 0, 0, 6, 0, 0, 0, 1, 0, 96} + text("MTrk") +
                                 Bytes{0, 0, 0, 9, 0, 0x90, 60});
    spit(dir_ / "v31.rcd", text("RLCD") + le32(6) + le16(31) + le16(0) + le16(0));
    spit(dir_ / "score.cmp", text("CMPS") + le32(6) + le16(30) + le16(0) + le16(0));
    spit(dir_ / "ok.mid", text("MThd") + Bytes{0, 0, 0, 6, 0, 0, 0, 0, 0, 96});
    // Status 64 is a usage error and 1 a failed read or save. A missing input gives message 10,
    // and a folder that does not exist gives message 12.
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string message; // on standard error
    } rows[] = {
        {{"dump-song", (dir_ / "short.mid").string()}, 1, "message 34: File Error #"},
        {{"dump-song", (dir_ / "v31.rcd").string()}, 1, "message 34: File Error #"},
        {{"dump-song", (dir_ / "missing.mid").string()}, 1, "message 10: File Error # 2 !"},
        {{"dump-song", (dir_ / "score.cmp").string()}, 0, ""}, // an empty score: an empty song
        {{"dump-song"}, 64, "usage: sonavel dump-song FILE"},
        {{"convert", (dir_ / "short.mid").string(), (dir_ / "x.rcd").string()}, 1, "message 34"},
        {{"convert", (dir_ / "ok.mid").string(), (dir_ / "none" / "x.rcd").string()},
         1,
         "message 12: File Error # 3 !: Error While Saving File, File Not Saved!"},
        {{"convert", (dir_ / "ok.mid").string()}, 64, "usage: sonavel convert IN OUT.rcd"},
    };
    for (const Row& r : rows) {
        const ToolRun run = runTool(r.args, dir_);
        EXPECT_EQ(run.status, r.status) << r.args[0] << " " << run.err;
        // Only the presence of the expected text on standard error is checked; the empty string
        // always matches.
        EXPECT_NE(run.err.find(r.message), std::string::npos) << run.err;
    }
    // The failed convert from short.mid left no x.rcd behind.
    EXPECT_FALSE(fs::exists(dir_ / "x.rcd"));
}

} // namespace
} // namespace sequencer
