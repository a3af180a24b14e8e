// Score files read into the song: each kind of symbol entry as a table, the
// chunks the import skips, page filling, damaged files, and `sonavel dump-song`
// and `sonavel convert` on a score file. Every score file is built from bytes
// here; a score written by the notation program's own writer is read in
// apps/sonavel/tests/score_into_song_test.cpp.

#include "apps/sonavel/tests/tool_run.h"
#include "platform/le_bytes.h"
#include "platform/message_numbers.h"
#include "platform/tests/file_bytes.h"
#include "platform/tests/private_tmpdir_env.h"
#include "sequencer/files/score_import.h"
#include "sequencer/files/song_file.h"
#include "sequencer/model/key_map.h"
#include "sequencer/model/meter_map.h"
#include "sequencer/model/tempo_map.h"
#include "sequencer/model/tests/song_test_support.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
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
using msg::kFileError;
using platform::WORD;
using test::checkInvariants;
using test::Events;

// Song and score stores of this process live in a folder of their own.
const auto* const kTmpDir =
    ::testing::AddGlobalTestEnvironment(new platform::test::PrivateTmpDir("score_import_test"));

// ---- Building score files from bytes ------------------------------------------------

Bytes scoreHeader(std::uint16_t chunks) {
    // Fourteen bytes, all little-endian: the tag, a 32-bit 6, a 16-bit 30, the chunk count and a
    // zero word. The count is how many chunks the reader expects, so a header that claims more
    // chunks than follow is damage (see the damage table).
    return text("CMPS") + le32(6) + le16(30) + le16(chunks) + le16(0);
}
Bytes chunk(const std::string& name, const Bytes& body, std::uint32_t length) {
    // An eight-byte head (the four-character name, then a 32-bit length) followed by the body. The
    // length is written as given, so a caller can declare a length that differs from the body's
    // size.
    return text(name) + le32(length) + body;
}
Bytes chunk(const std::string& name, const Bytes& body) {
    // Declares the body's own size, as the map and settings chunks do.
    return chunk(name, body, static_cast<std::uint32_t>(body.size()));
}
// 11-byte tempo mark: time, dx, dy, quarter tempo, beat unit, count.
Bytes tempoMark(std::uint32_t time, int tempo) {
    // Eleven bytes. The tempo byte is written at both the quarter-tempo place and the count place,
    // with a beat unit of 4 between them.
    return le32(time) + le16(7) + le16(9) + Bytes{std::uint8_t(tempo), 4, std::uint8_t(tempo)};
}
// 10-byte measure: length, width, beats, beat unit, flags.
Bytes measure(int beats, int unit, bool newSignature) {
    // The length is beats times 480/unit, so a 4/4 measure is 480, a 3/4 measure 360 and a 6/8
    // measure 6*60 = 360. The low bit of the flags is always set; the top bit is set only when
    // newSignature is true.
    return le16(beats * (480 / unit)) + le16(40) + Bytes{std::uint8_t(beats), std::uint8_t(unit)} +
           le32(newSignature ? 0x80000001u : 0x1u);
}
// 62-byte staff header: mute, channel, volume, transpose, title, and words
// the import does not read.
Bytes staffHeader(const std::string& title, int mute, int channel, int volume, int transpose) {
    // Mute, channel, volume and transpose are one byte each, so a transpose of -12 is stored as
    // 0xF4 and must come back signed.
    Bytes h{std::uint8_t(mute), std::uint8_t(channel), std::uint8_t(volume),
            std::uint8_t(transpose)};
    // The title goes into a zero-filled 50-byte field. A 50-character title leaves no zero byte,
    // and the import keeps only 49 characters of it (see the staves test).
    Bytes field(50, 0);
    std::copy(title.begin(), title.end(), field.begin());
    // 4 + 50 + four words = 62 bytes, the size the damage test counts offsets with.
    return h + field + le16(4) + le16(20) + le16(0xABCD) + le16(0x1234);
}
// One symbol entry as a table row gives it. The delta is added to a running time, and the flags
// decide what becomes of the entry. drawLength is left at 0 when a row omits it and is the number
// of bytes that follow the entry.
struct Item {
    std::uint32_t delta;
    std::uint32_t flags;
    int duration, status, key, velocity, channel;
    int drawLength = 0;
};
// A 36-byte symbol entry and its draw list (filled with 0xEE).
Bytes item(const Item& i) {
    // Thirty-six bytes in this order: a word of 3, the delta, six zero words, the flags at offset
    // 18, two zero bytes, the duration at 24, then status, key, velocity and channel at 26, a word
    // of 1, the draw-list length at offset 32, and a zero word. The damage test patches offset 32.
    Bytes b = le16(3) + le32(i.delta) + le16(0) + le16(0) + le16(0) + le16(0) + le16(0) + le16(0) +
              le32(i.flags) + Bytes{0, 0} + le16(i.duration) +
              Bytes{std::uint8_t(i.status), std::uint8_t(i.key), std::uint8_t(i.velocity),
                    std::uint8_t(i.channel)} +
              le16(1) + le16(i.drawLength) + le16(0);
    // The draw list's bytes follow the entry, outside its 36 bytes.
    return b + Bytes(i.drawLength, 0xEE);
}
Bytes staffChunk(const Bytes& header, const std::vector<Item>& items) {
    Bytes body = header;
    for (const Item& i : items) {
        body = body + item(i);
    }
    // The length field counts 36 bytes per entry and nothing else. The 62-byte header and every
    // draw list lie outside it, and a staff with no entries declares length 0.
    return chunk("CPTR", body, static_cast<std::uint32_t>(36 * items.size()));
}
// Five 32-bit markers, then 468 bytes of filler that the import must step over. The body is 488
// bytes, and the whole of it is declared as the length.
Bytes settingsChunk(const std::array<std::uint32_t, 5>& markers) {
    Bytes b;
    for (std::uint32_t m : markers) {
        b = b + le32(m);
    }
    return chunk("CPSE", b + Bytes(468, 0x55));
}

// ---- The fixture ----------------------------------------------------------------------

class ScoreImport : public test::SongTest {
protected:
    void SetUp() override {
        test::SongTest::SetUp();
        // A "files" folder under the temporary directory holds the score files that the tool test
        // writes. TearDown removes it after each test.
        dir_ = fs::temp_directory_path() / "files";
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        test::SongTest::TearDown();
    }

    WORD read(const Bytes& file) {
        // Reads the bytes into the fixture's song. The result is 0 on success and kFileError for
        // each damaged file below.
        return ReadScoreIntoSong(std::span<const std::uint8_t>(file), song);
    }
    // Builds a fresh reader on the song at each call and collects entries until Next returns
    // false, so the result is the map as it stands now, in the reader's order.
    template <class Reader, class Entry>
    std::vector<Entry> entries() {
        std::vector<Entry> out;
        Reader r(song);
        for (Entry e; r.Next(e);) {
            out.push_back(e);
        }
        return out;
    }
    std::vector<MeterEntry> meters() { return entries<MeterReader, MeterEntry>(); }
    std::vector<TempoEntry> tempos() { return entries<TempoReader, TempoEntry>(); }
    std::vector<KeyEntry> keys() { return entries<KeyReader, KeyEntry>(); }

    // What a failed read must leave behind: every track empty, with no pages and the empty name;
    // each map holding only its default; the untitled song title; and unchanged set to 1.
    void expectNewSong() {
        for (int t = 0; t < kTrackCount; ++t) {
            EXPECT_EQ(song.tracks[t].eventCount(), 0u) << t;
            EXPECT_EQ(song.tracks[t].firstPage(), 0u) << t;
            EXPECT_EQ(song.tracks[t].name(), kEmptyTrackName) << t;
        }
        EXPECT_EQ(meters(), std::vector<MeterEntry>{kDefaultMeter});
        EXPECT_EQ(tempos(), std::vector<TempoEntry>{kDefaultTempo});
        EXPECT_EQ(keys(), std::vector<KeyEntry>{kDefaultKey});
        EXPECT_EQ(song.title, std::string(kTitlePrefix) + std::string(kUnnamedSong));
        EXPECT_EQ(song.unchanged, 1);
    }

    fs::path dir_;
};

// ---- Each kind of symbol entry ------------------------------------------------------------

TEST_F(ScoreImport, SymbolEntriesBecomeEventsAsTheirFlagsSay) {
    // One row per entry, all read from a single staff in order. Rows that are not kept still add
    // their delta to the running time.
    struct Row {
        const char* what;
        Item item;
        bool kept;
        EventRecord event; // time from the running sum of deltas
    } rows[] = {
        {"note", {0, 0x200, 120, 0x90, 60, 100, 3}, true, {0, 120, 0x90, 3, 60, 100}},
        {"rest: not sounding", {30, 0x0, 120, 0x80, 0, 0, 0}, false, {}},
        {"tie continuation", {30, 0x2200, 0, 0x90, 60, 100, 3}, false, {}},
        {"tie head keeps its own duration",
         {30, 0x1200, 360, 0x90, 62, 90, 3},
         true,
         {60 + 30, 360, 0x90, 3, 62, 90}},
        {"staccato halves", {0, 0x200200, 121, 0x90, 64, 80, 4}, true, {90, 60, 0x90, 4, 64, 80}},
        {"octave up", {10, 0x400200, 120, 0x90, 100, 1, 5}, true, {100, 120, 0x90, 5, 112, 1}},
        {"octave up at most 127",
         {0, 0x400200, 120, 0x90, 120, 1, 5},
         true,
         {100, 120, 0x90, 5, 127, 1}},
        {"octave down", {0, 0x800200, 120, 0x90, 50, 1, 5}, true, {100, 120, 0x90, 5, 38, 1}},
        {"octave down at least 0",
         {0, 0x800200, 120, 0x90, 5, 1, 5},
         true,
         {100, 120, 0x90, 5, 0, 1}},
        {"patch change keeps its kind",
         {20, 0x200, 0, 0xC0, 12, 0, 6},
         true,
         {120, 0, 0xC0, 6, 12, 0}},
        {"pedal mark", {0, 0x200, 0, 0xB0, 64, 127, 0}, true, {120, 0, 0xB0, 0, 64, 127}},
        {"draw list skipped", {5, 0x200, 30, 0x90, 70, 2, 1, 250}, true, {125, 30, 0x90, 1, 70, 2}},
        {"text: not sounding", {5, 0x0, 0, 0, 0, 0, 0, 40}, false, {}},
        {"after it", {5, 0x200, 30, 0x90, 71, 3, 1, 7}, true, {135, 30, 0x90, 1, 71, 3}},
    };
    // Times traced: the note is at 0. The rest is at 30 and the tie continuation at 60, both
    // dropped, so the tie head lands at 90. The staccato note adds 0, and its 121 halves to 60.
    // The octave rows sit at 100 with keys 100+12 = 112, 120+12 capped at 127, 50-12 = 38, and
    // 5-12 held at 0. The patch change and pedal mark are at 120, then come 125, 130 (the text,
    // dropped) and 135.
    std::vector<Item> items;
    std::vector<EventRecord> expected;
    for (const Row& r : rows) {
        items.push_back(r.item);
        if (r.kept) {
            expected.push_back(r.event);
        }
    }
    // One chunk, matching the header's count of 1, so the read must succeed.
    ASSERT_EQ(read(scoreHeader(1) + staffChunk(staffHeader("Strings", 0, 0, 0, 0), items)), 0);
    const std::vector<EventRecord> got = Events(song, 0);
    // Sizes are compared first so the indexed comparison below stays in range.
    ASSERT_EQ(got.size(), expected.size());
    std::size_t k = 0;
    // k steps only on kept rows, pairing each kept row with the next event read.
    for (const Row& r : rows) {
        if (r.kept) {
            EXPECT_EQ(got[k], r.event) << r.what;
            ++k;
        }
    }
    // The track's own count must agree with the events walked.
    EXPECT_EQ(song.tracks[0].eventCount(), expected.size());
}

// ---- The song-level conversions from bytes ----------------------------------------------

TEST_F(ScoreImport, MapsMarkersAndSkippedChunks) {
    // Each row is a whole file of chunks. tempos and meters are the maps expected after reading,
    // markers are the song's expected markers, and firstTrack is the name track 0 gets.
    struct Row {
        const char* what;
        std::vector<Bytes> chunks;
        // Tempo row: the first mark, at 240, is kept at time 0, and a mark of tempo 0 is kept as
        // well.
        std::vector<TempoEntry> tempos;
        // Meter row traced: two 4/4 measures make 2*480 = 960 from time 0. Two 3/4 measures start
        // at measure 2, time 960, with length 720. The 6/8 measure starts at measure 4, time 1680,
        // and runs to the end as kAllBits - 1680.
        std::vector<MeterEntry> meters;
        std::array<std::uint32_t, 5> markers;
        std::string firstTrack;
    } rows[] = {
        {"every tempo mark is kept; the first sets the tempo even when late",
         {chunk("CPTE", tempoMark(240, 90) + tempoMark(480, 0) + tempoMark(960, 200))},
         {{90, 0}, {0, 480}, {200, 960}},
         {kDefaultMeter},
         {7, 7, 7, 7, 7},
         std::string(kEmptyTrackName)},
        {"measures flagged for a new signature start meter entries",
         {chunk("CPME", measure(4, 4, true) + measure(4, 4, false) + measure(3, 4, true) +
                            measure(3, 4, false) + measure(6, 8, true))},
         {kDefaultTempo},
         {{4, 4, 0, 0, 960}, {3, 4, 2, 960, 720}, {6, 8, 4, 1680, kAllBits - 1680}},
         {7, 7, 7, 7, 7},
         std::string(kEmptyTrackName)},
        {"the first measure starts the map even unflagged",
         {chunk("CPME", measure(2, 2, false) + measure(2, 2, false))},
         {kDefaultTempo},
         {{2, 2, 0, 0, kAllBits}},
         {7, 7, 7, 7, 7},
         std::string(kEmptyTrackName)},
        {"notation-only and unknown chunks are skipped by their length",
         {chunk("CPGR", Bytes(28, 0x11)), chunk("CPKS", Bytes(5, 0x22)),
          chunk("CPPH", Bytes(22, 0x33)), chunk("CPCL", Bytes(7, 0x44)),
          chunk("XXXX", Bytes(3, 0x55)), chunk("CPTE", tempoMark(0, 144)),
          staffChunk(staffHeader("Horn", 0, 0, 0, 0), {})},
         {{144, 0}},
         {kDefaultMeter},
         {7, 7, 7, 7, 7},
         "Horn"},
        {"markers from the settings chunk; the page layout skipped",
         {settingsChunk({1, 2, 3, 4, 5}), chunk("CPTE", tempoMark(0, 60))},
         {{60, 0}},
         {kDefaultMeter},
         {1, 2, 3, 4, 5},
         std::string(kEmptyTrackName)},
        {"a map chunk's broken record is skipped",
         {chunk("CPTE", tempoMark(0, 80) + Bytes{1, 2, 3}),
          chunk("CPME", measure(3, 4, true) + Bytes{9}),
          staffChunk(staffHeader("Tuba", 0, 0, 0, 0), {})},
         {{80, 0}},
         {{3, 4, 0, 0, kAllBits}},
         {7, 7, 7, 7, 7},
         "Tuba"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // Each row starts from a new song. Markers of 7 show whether the read changed them; rows
        // without a settings chunk keep all five.
        ASSERT_TRUE(NewSong(song));
        song.markers = {7, 7, 7, 7, 7};
        // The header's count is the row's chunk count, so every chunk is read.
        Bytes file = scoreHeader(static_cast<std::uint16_t>(r.chunks.size()));
        for (const Bytes& c : r.chunks) {
            file = file + c;
        }
        ASSERT_EQ(read(file), 0);
        EXPECT_EQ(tempos(), r.tempos);
        // The song's current tempo is the first entry of its map.
        EXPECT_EQ(song.currentTempo.entry, r.tempos.front());
        EXPECT_EQ(meters(), r.meters);
        EXPECT_EQ(keys(), std::vector<KeyEntry>{kDefaultKey});
        EXPECT_EQ(song.markers, r.markers);
        // A staff chunk names track 0 even when it has no entries; without one, the empty name
        // stays.
        EXPECT_EQ(song.tracks[0].name(), r.firstTrack);
        // No entries means no pages.
        EXPECT_EQ(song.tracks[0].firstPage(), 0u);
    }
}

TEST_F(ScoreImport, StavesGoToTracksInOrderAndFillPages) {
    // 85 notes on the second staff: page 1 holds 84, page 2 starts at the 85th's
    // time. 65 staves: the 65th is read past.
    std::vector<Item> notes;
    // Deltas of 0, then 10, put the 85 notes at 0, 10, …, 840. The keys cycle through 40 to 79.
    for (int i = 0; i < 85; ++i) {
        notes.push_back({i == 0 ? 0u : 10u, 0x200, 10, 0x90, 40 + i % 40, 64, 0});
    }
    // The first staff carries channel 16, volume 64 and transpose -12 but no notes. The second has
    // a 50-character title and mute 1.
    Bytes file = scoreHeader(65) +
                 staffChunk(staffHeader("Flute", 0, 16, 64, static_cast<std::uint8_t>(-12)), {}) +
                 staffChunk(staffHeader(std::string(50, 'x'), 1, 0, 0, 0), notes);
    // Staves 3 to 65, each with one note and a 3-byte draw list. The header counts all 65, and the
    // read still has to return 0.
    for (int s = 3; s <= 65; ++s) {
        file = file + staffChunk(staffHeader("S" + std::to_string(s), 0, 0, 0, 0),
                                 {{5, 0x200, 10, 0x90, 60, 64, 0, 3}});
    }
    ASSERT_EQ(read(file), 0);
    EXPECT_EQ(song.tracks[0].forcedChannel(), 16);
    EXPECT_EQ(song.tracks[0].volumeOffset(), 64);
    EXPECT_EQ(song.tracks[0].transpose(), -12);
    // The 50 title bytes come back as 49 characters.
    EXPECT_EQ(song.tracks[1].name(), std::string(49, 'x'));
    EXPECT_EQ(song.tracks[1].mute(), 1);
    EXPECT_EQ(song.tracks[1].eventCount(), 85u);
    EXPECT_EQ(song.tracks[1].pageCount(), 2u);
    // checkInvariants walks track 1's page chain after the split into two pages.
    EXPECT_TRUE(checkInvariants(song, 1));
    const std::vector<EventRecord> ev = Events(song, 1);
    ASSERT_EQ(ev.size(), 85u);
    EXPECT_EQ(ev.back().time, 840u);
    // GetPage gives the page's bytes. ReleasePage below gives the page back once its base time and
    // count have been read.
    std::uint8_t* last = song.store().GetPage(song.tracks[1].lastPage());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(BaseTime(last), 840u);
    EXPECT_EQ(EntryCount(last), 1u);
    song.store().ReleasePage();
    // Track 63 holds the 64th staff; staff 65 has no track.
    EXPECT_EQ(song.tracks[63].name(), "S64");
    EXPECT_EQ(song.tracks[63].eventCount(), 1u);
}

// ---- Damage ---------------------------------------------------------------------------

TEST_F(ScoreImport, DamagedFilesGive34AndANewSong) {
    // Two entries. The first carries a 4-byte draw list so that a cut can fall inside it.
    const Bytes staff =
        staffChunk(staffHeader("Oboe", 0, 0, 0, 0),
                   {{0, 0x200, 10, 0x90, 60, 64, 0, 4}, {5, 0x200, 10, 0x90, 62, 64, 0}});
    const Bytes good = scoreHeader(3) + chunk("CPTE", tempoMark(0, 90)) +
                       chunk("CPME", measure(4, 4, true)) + staff;
    // The uncut file must read, so each failure below comes from the damage alone.
    ASSERT_EQ(read(good), 0);
    // The offset of the staff chunk's 8-byte head.
    const std::size_t staffAt = good.size() - staff.size();
    // Two entries; the first says 65535 bytes of draw list follow it, which the
    // file does not have, so reading the second fails.
    Bytes pastTheEnd = scoreHeader(1) +
                       staffChunk(staffHeader("x", 0, 0, 0, 0), {{0, 0x200, 10, 0x90, 60, 64, 0},
                                                                 {0, 0x200, 10, 0x90, 62, 64, 0}});
    // 14 header bytes + 8 chunk-head bytes + 62 staff-header bytes + 32 = the first entry's
    // draw-length word.
    platform::StoreLE16(pastTheEnd.data() + 14 + 8 + 62 + 32, 0xFFFF);
    // The cuts: 13 bytes is one short of the header. 14+8+5 is five bytes into the 11-byte tempo
    // mark. staffAt+8+30 falls inside the 62-byte staff header. staffAt+8+62+36+2 is two bytes
    // into the 4-byte draw list. A count of 4 with three chunks present runs out of bytes.
    struct Row {
        const char* what;
        Bytes file;
    } rows[] = {
        {"short header", Bytes(good.begin(), good.begin() + 13)},
        {"a chunk missing", scoreHeader(4) + Bytes(good.begin() + 14, good.end())},
        {"cut in a tempo mark", Bytes(good.begin(), good.begin() + 14 + 8 + 5)},
        {"cut in the staff header", Bytes(good.begin(), good.begin() + staffAt + 8 + 30)},
        {"cut in a draw list", Bytes(good.begin(), good.begin() + staffAt + 8 + 62 + 36 + 2)},
        {"cut in the last entry", Bytes(good.begin(), good.end() - 1)},
        {"a draw list running past the end", pastTheEnd},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // A good read comes first, so each failure has to throw away a loaded song rather than
        // leave a song that was already new.
        ASSERT_EQ(read(good), 0);
        EXPECT_EQ(read(r.file), msg::kFileError);
        expectNewSong();
    }
}

// ---- The command-line tool ------------------------------------------------------------

using sonavel_tool::test::runTool;
using sonavel_tool::test::ToolRun;

TEST_F(ScoreImport, DumpSongAndConvertReadScoreFiles) {
    // A tie head at 0 lasting 240, with a 6-byte draw list; its continuation at 240, which is
    // dropped; and a staccato note at 240+120 = 360 whose 60 halves to 30. These are the two
    // events in the dump.
    const Bytes file =
        scoreHeader(4) + chunk("CPTE", tempoMark(0, 120)) + chunk("CPME", measure(3, 4, true)) +
        settingsChunk({0, 0, 30, 0, 0}) +
        staffChunk(staffHeader("Lead", 0, 2, 0, 0), {{0, 0x1200, 240, 0x90, 60, 100, 1, 6},
                                                     {240, 0x2200, 0, 0x90, 60, 100, 1},
                                                     {120, 0x200200, 60, 0x90, 64, 90, 1}});
    spit(dir_ / "in.cmp", file);
    // Runs the tool's dump-song command on the file and gives back its status, standard output and
    // standard error.
    const ToolRun r = runTool({"dump-song", (dir_ / "in.cmp").string()}, dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    // The dump reports kind 3 for this score input. The 144 in each event is status 0x90.
    EXPECT_EQ(r.out, "{\n"
                     "  \"kind\": 3,\n"
                     "  \"markers\": [0, 0, 30, 0, 0],\n"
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
                     "    {\"track\": 1, \"name\": \"Lead\", \"mute\": 0, "
                     "\"forcedChannel\": 2, \"volumeOffset\": 0, \"transpose\": 0, \"loop\": 0, "
                     "\"events\": [\n"
                     "      [0, 240, 144, 1, 60, 100],\n"
                     "      [360, 30, 144, 1, 64, 90]\n"
                     "    ]}\n"
                     "  ]\n"
                     "}\n");

    // To a song file: the same song, but for its kind. To a score file: the
    // notation program's copy, byte for byte.
    const ToolRun c =
        runTool({"convert", (dir_ / "in.cmp").string(), (dir_ / "out.rcd").string()}, dir_);
    ASSERT_EQ(c.status, 0) << c.err;
    const ToolRun d = runTool({"dump-song", (dir_ / "out.rcd").string()}, dir_);
    ASSERT_EQ(d.status, 0) << d.err;
    std::string expected = r.out;
    // Nine characters, the length of "kind": 3, are replaced, and nothing else may differ.
    expected.replace(expected.find("\"kind\": 3"), 9, "\"kind\": 4");
    EXPECT_EQ(d.out, expected);
    const ToolRun s =
        runTool({"convert", (dir_ / "in.cmp").string(), (dir_ / "out.cmp").string()}, dir_);
    ASSERT_EQ(s.status, 0) << s.err;
    // Only the first four bytes are checked: the copy must start with the score tag.
    const Bytes copy = slurp(dir_ / "out.cmp");
    ASSERT_GE(copy.size(), 4u);
    EXPECT_EQ(Bytes(copy.begin(), copy.begin() + 4), text("CMPS"));

    Bytes cut = file;
    // Dropping one byte cuts into the last entry, so the tool must exit with status 1 and message
    // 34.
    cut.resize(cut.size() - 1);
    spit(dir_ / "cut.cmp", cut);
    const ToolRun bad = runTool({"dump-song", (dir_ / "cut.cmp").string()}, dir_);
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("message 34: File Error #"), std::string::npos) << bad.err;
}

} // namespace
} // namespace sequencer
