// File commands through the file-dialog port, Goto and the markers, and the
// tempo field.

#include "sequencer/files/song_file.h"
#include "sequencer/model/tempo_map.h"
#include "sequencer/model/track_ops.h"
#include "sequencer/program/tests/program_rig_test.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace sequencer::test {
namespace {

namespace fs = std::filesystem;

// A song file with a named track of three events, written through a song of
// its own over its own store.
void WriteSampleSong(const std::string& path) {
    // The sample song gets a store of its own, created here and deleted at the end, so writing the
    // file leaves the program's song and store untouched.
    store::PageStore store(store::kSongStoreParams);
    // An ASSERT failing inside this void helper only returns from the helper; the calling test
    // goes on and fails at its own checks.
    ASSERT_TRUE(store.Create());
    Song s(store);
    ASSERT_TRUE(NewSong(s));
    // Track index 1 shows as row " 2." after Open, and these settings come back in that row: the
    // name, mute Yes, channel 3, volume -5 and transpose 12.
    s.tracks[1].setName("Bass line");
    s.tracks[1].setMute(1);
    s.tracks[1].setForcedChannel(3);
    s.tracks[1].setVolumeOffset(-5);
    s.tracks[1].setTranspose(12);
    // Three notes at ticks 0, 120 and 960 give the row its event count of 3.
    for (std::uint32_t t : {0u, 120u, 960u}) {
        ASSERT_TRUE(InsertEvent(s, 1, EventRecord{t, 60, kNoteKind, 2, 40, 100}));
    }
    // Marker button n shows markers[n-1], so button 3 reads 960, which is measure 960 / 480 + 1 =
    // 3.
    s.markers = {0, 480, 960, 1440, 1920};
    ASSERT_EQ(WriteSongFile(s, path.c_str()), 0);
    store.ReleasePage();
    store.DeleteStore();
}

TEST_F(ProgramTest, OpenReadsTheChosenSongAndShowsItsRows) {
    const std::string path = Path("sample.rcd");
    WriteSampleSong(path);
    // Queues the kind and path that the next file dialog hands back.
    files.then(support::kKindSong, path);
    program->Command(cmd::kOpen);
    // openMasks gets one entry for each open dialog, holding the mask it was called with.
    EXPECT_EQ(files.openMasks, std::vector<int>{0x1F});
    EXPECT_TRUE(boxes.shown.empty());
    // The title carries the opened path, and an opened song counts as unchanged.
    EXPECT_EQ(program->title(), "Sonavel Plus Reelcord 3.0 - " + path);
    EXPECT_EQ(program->TrackRow(1), " 2.\tBass line\tYes\tNo\t  3\t -5\t 12\t    3       ");
    // Track 0 is not touched by the sample, so it keeps the new-song row: 20 underscores, No, No
    // and zeros.
    EXPECT_EQ(program->TrackRow(0),
              " 1.\t____________________\tNo\tNo\t  0\t  0\t  0\t    0       ");
    EXPECT_EQ(song().unchanged, 1);
    EXPECT_EQ(program->MarkerButtonText(3), "3");
    EXPECT_EQ(program->PositionText(), "0001 : 001 : 000");
}

TEST_F(ProgramTest, OpenOfAChangedSongAsksFirstAndCancelKeepsIt) {
    // Mute on track 0 is the change that makes Open ask the save question first.
    program->Command(cmd::kMute);
    // The scripted answer to the next box; Cancel ends Open before any file dialog and keeps the
    // muted song.
    boxes.answer(support::IDCANCEL);
    program->Command(cmd::kOpen);
    EXPECT_TRUE(files.openMasks.empty()); // the file dialog never opened
    EXPECT_EQ(song().tracks[0].mute(), 1);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, MessageText(8));
}

TEST_F(ProgramTest, AFileThatFailsToReadLeavesANewSongAndReports34) {
    const std::string path = Path("short.rcd");
    // Fifteen bytes, which the damaged-file table below shows end inside the head of chunk 1.
    std::vector<std::uint8_t> bytes = {'R', 'L', 'C', 'D', 6, 0, 0, 0, 30, 0, 68, 0, 0, 0, 'R'};
    drivers::testing::WriteText(path, std::string(bytes.begin(), bytes.end()));
    // Loop marks the song changed, so Open first asks about saving, and the queued No discards the
    // change.
    program->Command(cmd::kLoop);
    boxes.answer(support::IDNO);
    files.then(support::kKindSong, path);
    program->Command(cmd::kOpen);
    EXPECT_TRUE(Showed(boxes, 34));
    // After the failed read the program holds a new song: the loop set earlier is gone and the
    // title says unnamed.rcd.
    EXPECT_EQ(song().tracks[0].loop(), 0);
    EXPECT_EQ(program->title(), "Sonavel Plus Reelcord 3.0 - unnamed.rcd");
}

// A damaged file's box keeps its heading and number and says in one line what
// the reader found and where; a file that would not open shows no reader's line.
TEST_F(ProgramTest, ADamagedFileSaysWhatWasFoundAndWhere) {
    using Bytes = std::vector<std::uint8_t>;
    // Builds a MIDI file: a 14-byte header naming the track count, then for each track an 8-byte
    // MTrk head whose length must fit in its last byte.
    auto midi = [](std::initializer_list<Bytes> tracks) {
        Bytes out = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, std::uint8_t(tracks.size()), 0, 120};
        for (const Bytes& t : tracks) {
            out.insert(out.end(), {'M', 'T', 'r', 'k', 0, 0, 0, std::uint8_t(t.size())});
            out.insert(out.end(), t.begin(), t.end());
        }
        return out;
    };
    // Each track is 12 bytes, so two of them make 14 + 2 × (8 + 12) = 54 bytes.
    const Bytes track1 = {0, 0x90, 60, 100, 60, 0x80, 60, 0, 0, 0xFF, 0x2F, 0};
    Bytes cutInTrack2 = midi({track1, track1});
    // Cutting 5 bytes leaves 49, so the file ends inside track 2, hence "byte 49 of 49" in the
    // expected text.
    cutInTrack2.resize(cutInTrack2.size() - 5);
    Bytes cutInHead2 = midi({track1, track1});
    // 14 + 8 + 12 + 3 = 37 bytes keep track 1 whole and only 3 of the second chunk's 8 head bytes,
    // hence "byte 37 of 37".
    cutInHead2.resize(14 + 8 + track1.size() + 3);
    const struct {
        const char* name;
        int kind;
        Bytes bytes;
        std::string heading;
        std::string text;
    } rows[] = {
        {"cut.mid", 1, cutInTrack2, "File Error # 0 !",
         "The MIDI file ends inside track 2 (byte 49 of 49)."},
        {"head.mid", 1, cutInHead2, "File Error # 0 !",
         "The MIDI file ends inside the head of chunk 2 (byte 37 of 37)."},
        {"short.rcd",
         support::kKindSong,
         {'R', 'L', 'C', 'D', 6, 0, 0, 0, 30, 0, 68, 0, 0, 0, 'R'},
         "File Error # 0 !",
         "The song file ends inside the head of chunk 1 (byte 15 of 15)."},
        {"map.rcd",
         support::kKindSong,
         {'R', 'L', 'C', 'D', 6, 0, 0, 0, 30, 0, 1, 0, 0, 0, 'R', 'C', 'T', 'E', 60, 0, 0, 0, 1},
         "File Error # 0 !",
         "The song file ends inside chunk 1 (\"RCTE\") (byte 23 of 23)."},
        {"missing.mid", 1, {}, "File Error # 2 !", ""},
    };
    // Each row is opened through OpenFile directly; the row with no bytes gets no file, so the
    // open itself fails.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = Path(r.name);
        if (!r.bytes.empty()) {
            drivers::testing::WriteText(path, std::string(r.bytes.begin(), r.bytes.end()));
        }
        // Cleared for each row, so back() is the box this row produced.
        boxes.shown.clear();
        EXPECT_FALSE(program->OpenFile(path));
        ASSERT_FALSE(boxes.shown.empty());
        // Files that open but fail to read all show heading "# 0" with the reader's line; the
        // missing file shows "# 2" and an empty text.
        EXPECT_EQ(boxes.shown.back().heading, r.heading);
        EXPECT_EQ(boxes.shown.back().text, r.text);
    }
}

TEST_F(ProgramTest, SaveAsWritesASongAndSaveReusesItsName) {
    // Track 5 gets one note and unchanged is cleared, so Save As has a change to clear.
    ASSERT_TRUE(InsertEvent(song(), 5, EventRecord{240, 30, kNoteKind, 0, 60, 90}));
    song().unchanged = 0;
    const std::string path = Path("saved.rcd");
    files.then(support::kKindSong, path);
    // The song is unnamed, so Save As takes its path from the queued file choice and the title
    // then shows it.
    program->Command(cmd::kSaveAs);
    EXPECT_TRUE(fs::exists(path));
    EXPECT_EQ(song().unchanged, 1);
    EXPECT_EQ(program->title(), "Sonavel Plus Reelcord 3.0 - " + path);
    // Save goes to the same file without a dialog.
    fs::remove(path);
    // With the file deleted, Save writes it again under the remembered name.
    program->Command(cmd::kSave);
    EXPECT_TRUE(fs::exists(path));
    // Only one save dialog was opened, the one from Save As.
    EXPECT_EQ(files.saveMasks.size(), 1u);
}

TEST_F(ProgramTest, SaveAsRefusesTheScoreKind) {
    // A path of the score kind is queued for Save As.
    files.then(support::kKindScore, Path("song.cmp"));
    program->Command(cmd::kSaveAs);
    // Save As refuses it with message 67 and parameter 4, and writes nothing.
    EXPECT_TRUE(Showed(boxes, 67, 4));
    EXPECT_FALSE(fs::exists(Path("song.cmp")));
}

TEST_F(ProgramTest, SaveOfASongReadFromAMidiFileAsksForASongName) {
    // A format 0 file with one note: Save must not overwrite it with song bytes,
    // and the save dialog starts on the song kind, the one the sequencer writes.
    const std::string midi = Path("tune.mid");
    // A 14-byte header for a format 0 file with one track.
    const std::string header = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1, 0, 120};
    // A note-on at delta 0, its note-off 120 ticks later, then the end-of-track event.
    const std::string track = {0, '\x90', 60, 100, 120, '\x80', 60, 0, 0, '\xFF', 0x2F, 0};
    const std::string bytes =
        header + "MTrk" + std::string{0, 0, 0, static_cast<char>(track.size())} + track;
    drivers::testing::WriteText(midi, bytes);
    // The file is opened as the kMidi0 kind, and no box shows up.
    files.then(support::kKindMidi0, midi);
    program->Command(cmd::kOpen);
    ASSERT_TRUE(boxes.shown.empty());
    const std::string song = Path("tune.rcd");
    files.then(support::kKindSong, song);
    program->Command(cmd::kSave);
    // saveButtons gets one entry per save dialog, so Save opened a dialog instead of writing back
    // to tune.mid.
    EXPECT_EQ(files.saveButtons, std::vector<int>{212});
    EXPECT_TRUE(fs::exists(song));
    std::ifstream in(midi, std::ios::binary);
    // The MIDI file still holds exactly the bytes written above.
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), bytes);
}

TEST_F(ProgramTest, NewAsksWhenChangedAndYesSavesFirst) {
    program->Command(cmd::kMute);
    // Yes to the save question; the song is unnamed, so the save takes the queued path before New
    // goes on.
    boxes.answer(support::IDYES);
    const std::string path = Path("before-new.rcd");
    files.then(support::kKindSong, path);
    program->Command(cmd::kNew);
    EXPECT_TRUE(fs::exists(path));
    // After New, the mute set earlier is gone and the new song counts as unchanged.
    EXPECT_EQ(song().tracks[0].mute(), 0);
    EXPECT_EQ(song().unchanged, 1);
    EXPECT_EQ(program->title(), "Sonavel Plus Reelcord 3.0 - unnamed.rcd");
}

TEST_F(ProgramTest, GotoAndMarkersMoveThePosition) {
    // thenOk queues a dialog that runs this edit and then presses OK.
    dialogs.thenOk<AskTimeModel>([](AskTimeModel& m) {
        EXPECT_EQ(m.dialog.title, "Enter Time to Go To");
        m.dialog.measure.text = "3";
        m.dialog.beat.text = "2";
        m.dialog.tick.text = "5";
    });
    program->Command(cmd::kGoto);
    // Measure 3, beat 2, tick 5 give 2 × 480 + 120 + 5 = 1085, with 480 ticks a measure and 120 a
    // beat.
    EXPECT_EQ(song().songPosition, 2u * 480 + 120 + 5);
    EXPECT_EQ(program->PositionText(), "0003 : 002 : 005");

    // Only the measure is typed; beat and tick keep the values from the marker's old position,
    // 0001 : 001 : 000.
    dialogs.thenOk<AskTimeModel>([](AskTimeModel& m) { m.dialog.measure.text = "9"; });
    // The dialog answered measure 9, so marker 2 becomes 8 × 480 = 3840 and its button reads 9.
    program->Command(cmd::kSetMarker1 + 1); // marker 2
    EXPECT_EQ(song().markers[1], 8u * 480); // marker 2 started at 0001 : 001 : 000
    EXPECT_EQ(program->MarkerButtonText(2), "9");
    // A marker button moves the position to its marker.
    program->Command(cmd::kMarkerButton1 + 1);
    EXPECT_EQ(song().songPosition, song().markers[1]);
    // F1 with the third argument set goes to marker 1, which is at 0.
    program->Key("F1", false, true); // marker 1
    EXPECT_EQ(song().songPosition, 0u);
}

TEST_F(ProgramTest, TheTempoSpinAndTheTempoFaderChangeTheMap) {
    // TempoSpin(true) raises the tempo by one, from 100 to 101, and the change is written into the
    // first map entry.
    program->songCommands().TempoSpin(true);
    EXPECT_EQ(program->TempoText(), "101");
    TempoEntry first;
    ASSERT_TRUE(ReadTempo(song(), 0, first));
    EXPECT_EQ(first.tempo, 101);
    // The fader sends 110 and then 120 and closes on 120, which becomes the stored tempo.
    fader.moves = {110, 120};
    program->Command(cmd::kTempo);
    // One fader run, and formats records the format id that run was given.
    EXPECT_EQ(fader.formats, std::vector<int>{58});
    ASSERT_TRUE(ReadTempo(song(), 0, first));
    EXPECT_EQ(first, (TempoEntry{120, 0}));
    EXPECT_EQ(program->TempoText(), "120");
    EXPECT_EQ(song().unchanged, 0);
}

TEST_F(ProgramTest, TheTempoFaderPastATempoChangeKeepsTheFirstEntryAtTimeZero) {
    // A second map entry, tempo 80 at tick 960.
    ASSERT_TRUE(InsertTempo(song(), TempoEntry{80, 960}));
    song().songPosition = 1000;
    // At position 1000 the 960 entry is the one in force, and the fader changes that entry while
    // the first stays at 100.
    program->songCommands().PositionMoved();
    fader.moves = {90};
    program->Command(cmd::kTempo);
    TempoEntry first, second;
    ASSERT_TRUE(ReadTempo(song(), 0, first));
    ASSERT_TRUE(ReadTempo(song(), 1, second));
    EXPECT_EQ(first, (TempoEntry{100, 0}));
    EXPECT_EQ(second, (TempoEntry{90, 960}));
}

} // namespace
} // namespace sequencer::test
