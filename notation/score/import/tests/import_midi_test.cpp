// Standard MIDI files into scores: where notes land and how long they are
// written, rests before notes, the staff of each track chunk, note pairing,
// tempo marks, time and key signatures, and the choices where the file leaves
// room (held keys, a late first time signature, many waiting notes).

#include "notation/score/import/tests/import_test_builders.h"
#include "platform/files.h"

#include <cstdio>
#include <string>

namespace notation::test {
namespace {

using MidiImport = ImportTest;

// One track: a note of `length` ticks at `at`; where its head lands and how
// it is written.
TEST_F(MidiImport, ANoteLandsOnTheGridWithItsWrittenLength) {
    const struct {
        std::uint32_t at, length;
        std::uint32_t time;
        std::int16_t kind;
        bool dotted;
        std::uint16_t duration;
    } rows[] = {
        {15, 120, 0, 3, false, 120}, {16, 120, 30, 3, false, 120}, {0, 20, 0, 5, false, 30},
        {0, 100, 0, 4, true, 90},    {0, 110, 0, 3, false, 120},   {0, 200, 0, 3, true, 180},
        {0, 210, 0, 3, true, 180},   {0, 211, 0, 2, false, 240},   {0, 600, 0, 1, false, 480},
        {0, 0, 0, 5, false, 30}, // the note-off in the same tick
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(testing::Message() << r.at << " + " << r.length);
        ASSERT_EQ(Midi(MidiFile({MidiTrack().note(r.at, 60, r.length).end()})), 0);
        const auto heads = Heads(score, 0);
        ASSERT_EQ(heads.size(), 1u);
        EXPECT_EQ(heads[0].time, r.time);
        EXPECT_EQ(heads[0].entry.kind, r.kind);
        EXPECT_EQ((heads[0].entry.flags & kDotted) != 0, r.dotted);
        EXPECT_EQ(heads[0].entry.duration, r.duration);
        EXPECT_EQ(heads[0].entry.data1, 60);
        EXPECT_EQ(heads[0].entry.data2, 100);
        ExpectConsistent(score, notes);
    }
}

TEST_F(MidiImport, AGapBeforeANoteGetsRestsAndAnOverlappingNoteNone) {
    // A quarter at 0, then a note at 240: a quarter rest at 120.
    ASSERT_EQ(Midi(MidiFile({MidiTrack().note(0, 60, 120).note(120, 62, 120).end()})), 0);
    auto rests = Rests(score, 0);
    ASSERT_EQ(rests.size(), 1u);
    EXPECT_EQ(rests[0].time, 120u);
    EXPECT_EQ(rests[0].entry.kind, 21);
    EXPECT_EQ(rests[0].entry.status, kRestStatus);
    ExpectConsistent(score, notes);

    // A half at 0 ends before the note at 60 that overlaps it ends: no rest.
    ASSERT_EQ(Midi(MidiFile({MidiTrack().on(0, 60).on(60, 64).off(180, 60).off(60, 64).end()})), 0);
    EXPECT_TRUE(Rests(score, 0).empty());
    const auto heads = Heads(score, 0);
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0].time, 0u);
    EXPECT_EQ(heads[1].time, 60u);
    ExpectConsistent(score, notes);
}

TEST_F(MidiImport, AFormatOneTempoTrackSharesTheFirstStaffWithTheSecondChunk) {
    const Bytes file = MidiFile({
        MidiTrack().name("Tempo").timeSig(0, 4, 2).tempo(0, 500000).end(),
        MidiTrack().name("Piano").note(0, 60, 120).end(),
        MidiTrack().name("Bass").note(0, 40, 240, 80, 1).end(),
    });
    ASSERT_EQ(Midi(file), 0);
    ASSERT_EQ(score.staffCount, 2u);
    EXPECT_EQ(score.staves[0].title(), "Piano");
    EXPECT_EQ(score.staves[1].title(), "Bass");
    EXPECT_EQ(Heads(score, 0).at(0).entry.data1, 60);
    const auto bass = Heads(score, 1);
    ASSERT_EQ(bass.size(), 1u);
    EXPECT_EQ(bass[0].entry.data1, 40);
    EXPECT_EQ(bass[0].entry.midiChannel, 1);
    ExpectConsistent(score, notes);

    // A first chunk with a note keeps its staff: the second chunk gets its own.
    ASSERT_EQ(
        Midi(MidiFile({MidiTrack().note(0, 60, 120).end(), MidiTrack().note(0, 64, 120).end()})),
        0);
    EXPECT_EQ(score.staffCount, 2u);
}

TEST_F(MidiImport, NotesArePairedWithTheirNoteOffs) {
    // No note-off: not imported. Two note-ons of one key and channel before
    // one note-off: the note-off ends the earlier.
    const Bytes file = MidiFile({MidiTrack()
                                     .on(0, 60)
                                     .on(120, 60, 50)
                                     .off(120, 60)
                                     .on(0, 67) // never ends
                                     .note(0, 64, 120)
                                     .end()});
    ASSERT_EQ(Midi(file), 0);
    const auto heads = Heads(score, 0);
    ASSERT_EQ(heads.size(), 2u);
    EXPECT_EQ(heads[0].time, 0u);
    EXPECT_EQ(heads[0].entry.data1, 60);
    EXPECT_EQ(heads[0].entry.data2, 100);
    EXPECT_EQ(heads[0].entry.duration, 240);
    EXPECT_EQ(heads[1].time, 240u);
    EXPECT_EQ(heads[1].entry.data1, 64);
    ASSERT_EQ(notes.size(), 2u);
    ExpectConsistent(score, notes);
}

TEST_F(MidiImport, MoreThanFourHundredNotesCanWaitForTheirNoteOffs) {
    // 450 notes of distinct keys and channels sound together: every note-on
    // comes before every note-off.
    MidiTrack t;
    for (int i = 0; i < 450; ++i) {
        t.on(0, static_cast<std::uint8_t>(30 + i % 90), 100, static_cast<std::uint8_t>(i / 90));
    }
    for (int i = 0; i < 450; ++i) {
        t.off(i == 0 ? 480 : 0, static_cast<std::uint8_t>(30 + i % 90),
              static_cast<std::uint8_t>(i / 90));
    }
    ASSERT_EQ(Midi(MidiFile({t.end()})), 0);
    EXPECT_EQ(notes.size(), 450u);
}

TEST_F(MidiImport, TempoEventsBecomeTempoMarks) {
    const struct {
        std::vector<std::uint32_t> micros; // one every 480 ticks
        std::vector<std::pair<std::uint32_t, std::uint8_t>> marks;
    } rows[] = {
        {{500000}, {{0, 120}}},
        {{2000000}, {{0, 40}}},
        {{100000}, {{0, 240}}},
        {{}, {{0, 100}}},
        {{500000, 1000000}, {{0, 120}, {480, 60}}},
        {{0, 500000}, {{0, 100}, {480, 120}}}, // a tempo of 0 is passed over
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.micros.size());
        MidiTrack t;
        for (std::size_t i = 0; i < r.micros.size(); ++i) {
            t.tempo(i == 0 ? 0 : 480, r.micros[i]);
        }
        t.note(0, 60, 960);
        ASSERT_EQ(Midi(MidiFile({t.end()})), 0);
        const auto marks = Tempos(score);
        ASSERT_EQ(marks.size(), r.marks.size());
        for (std::size_t i = 0; i < marks.size(); ++i) {
            EXPECT_EQ(marks[i].time, r.marks[i].first);
            EXPECT_EQ(marks[i].count, r.marks[i].second);
            EXPECT_EQ(marks[i].quarterTempo, r.marks[i].second);
            EXPECT_EQ(marks[i].beatUnit, 4);
            EXPECT_EQ(marks[i].dx, -12);
            EXPECT_EQ(marks[i].dy, -7);
        }
    }
}

// A tempo event becomes the nearest whole beat a minute, read from a real file
// as File Open reads it.
TEST_F(MidiImport, TempoMarksRoundToTheNearestBeatPerMinute) {
    const struct {
        std::uint32_t micros;
        std::uint8_t bpm;
    } rows[] = {
        {526316, 114}, // 113.99997
        {530000, 113}, // 113.2
        {521740, 115}, // 114.9998
        {1000001, 60}, // 59.99994
        {480000, 125}, // exact
        {960000, 63},  // 62.5 exactly goes up
        {250000, 240}, // exact, the top
        {239000, 240}, // 251.0 is limited to 240
        {1463415, 41}, // 40.99999
    };
    const std::string path = tempDir.dir() + "/tempo.mid";
    for (const auto& r : rows) {
        SCOPED_TRACE(r.micros);
        const Bytes file = MidiFile({MidiTrack().tempo(0, r.micros).note(0, 60, 480).end()});
        {
            std::FILE* f = std::fopen(path.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            ASSERT_EQ(std::fwrite(file.data(), 1, file.size(), f), file.size());
            std::fclose(f);
        }
        const platform::HFILE h = platform::_lopen(path.c_str(), platform::OF_READ);
        ASSERT_NE(h, platform::HFILE_ERROR);
        ASSERT_EQ(LoadImportedFile(h, 1, score), 0);
        platform::_lclose(h);
        const auto marks = Tempos(score);
        ASSERT_EQ(marks.size(), 1u);
        EXPECT_EQ(marks[0].count, r.bpm);
        EXPECT_EQ(marks[0].quarterTempo, r.bpm);
    }
}

TEST_F(MidiImport, TimeSignaturesOfTheFirstChunkMakeTheMeasures) {
    // 3/4 at 0 before any note of the first chunk: the first measure is 3/4.
    ASSERT_EQ(Midi(MidiFile({MidiTrack().timeSig(0, 3, 2).note(0, 60, 720).end()})), 0);
    auto bars = Bars(score);
    ASSERT_GE(bars.size(), 2u);
    EXPECT_EQ(bars[0].record.beats, 3);
    EXPECT_EQ(bars[0].record.beatUnit, 4);
    EXPECT_EQ(bars[0].record.length, 360);
    EXPECT_EQ(bars[1].start, 360u);
    ExpectConsistent(score, notes);

    // In a later chunk it is ignored.
    ASSERT_EQ(Midi(MidiFile({MidiTrack().note(0, 60, 120).end(),
                             MidiTrack().timeSig(0, 3, 2).note(0, 64, 120).end()})),
              0);
    bars = Bars(score);
    ASSERT_FALSE(bars.empty());
    EXPECT_EQ(bars[0].record.beats, 4);

    // A change at 960 of a 4/4 file: two 4/4 measures, then 3/4 showing it.
    ASSERT_EQ(Midi(MidiFile({MidiTrack().timeSig(0, 4, 2).timeSig(960, 3, 2).end(),
                             MidiTrack().note(1200, 60, 120).end()})),
              0);
    bars = Bars(score);
    ASSERT_GE(bars.size(), 3u);
    EXPECT_EQ(bars[1].record.beats, 4);
    EXPECT_EQ(bars[2].start, 960u);
    EXPECT_EQ(bars[2].record.beats, 3);
    EXPECT_NE(bars[2].record.measureFlags & kShowsTimeSignature, 0u);
    ExpectConsistent(score, notes);

    // With no measure yet, a 3/4 at 960 keeps its place: 4/4 measures lead to it.
    ASSERT_EQ(Midi(MidiFile({MidiTrack().timeSig(960, 3, 2).note(0, 60, 120).end()})), 0);
    bars = Bars(score);
    ASSERT_GE(bars.size(), 3u);
    EXPECT_EQ(bars[0].record.beats, 4);
    EXPECT_EQ(bars[1].record.beats, 4);
    EXPECT_EQ(bars[2].start, 960u);
    EXPECT_EQ(bars[2].record.beats, 3);
    ExpectConsistent(score, notes);

    // A denominator power of 0 is a quarter; a numerator of 0 is 4; a power
    // above 5 a 32nd.
    ASSERT_EQ(Midi(MidiFile({MidiTrack().timeSig(0, 0, 0).note(0, 60, 120).end()})), 0);
    EXPECT_EQ(Bars(score).at(0).record.beats, 4);
    EXPECT_EQ(Bars(score).at(0).record.beatUnit, 4);
    ASSERT_EQ(Midi(MidiFile({MidiTrack().timeSig(0, 6, 9).note(0, 60, 30).end()})), 0);
    EXPECT_EQ(Bars(score).at(0).record.beatUnit, 32);
    EXPECT_EQ(Bars(score).at(0).record.length, 90);
}

TEST_F(MidiImport, KeySignaturesLandOnTheBarLine) {
    // Two flats at 240 inside the first 4/4 measure: key code 5 from 0.
    ASSERT_EQ(
        Midi(MidiFile(
            {MidiTrack().timeSig(0, 4, 2).note(0, 70, 240).keySig(0, -2).note(0, 70, 240).end()})),
        0);
    auto keys = Keys(score, 0);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].time, 0u);
    EXPECT_EQ(keys[0].key, 5);
    ExpectConsistent(score, notes);

    // Before any measure the key is held until the time signature makes one,
    // and a staff added later takes the key of the staff above.
    ASSERT_EQ(
        Midi(MidiFile({MidiTrack().keySig(0, 3).timeSig(0, 4, 2).end(),
                       MidiTrack().note(0, 60, 120).end(), MidiTrack().note(0, 48, 120).end()})),
        0);
    EXPECT_EQ(Keys(score, 0).at(0).key, 10);
    EXPECT_EQ(Keys(score, 1).at(0).key, 10);

    // A held key with no time signature at all goes on when a note makes the
    // first measure; a key outside -7..7 is passed over.
    ASSERT_EQ(Midi(MidiFile({MidiTrack().keySig(0, -2).keySig(0, 9).note(0, 60, 120).end()})), 0);
    keys = Keys(score, 0);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys[0].key, 5);
}

TEST_F(MidiImport, ProgramChangesPedalsAndStaffSettings) {
    const Bytes file = MidiFile({MidiTrack()
                                     .meta(0, 0x20, {5})
                                     .program(0, 33, 2)
                                     .control(0, 7, 100) // volume: not placed
                                     .control(0, 64, 100)
                                     .note(0, 60, 120, 100, 2)
                                     .control(0, 64, 10)
                                     .end()});
    ASSERT_EQ(Midi(file), 0);
    EXPECT_EQ(score.staves[0].channel(), 6);
    int patches = 0, downs = 0, ups = 0;
    for (const Sym& s : Symbols(score, 0)) {
        if (s.entry.kind == kPatchKind) {
            ++patches;
            EXPECT_EQ(s.entry.data1, 33);
            EXPECT_EQ(s.entry.midiChannel, 2);
            EXPECT_EQ(s.time, 0u);
        } else if (s.entry.kind == kPedalDownKind) {
            ++downs;
            EXPECT_EQ(s.entry.data2, 127);
            EXPECT_EQ(s.entry.y, kPedalMarkY);
        } else if (s.entry.kind == kPedalUpKind) {
            ++ups;
            EXPECT_EQ(s.entry.data2, 0);
            EXPECT_EQ(s.time, 120u);
        }
    }
    EXPECT_EQ(patches, 1);
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(ups, 1);
    ExpectConsistent(score, notes);
}

TEST_F(MidiImport, DeltaTimesAreConvertedByTheDivision) {
    // Division 480: a quarter of 480 file ticks starts at 480 (a quarter).
    ASSERT_EQ(Midi(MidiFile({MidiTrack().note(480, 60, 480).end()}, 480)), 0);
    auto heads = Heads(score, 0);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].time, 120u);
    EXPECT_EQ(heads[0].entry.duration, 120);
    // An SMPTE division (25 frames of 40 ticks): one second is two quarters.
    ASSERT_EQ(Midi(MidiFile({MidiTrack().note(500, 60, 500).end()}, 0xE728)), 0);
    heads = Heads(score, 0);
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].time, 120u);
    EXPECT_EQ(heads[0].entry.duration, 120);
}

TEST_F(MidiImport, AFileWithoutEventsStillGivesAScore) {
    ASSERT_EQ(Midi(MidiFile({})), 0);
    EXPECT_EQ(score.staffCount, 1u);
    EXPECT_EQ(score.measureCount, 1u);
    ASSERT_EQ(Tempos(score).size(), 1u);
    EXPECT_EQ(Tempos(score)[0].count, 100);
    EXPECT_EQ(score.unchanged, 0);
}

} // namespace
} // namespace notation::test
