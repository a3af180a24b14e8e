// Song files into scores: measures from the meter map, tempo marks, one staff
// per track with events and its settings and title, rests before a track's
// first note, and the choices where the file leaves room.

#include "notation/score/import/tests/import_test_builders.h"

namespace notation::test {
namespace {

using SongImport = ImportTest;
using formats::song::MeterEntry;
using formats::song::TempoEntry;

TEST_F(SongImport, TheMeterMapMakesTheMeasures) {
    // 4/4 at 0 and 3/4 at 960: two 4/4 measures, then 3/4 showing it.
    const Bytes file = SongFile()
                           .maps({{4, 4, 0, 0, 960}, {3, 4, 2, 960, 0xFFFFFFFF - 960}})
                           .track({"Melody", 0, 0, 0, 0, {Note(0, 120, 60), Note(1200, 360, 62)}})
                           .bytes();
    ASSERT_EQ(Song(file), 0);
    const auto bars = Bars(score);
    // The note at 1200 lasting 360 ends at 1560, which is past the start of the fourth measure, so
    // at least four measures must exist.
    ASSERT_GE(bars.size(), 4u);
    EXPECT_EQ(bars[0].record.beats, 4);
    EXPECT_EQ(bars[1].record.beats, 4);
    // A 4/4 measure is 480 ticks here, so the second measure starts at 480 and the 3/4 entry at
    // 960 begins the third.
    EXPECT_EQ(bars[1].start, 480u);
    EXPECT_EQ(bars[2].start, 960u);
    EXPECT_EQ(bars[2].record.beats, 3);
    EXPECT_NE(bars[2].record.measureFlags & kShowsTimeSignature, 0u);
    // A 3/4 measure is 360 ticks, and 960 + 360 = 1320. Only the measure where the meter changes
    // shows the signature.
    EXPECT_EQ(bars[3].start, 1320u);
    EXPECT_EQ(bars[3].record.beats, 3);
    EXPECT_EQ(bars[3].record.measureFlags & kShowsTimeSignature, 0u);
    ExpectConsistent(score, notes);
}

TEST_F(SongImport, TracksBecomeStavesWithTheirSettingsAndTitles) {
    SongFile song;
    // Tempo entries are {count, time}, and the middle entry has a count of 0.
    song.maps({{4, 4, 0, 0, 0xFFFFFFFF}}, {{90, 0}, {0, 240}, {130, 960}});
    song.track(
        {"____________________", 1, 5, 10, static_cast<std::uint8_t>(-12), {Note(0, 240, 64)}});
    song.track({"Empty", 0, 0, 0, 0, {}}); // no events: no staff
    song.track({"Late", 0, 0, 0, 0, {Note(1920, 120, 67)}});
    song.track({"Odd", 0, 40, 100, static_cast<std::uint8_t>(-100), {Note(0, 120, 48)}});
    ASSERT_EQ(Song(song.bytes()), 0);
    // Empty is skipped, so Late becomes the staff at index 1 and Odd the staff at index 2.
    ASSERT_EQ(score.staffCount, 3u);
    const StaffRecord& first = score.staves[0];
    EXPECT_EQ(first.title(), "Staff 1");
    EXPECT_EQ(first.mute(), 1);
    EXPECT_EQ(first.channel(), 5);
    EXPECT_EQ(first.volume(), 10);
    EXPECT_EQ(first.transpose(), -12);
    EXPECT_EQ(score.staves[1].title(), "Late");
    // Track 3 starts at measure 5: whole rests from 0 up to its first note.
    const auto rests = Rests(score, 1);
    // Late's first note is at 1920, four 480-tick measures in, so four rests of kind 19 fill 0,
    // 480, 960 and 1440.
    ASSERT_EQ(rests.size(), 4u);
    for (std::size_t i = 0; i < rests.size(); ++i) {
        EXPECT_EQ(rests[i].time, 480 * i);
        EXPECT_EQ(rests[i].entry.kind, 19);
    }
    EXPECT_EQ(Heads(score, 1).at(0).time, 1920u);
    // Settings out of range are limited.
    EXPECT_EQ(score.staves[2].channel(), 0);
    EXPECT_EQ(score.staves[2].volume(), 64);
    EXPECT_EQ(score.staves[2].transpose(), -64);
    // Tempo marks; a tempo of 0 is passed over.
    const auto marks = Tempos(score);
    // Of the three entries, only the counts 90 and 130 become marks, and the second keeps its time
    // of 960.
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].count, 90);
    EXPECT_EQ(marks[1].time, 960u);
    EXPECT_EQ(marks[1].count, 130);
    // Keys are not taken over: every staff is in C.
    EXPECT_EQ(Keys(score, 2).at(0).key, kCMajorKey);
    ExpectConsistent(score, notes);
}

TEST_F(SongImport, EventsWithoutNotationArePassedOver) {
    const Bytes file = SongFile()
                           .maps()
                           .track({"x",
                                   0,
                                   0,
                                   0,
                                   0,
                                   {{0, 0, 0xC0, 0, 12, 0},   // program change: placed
                                    {0, 0, 0xB0, 0, 7, 90},   // volume: passed over
                                    {0, 0, 0xE0, 0, 0, 64},   // pitch wheel: passed over
                                    {0, 0, 0xB0, 0, 64, 127}, // pedal down
                                    Note(0, 120, 60),
                                    Note(120, 120, 200), // a key above 127: passed over
                                    {240, 0, 0xB0, 0, 64, 0}}})
                           .bytes();
    ASSERT_EQ(Song(file), 0);
    std::vector<int> kinds;
    for (const Sym& s : Symbols(score, 0)) {
        kinds.push_back(s.entry.kind);
    }
    // Counts are checked, not order: one patch mark, one pedal-down mark, one pedal-up mark, and a
    // single head because the key-200 note leaves none.
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), kPatchKind), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), kPedalDownKind), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), kPedalUpKind), 1);
    EXPECT_EQ(Heads(score, 0).size(), 1u);
    ExpectConsistent(score, notes);
}

// Each row builds a file whose meter map is missing, empty, partly unusable or placed after the
// tracks. Each must still give the expected first measures, a tempo mark at 0 and one staff.
TEST_F(SongImport, MeterMapsTheScoreCannotHoldFallBackSafely) {
    const struct {
        const char* what;
        SongFile song;
        std::vector<std::uint8_t> beats; // of the first measures
    } rows[] = {
        {"no meter chunk",
         SongFile().markers().tempo({{100, 0}}).track({"t", 0, 0, 0, 0, {Note(0, 960, 60)}}),
         {4, 4}},
        {"an empty meter chunk",
         SongFile().meter({}).markers().track({"t", 0, 0, 0, 0, {Note(0, 960, 60)}}),
         {4, 4}},
        {"zero beats, a beat size of 3, an over-long measure, then 2/4",
         SongFile()
             .meter({{0, 4, 0, 0, 0}, {4, 3, 0, 0, 0}, {200, 1, 0, 0, 0}, {2, 4, 0, 0, 0}})
             .track({"t", 0, 0, 0, 0, {Note(0, 480, 60)}}),
         {2, 2}},
        {"the meter map after the tracks and an unknown chunk",
         SongFile()
             .track({"t", 0, 0, 0, 0, {Note(0, 480, 60)}})
             .chunk("XXXX", Bytes(7, 0xEE))
             .meter({{3, 4, 0, 0, 0}}),
         {3, 3}},
    };
    // The third row expects its first two measures in 2/4, so none of the three entries before the
    // 2/4 entry shapes them.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ASSERT_EQ(Song(r.song.bytes()), 0);
        const auto bars = Bars(score);
        ASSERT_GE(bars.size(), r.beats.size());
        for (std::size_t i = 0; i < r.beats.size(); ++i) {
            EXPECT_EQ(bars[i].record.beats, r.beats[i]) << i;
        }
        EXPECT_EQ(score.staffCount, 1u);
        // Rows two to four have no tempo chunk, yet a tempo mark at time 0 is still expected.
        EXPECT_EQ(Tempos(score).at(0).time, 0u);
        ExpectConsistent(score, notes);
    }
}

TEST_F(SongImport, TracksBeyondTheSixtyThirdStaffAreReadPast) {
    SongFile song;
    song.maps();
    for (int i = 0; i < 66; ++i) {
        song.track({"t" + std::to_string(i),
                    0,
                    0,
                    0,
                    0,
                    {Note(0, 120, static_cast<std::uint8_t>(40 + i))}});
    }
    ASSERT_EQ(Song(song.bytes()), 0);
    // 66 tracks are written but only 63 staves are filled. The last three tracks are read over and
    // their notes are not reported, so notes holds 63 entries.
    EXPECT_EQ(score.staffCount, 63u);
    EXPECT_EQ(score.staves[62].title(), "t62");
    EXPECT_EQ(notes.size(), 63u);
}

} // namespace
} // namespace notation::test
