// Both programs together: a score written by the notation program's own writer,
// read into a song by the sequencer's File Open (the sequencer's byte-level
// score import tests are in sequencer/tests/score_import_test.cpp).

#include "notation/score/model/mark_lists.h"
#include "notation/score/model/measure_list.h"
#include "notation/score/model/score.h"
#include "notation/score/files/score_file.h"
#include "notation/score/model/symbol_entry.h"
#include "notation/score/model/symbol_store.h"
#include "platform/files.h"
#include "platform/tests/private_tmpdir_env.h"
#include "sequencer/model/key_map.h"
#include "sequencer/model/meter_map.h"
#include "sequencer/files/song_file.h"
#include "sequencer/model/tempo_map.h"
#include "sequencer/model/tests/song_test_support.h"
#include "support/file_type.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sequencer {
namespace {

namespace fs = std::filesystem;
using platform::WORD;
using test::checkInvariants;
using test::Events;

// Song and score stores of this process live in a folder of their own.
const auto* const kTmpDir =
    ::testing::AddGlobalTestEnvironment(new platform::test::PrivateTmpDir("score_into_song_test"));

class ScoreIntoSong : public test::SongTest {
protected:
    void SetUp() override {
        test::SongTest::SetUp();
        dir_ = fs::temp_directory_path() / "files";
        fs::create_directories(dir_);
    }
    void TearDown() override {
        fs::remove_all(dir_);
        test::SongTest::TearDown();
    }

    // Opens the file, asks file-type detection for its kind and reads it the way
    // the sequencer's File Open does.
    WORD openAsFileOpenDoes(const fs::path& p, int& kind) {
        platform::OFSTRUCT of;
        const platform::HFILE file = platform::OpenFile(p.c_str(), of, platform::OF_READ);
        EXPECT_NE(file, platform::HFILE_ERROR);
        kind = support::GETFILETYPE(file);
        const WORD err = ReadSongByKind(file, kind, song);
        platform::_lclose(file);
        return err;
    }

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

    fs::path dir_;
};

notation::SymbolEntry note(std::uint32_t flags, int duration, int key, int velocity, int channel) {
    notation::SymbolEntry e;
    e.kind = 3;
    e.flags = flags;
    e.duration = static_cast<std::uint16_t>(duration);
    e.status = notation::kNoteStatus;
    e.data1 = static_cast<std::uint8_t>(key);
    e.data2 = static_cast<std::uint8_t>(velocity);
    e.midiChannel = static_cast<std::uint8_t>(channel);
    return e;
}

// Staff 1 "Piano" (muted, channel 3, volume -5, transposed up 7) with notes;
// staff 2 untitled with only its clef; measures 4/4, 4/4, 3/4; tempo 100, then
// 132 at 480; markers 1-5.
void buildScore(notation::Score& score) {
    using namespace notation;
    ASSERT_TRUE(NewScore(score)) << score.lastError();
    ASSERT_TRUE(InsertMeasure(score, 480, 4, 4));
    ASSERT_TRUE(InsertMeasure(score, 960, 3, 4));
    ASSERT_TRUE(SetTempoMark(score, 480, 4, 132, 0, 0));
    StaffRecord& piano = score.staves[0];
    piano.setMute(1);
    piano.setChannel(3);
    piano.setVolume(-5);
    piano.setTranspose(7);
    piano.setTitle("Piano");
    ASSERT_TRUE(AddStaff(score, true));
    score.staves[1].setTitle("");
    score.markers = {120, 240, 0, 960, 1320};

    const std::vector<std::uint8_t> drawn{1, 0, 2, 0, 3, 0, 135, 0};
    struct Placed {
        std::uint32_t t;
        SymbolEntry e;
    } placed[] = {
        // A chord at 0: two quarter notes on channels 0 and 9.
        {0, note(kSounding, 120, 60, 100, 0)},
        {0, note(kSounding | kStemUp, 120, 64, 90, 9)},
        // A half note tied over the bar: its head carries the chain's 480 ticks.
        {240, note(kSounding | kTiedToNext, 480, 67, 80, 1)},
        {480, note(kSounding | kTiedFromPrevious, 0, 67, 80, 1)},
        // Staccato plays half its duration; octave marks move the key.
        {720, note(kSounding | kStaccato, 120, 72, 70, 2)},
        {840, note(kSounding | kOctaveUp, 120, 120, 60, 2)},
        {960, note(kSounding | kOctaveDown, 240, 5, 50, 2)},
    };
    for (const Placed& p : placed) {
        ASSERT_TRUE(InsertSymbol(score, 0, p.e, drawn, p.t)) << score.lastError();
    }
    // A rest is not sounding.
    SymbolEntry rest = note(0, 120, 0, 0, 0);
    rest.kind = 9;
    rest.status = kRestStatus;
    ASSERT_TRUE(InsertSymbol(score, 0, rest, drawn, 1200)) << score.lastError();
    score.ReleasePages();
}

TEST_F(ScoreIntoSong, FileOpenReadsAScoreWrittenByTheNotationProgram) {
    const fs::path file = dir_ / "song.cmp";
    {
        notation::Score score;
        buildScore(score);
        ASSERT_EQ(notation::WriteScoreFile(score, file.c_str()), 0);
    }
    song.markers = {9, 9, 9, 9, 9};
    int kind = -1;
    ASSERT_EQ(openAsFileOpenDoes(file, kind), 0);
    EXPECT_EQ(kind, support::kKindScore);

    EXPECT_EQ(song.markers, (std::array<std::uint32_t, 5>{120, 240, 0, 960, 1320}));
    EXPECT_EQ(tempos(), (std::vector<TempoEntry>{{100, 0}, {132, 480}}));
    EXPECT_EQ(song.currentTempo.entry, (TempoEntry{100, 0}));
    // 4/4, 4/4, 3/4: two entries, the second from measure 3 at 960.
    EXPECT_EQ(meters(),
              (std::vector<MeterEntry>{{4, 4, 0, 0, 960}, {3, 4, 2, 960, kAllBits - 960}}));
    EXPECT_EQ(song.currentMeter.entry.startTime, kAllBits); // out of date
    EXPECT_EQ(keys(), std::vector<KeyEntry>{kDefaultKey});

    const TrackRecord& piano = song.tracks[0];
    EXPECT_EQ(piano.name(), "Piano");
    EXPECT_EQ(piano.mute(), 1);
    EXPECT_EQ(piano.forcedChannel(), 3);
    EXPECT_EQ(piano.volumeOffset(), -5);
    EXPECT_EQ(piano.transpose(), 7);
    EXPECT_EQ(piano.loop(), 0);
    EXPECT_EQ(Events(song, 0), (std::vector<EventRecord>{
                                   {0, 120, kNoteKind, 0, 60, 100},
                                   {0, 120, kNoteKind, 9, 64, 90},
                                   {240, 480, kNoteKind, 1, 67, 80},
                                   {720, 60, kNoteKind, 2, 72, 70},
                                   {840, 120, kNoteKind, 2, 127, 60},
                                   {960, 240, kNoteKind, 2, 0, 50},
                               }));
    EXPECT_EQ(piano.eventCount(), 6u);
    EXPECT_TRUE(checkInvariants(song, 0));

    // A staff without notes: its name and settings, no pages.
    const TrackRecord& empty = song.tracks[1];
    EXPECT_EQ(empty.name(), kEmptyTrackName);
    EXPECT_EQ(empty.firstPage(), 0u);
    EXPECT_EQ(empty.pageCount(), 0u);
    EXPECT_EQ(empty.eventCount(), 0u);
    EXPECT_EQ(song.tracks[2].firstPage(), 0u);
    EXPECT_EQ(song.unchanged, 1);
}

} // namespace
} // namespace sequencer
