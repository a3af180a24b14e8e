// The Edit menu through the program object: the range dialog or the event
// list's selection, Cut and Copy into the clipboard file, Paste with repeats,
// Quantize through the edit meter, the fader box settings, the song marked
// changed afterwards, and the Edit commands held back while the transport runs.

#include "platform/clipboard.h"
#include "sequencer/edit/clipboard_file_reader.h"
#include "sequencer/edit/edit_dialogs.h"
#include "sequencer/edit/range_dialog.h"
#include "sequencer/model/tests/song_test_support.h"
#include "sequencer/model/track_ops.h"
#include "sequencer/program/tests/program_rig_test.h"
#include "support/progress_port.h"
#include "support/string_table.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace sequencer::test {
namespace {

constexpr int kEditTrack = 2;  // the track the commands work on (row 3)
constexpr int kPasteTrack = 5; // where pasted material goes (row 6)

// The program over the driver rig, with an in-process clipboard of its own
// (installed before the program takes the system one) and the edit meter
// recording what its box would have shown. Track 3 holds eight notes, one
// per beat at tick 7 of the beat: 7, 127, 247, ... 847, pitches 60-67.
class EditProgramTest : public ProgramTest {
protected:
    void SetUp() override {
        platform::InstallClipboard(&clipboard);
        rig = std::make_unique<drivers::testing::DriverRig>();
        ProgramPorts ports;
        ports.fader = &fader;
        program =
            std::make_unique<SequencerProgram>(host.withFiles(files).withProgress(meter), ports);
        ASSERT_EQ(program->Start(), 0);
        rig->Pump();
        for (std::uint32_t i = 0; i < 8; ++i) {
            ASSERT_TRUE(InsertEvent(song(), kEditTrack,
                                    EventRecord{i * 120 + 7, 100, kNoteKind, 0,
                                                static_cast<std::uint8_t>(60 + i), 64}));
        }
        song().store().ReleasePage();
        song().unchanged = 1;
        program->SelectTrack(kEditTrack);
        boxes.shown.clear();
    }
    void TearDown() override {
        ProgramTest::TearDown();
        platform::InstallClipboard(nullptr);
    }

    static std::vector<std::uint32_t> Times(const std::vector<EventRecord>& events) {
        std::vector<std::uint32_t> out;
        for (const EventRecord& e : events) {
            out.push_back(e.time);
        }
        return out;
    }

    // The change shows on Close: message 8 is asked, and Cancel keeps the
    // program. The song is then taken as saved, so that the next command's
    // marking is seen on its own.
    void ExpectCloseAsks8() {
        EXPECT_EQ(song().unchanged, 0);
        boxes.shown.clear();
        boxes.answer(support::IDCANCEL);
        EXPECT_FALSE(program->Close());
        ASSERT_EQ(boxes.shown.size(), 1u);
        EXPECT_EQ(boxes.shown[0].text, MessageText(8));
        EXPECT_FALSE(program->closed());
        boxes.shown.clear();
        song().unchanged = 1;
    }

    // The paste dialog answered with a time, a repeat count and alignment.
    void ScriptPaste(std::string measure, std::string repeats, bool align) {
        dialogs.thenOk<PasteDialog>([=](PasteDialog& d) {
            d.measure.text = measure;
            d.beat.text = "1";
            d.tick.text = "0";
            d.repeats.text = repeats;
            d.align = align;
        });
    }

    platform::LocalClipboard clipboard;
    support::InlineProgress meter;
};

// ---- Cut a range, paste it elsewhere with repeats -----------------------------------

struct PasteCase {
    const char* name;
    const char* repeats;
    bool align;
    std::vector<std::uint32_t> times; // of the pasted events, in the paste track
};
void PrintTo(const PasteCase& c, std::ostream* os) {
    *os << c.name;
}

class CutThenPaste : public EditProgramTest, public ::testing::WithParamInterface<PasteCase> {};

TEST_P(CutThenPaste, TheCutRangeLandsOnThePasteTimeForEveryRepeat) {
    const PasteCase& c = GetParam();
    // 0001:002:000 to 0001:003:119 (ticks 120-359) holds the notes at 127 and 247.
    dialogs.thenOk<RangeDialog>([](RangeDialog& d) {
        EXPECT_EQ(d.title, "Cut Notes");
        d.fromMeasure.text = "1";
        d.fromBeat.text = "2";
        d.fromTick.text = "0";
        d.toMeasure.text = "1";
        d.toBeat.text = "3";
        d.toTick.text = "119";
    });
    program->Key("Del", true, false);
    EXPECT_EQ(dialogs.opened, std::vector<int>{RangeDialog::kDialogId});
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(Times(Events(song(), kEditTrack)),
              (std::vector<std::uint32_t>{7, 367, 487, 607, 727, 847}));
    EXPECT_TRUE(checkInvariants(song(), kEditTrack));
    EXPECT_EQ(program->TrackRow(kEditTrack).substr(program->TrackRow(kEditTrack).size() - 12),
              "    6       ");
    EXPECT_TRUE(clipboard.IsFormatAvailable(platform::CF_DSPTEXT));
    EXPECT_EQ(clipboard.OwnerClass(), "SV30REEL");
    ExpectCloseAsks8();

    // Into another track at 0003:001:000 (tick 960).
    program->SelectTrack(kPasteTrack);
    ScriptPaste("3", c.repeats, c.align);
    program->Command(cmd::kPaste);
    EXPECT_EQ(dialogs.opened, (std::vector<int>{RangeDialog::kDialogId, PasteDialog::kDialogId}));
    EXPECT_TRUE(boxes.shown.empty());
    const auto pasted = Events(song(), kPasteTrack);
    EXPECT_EQ(Times(pasted), c.times);
    for (std::size_t i = 0; i < pasted.size(); ++i) {
        EXPECT_EQ(pasted[i].data1, i % 2 == 0 ? 61 : 62) << i;
        EXPECT_EQ(pasted[i].duration, 100u) << i;
        EXPECT_EQ(pasted[i].data2, 64) << i;
    }
    EXPECT_TRUE(checkInvariants(song(), kPasteTrack));
    // The cut track is left as the cut left it.
    EXPECT_EQ(song().tracks[kEditTrack].eventCount(), 6u);
    if (!c.times.empty()) {
        ExpectCloseAsks8();
    }
}

// The cut range starts at 120 and its first note is at 127 (clipboardOffset
// 7), so each repeat's first note lies 7 ticks after that repeat's start. A
// repeat ends with its last note's end: 1087 + 100 = 1187 for the first.
INSTANTIATE_TEST_SUITE_P(
    Table, CutThenPaste,
    ::testing::Values(PasteCase{"one", "1", false, {967, 1087}},
                      // Without alignment the next repeat starts right after the previous end.
                      PasteCase{"three_unaligned", "3", false, {967, 1087, 1195, 1315, 1423, 1543}},
                      // With alignment it starts on the next measure (1440, then 1920).
                      PasteCase{"three_aligned", "3", true, {967, 1087, 1447, 1567, 1927, 2047}},
                      PasteCase{"zero_repeats", "0", false, {}}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Copy with the event list's selection ------------------------------------------

TEST_F(EditProgramTest, CopyTakesTheEventListSelectionInsteadOfTheRangeDialog) {
    program->OpenEventList();
    EventList& list = program->eventList();
    list.setVisibleLines(8);
    ASSERT_EQ(list.topOrdinal(), 0u);
    list.ButtonDown(2);
    list.MouseMove(4);
    // While the selection is dragged, Copy is ignored.
    program->Key("Ins", false, true);
    EXPECT_FALSE(clipboard.IsFormatAvailable(platform::CF_DSPTEXT));
    list.ButtonUp();
    ASSERT_EQ(list.selection().first, 2u);
    ASSERT_EQ(list.selection().last, 4u);

    program->Key("Ins", false, true);
    EXPECT_TRUE(dialogs.opened.empty()); // no range dialog
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_EQ(song().tracks[kEditTrack].eventCount(), 8u);
    ExpectCloseAsks8();

    // The file holds ordinals 2-4, latest first, and the block says offset 0.
    const std::optional<ClipSource> source = FindClipSource(clipboard);
    ASSERT_TRUE(source.has_value());
    EXPECT_EQ(source->origin, ClipOrigin::Sequencer);
    EXPECT_EQ(source->clipboardOffset, 0u);
    {
        ClipFile file;
        ASSERT_TRUE(file.Open(source->path));
        SequencerClipReader reader(file);
        std::vector<std::uint32_t> times;
        EventRecord e;
        while (reader.Next(e)) {
            times.push_back(e.time);
        }
        EXPECT_EQ(reader.error(), 0);
        EXPECT_EQ(times, (std::vector<std::uint32_t>{487, 367, 247}));
    }

    // Offset 0: the earliest copied event lands on the paste time (0005:001:000).
    program->Command(cmd::kBackButton);
    program->SelectTrack(kPasteTrack);
    ScriptPaste("5", "1", false);
    program->Key("Ins", true, false);
    EXPECT_EQ(dialogs.opened, std::vector<int>{PasteDialog::kDialogId});
    EXPECT_EQ(Times(Events(song(), kPasteTrack)), (std::vector<std::uint32_t>{1920, 2040, 2160}));
    ExpectCloseAsks8();
}

// ---- The fader box settings on the selection -----------------------------------------

struct FaderCase {
    const char* name;
    int command;
    int format;
    int value;
    EventRecord second; // ordinal 1 afterwards (ordinal 2 alike, 0 and 3 untouched)
};
void PrintTo(const FaderCase& c, std::ostream* os) {
    *os << c.name;
}

class FaderCommand : public EditProgramTest, public ::testing::WithParamInterface<FaderCase> {};

TEST_P(FaderCommand, ChangesOnlyTheSelectedEvents) {
    const FaderCase& c = GetParam();
    program->OpenEventList();
    program->eventList().setVisibleLines(8);
    program->eventList().ButtonDown(1);
    program->eventList().MouseMove(2);
    program->eventList().ButtonUp();
    fader.moves = {c.value};
    program->Command(c.command);
    EXPECT_EQ(fader.formats, std::vector<int>{c.format});
    EXPECT_TRUE(dialogs.opened.empty());
    const auto events = Events(song(), kEditTrack);
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[0], (EventRecord{7, 100, kNoteKind, 0, 60, 64}));
    EXPECT_EQ(events[1], c.second);
    EXPECT_EQ(events[2].data1 - events[1].data1, 1);
    EXPECT_EQ(events[2].data2, events[1].data2);
    EXPECT_EQ(events[2].channel, events[1].channel);
    EXPECT_EQ(events[3], (EventRecord{367, 100, kNoteKind, 0, 63, 64}));
    ExpectCloseAsks8();
}

INSTANTIATE_TEST_SUITE_P(Table, FaderCommand,
                         ::testing::Values(FaderCase{"pitch", cmd::kEditPitch, 68, 5,
                                                     EventRecord{127, 100, kNoteKind, 0, 66, 64}},
                                           FaderCase{"volume", cmd::kEditVolume, 66, -10,
                                                     EventRecord{127, 100, kNoteKind, 0, 61, 54}},
                                           FaderCase{"channel", cmd::kEditChannel, 64, 3,
                                                     EventRecord{127, 100, kNoteKind, 2, 61, 64}}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- Quantize through the program ------------------------------------------------------

struct QuantizeCase {
    const char* name;
    int radio; // 601-606
    bool triplet;
    int window;
    bool endings;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> before; // time, duration
    std::vector<std::pair<std::uint32_t, std::uint32_t>> after;
};
void PrintTo(const QuantizeCase& c, std::ostream* os) {
    *os << c.name;
}

class QuantizeThroughProgram : public EditProgramTest,
                               public ::testing::WithParamInterface<QuantizeCase> {};

TEST_P(QuantizeThroughProgram, MovesTheTrackOntoTheGrid) {
    const QuantizeCase& c = GetParam();
    constexpr int kTrack = 4;
    std::uint8_t tag = 40;
    for (const auto& [time, duration] : c.before) {
        ASSERT_TRUE(
            InsertEvent(song(), kTrack, EventRecord{time, duration, kNoteKind, 0, tag++, 90}));
    }
    song().store().ReleasePage();
    program->SelectTrack(kTrack);
    dialogs.thenOk<RangeDialog>([](RangeDialog& d) {
        EXPECT_EQ(d.title, "Quantize Notes");
        d.fromMeasure.text = "1";
        d.toMeasure.text = "9999";
    });
    dialogs.thenOk<QuantizeDialog>([&c](QuantizeDialog& d) {
        d.checkedRadio = c.radio;
        d.triplet = c.triplet;
        d.endings = c.endings;
        d.window.Set(c.window);
    });
    program->Command(cmd::kQuantize);
    EXPECT_EQ(dialogs.opened,
              (std::vector<int>{RangeDialog::kDialogId, QuantizeDialog::kDialogId}));
    EXPECT_TRUE(boxes.shown.empty());
    // The merge back ran in the edit meter's box, titled message 45, to its end.
    EXPECT_EQ(meter.titles, std::vector<int>{support::sid::kProcessingQuantize});
    ASSERT_FALSE(meter.reports.empty());
    EXPECT_EQ(meter.reports.back().done, meter.reports.back().total);

    std::vector<std::pair<std::uint32_t, std::uint32_t>> got;
    for (const EventRecord& e : Events(song(), kTrack)) {
        got.emplace_back(e.time, e.duration);
    }
    EXPECT_EQ(got, c.after);
    EXPECT_TRUE(checkInvariants(song(), kTrack));
    // The track the program started on is not touched.
    EXPECT_EQ(Times(Events(song(), kEditTrack)).front(), 7u);
    ExpectCloseAsks8();
}

INSTANTIATE_TEST_SUITE_P(
    Table, QuantizeThroughProgram,
    ::testing::Values(
        // Quarters: 59 and 60 (exactly half) move back to 0, 61 forward to 120.
        QuantizeCase{"quarters",
                     603,
                     false,
                     0,
                     false,
                     {{59, 30}, {60, 30}, {61, 30}, {500, 30}},
                     {{0, 30}, {0, 30}, {120, 30}, {480, 30}}},
        // A window of 10 keeps 5 ticks off the beat in place, but not 115.
        QuantizeCase{"window", 603, false, 10, false, {{5, 30}, {115, 30}}, {{5, 30}, {120, 30}}},
        // Quarter triplets: a grid of 80.
        QuantizeCase{"triplets",
                     603,
                     true,
                     0,
                     false,
                     {{39, 30}, {41, 30}, {100, 30}},
                     {{0, 30}, {80, 30}, {80, 30}}},
        // With note endings: 130 lasting 100 moves to 120, lasting 110, then 120.
        QuantizeCase{"endings", 603, false, 0, true, {{130, 100}}, {{120, 120}}}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Nothing changed, nothing asked ----------------------------------------------------

TEST_F(EditProgramTest, ACancelledRangeDialogChangesNothingAndCloseAsksNothing) {
    dialogs.thenCancel();
    program->Command(cmd::kCut);
    EXPECT_EQ(dialogs.opened, std::vector<int>{RangeDialog::kDialogId});
    EXPECT_EQ(song().tracks[kEditTrack].eventCount(), 8u);
    EXPECT_FALSE(clipboard.IsFormatAvailable(platform::CF_DSPTEXT));
    EXPECT_EQ(song().unchanged, 1);
    EXPECT_TRUE(program->Close());
    EXPECT_TRUE(boxes.shown.empty());
}

// ---- While the transport runs -----------------------------------------------------------

struct RunningCase {
    const char* name;
    int command;
};
void PrintTo(const RunningCase& c, std::ostream* os) {
    *os << c.name;
}

class EditWhilePlaying : public EditProgramTest,
                         public ::testing::WithParamInterface<RunningCase> {};

// The Edit menu is grayed while the transport runs; a command that still
// arrives (its accelerator, a stale menu) opens nothing and changes nothing.
TEST_P(EditWhilePlaying, IsGrayedAndDoesNothing) {
    if (program->transport() == nullptr || !program->playEnabled()) {
        GTEST_SKIP() << "built without the transport or no device";
    }
    const int id = GetParam().command;
    program->Command(cmd::kPlay);
    ASSERT_TRUE(program->running());
    EXPECT_TRUE(program->menu().grayed(id));
    boxes.shown.clear();
    fader.moves = {9};
    dialogs.thenOk<RangeDialog>([](RangeDialog& d) { d.toMeasure.text = "9999"; });
    program->Command(id);
    EXPECT_TRUE(dialogs.opened.empty());
    EXPECT_TRUE(fader.formats.empty());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_TRUE(program->running());
    program->Command(cmd::kStop);
    ASSERT_FALSE(program->running());
    EXPECT_FALSE(program->menu().grayed(id));
    EXPECT_EQ(Events(song(), kEditTrack).size(), 8u);
    EXPECT_EQ(Events(song(), kEditTrack)[0], (EventRecord{7, 100, kNoteKind, 0, 60, 64}));
    EXPECT_FALSE(clipboard.IsFormatAvailable(platform::CF_DSPTEXT));
    EXPECT_TRUE(meter.titles.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, EditWhilePlaying,
    ::testing::Values(RunningCase{"cut", cmd::kCut}, RunningCase{"copy", cmd::kCopy},
                      RunningCase{"paste", cmd::kPaste}, RunningCase{"quantize", cmd::kQuantize},
                      RunningCase{"length", cmd::kLength}, RunningCase{"pitch", cmd::kEditPitch},
                      RunningCase{"volume", cmd::kEditVolume},
                      RunningCase{"channel", cmd::kEditChannel}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(EditProgramTest, ShiftDelWhilePlayingCutsNothingAndAfterStopTheCutRuns) {
    if (program->transport() == nullptr || !program->playEnabled()) {
        GTEST_SKIP() << "built without the transport or no device";
    }
    program->Command(cmd::kPlay);
    ASSERT_TRUE(program->running());
    boxes.shown.clear();
    program->Key("Del", true, false);
    EXPECT_TRUE(dialogs.opened.empty());
    EXPECT_EQ(song().tracks[kEditTrack].eventCount(), 8u);
    program->Command(cmd::kStop);
    ASSERT_FALSE(program->running());

    dialogs.thenOk<RangeDialog>([](RangeDialog& d) {
        d.fromMeasure.text = "1";
        d.toMeasure.text = "9999";
    });
    program->Key("Del", true, false);
    EXPECT_EQ(dialogs.opened, std::vector<int>{RangeDialog::kDialogId});
    EXPECT_EQ(song().tracks[kEditTrack].eventCount(), 0u);
    ExpectCloseAsks8();
}

} // namespace
} // namespace sequencer::test
