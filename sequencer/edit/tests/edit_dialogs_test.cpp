// The range dialog (500) with its message-14 checks and marker buttons, and the
// Quantize (600), Length (700) and Paste (299) dialogs as models.

#include "sequencer/edit/edit_dialogs.h"
#include "sequencer/edit/range_dialog.h"
#include "sequencer/model/tests/song_test_support.h"
#include "sequencer/model/time_format.h"
#include "support/dialog_port.h"
#include "support/scripted_message_port.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace sequencer {
namespace {

// The scripted ports record message boxes and opened dialogs; each dialog is built on the
// fixture's song.
class EditDialogsTest : public test::SongTest {
protected:
    support::ScriptedMessagePort messages;
    support::ScriptedDialogPort dialogs;
};

TEST_F(EditDialogsTest, RangeDialogShowsTheKeptRangeAndStoresWhatWasEntered) {
    EditRange range;
    range.fromTime = 480 + 120 + 5; // 0002:002:005
    range.toTime = 4 * 480;         // 0005:001:000
    range.lowestNote = 61;
    range.channel = 0;
    range.controls = false;
    // Open fills the fields from the kept range. 605 ticks shows as measure 0002, beat 002, tick
    // 005, padded to four and three digits. Lowest note 61 reads C#5, channel 0 reads All, and
    // controls false clears kinds[2].
    RangeDialog dialog(song, range, kCopyTitle, 1);
    ASSERT_TRUE(dialog.Open());
    EXPECT_EQ(dialog.title, "Copy Notes");
    EXPECT_EQ(dialog.fromMeasure.text, "0002");
    EXPECT_EQ(dialog.fromBeat.text, "002");
    EXPECT_EQ(dialog.fromTick.text, "005");
    EXPECT_EQ(dialog.toMeasure.text, "0005");
    EXPECT_EQ(dialog.lowestNoteText(), "C#5");
    EXPECT_EQ(dialog.highestNoteText(), "G 10");
    EXPECT_EQ(dialog.channelText(), "All");
    EXPECT_FALSE(dialog.kinds[2]);

    // 3:1:0 is 960, and 3:4:119 is 960 + 3 * 120 + 119. Two line steps take the channel from 0
    // (All) to 2. kinds[2] sets controls, and kinds[5] clears pitchWheel.
    dialogs.thenOk<RangeDialog>([](RangeDialog& d) {
        d.fromMeasure.text = "3";
        d.fromBeat.text = "1";
        d.fromTick.text = "0";
        d.toMeasure.text = "3";
        d.toBeat.text = "4";
        d.toTick.text = "119";
        d.highestVolume.Page(false); // 127 - 12
        d.channel.Line(true);
        d.channel.Line(true);
        d.kinds[2] = true;
        d.kinds[5] = false;
    });
    ASSERT_TRUE(support::RunDialog(1, dialog));
    EXPECT_EQ(range.fromTime, 960u);
    EXPECT_EQ(range.toTime, 960u + 3 * 120 + 119);
    EXPECT_EQ(range.highestVolume, 115);
    EXPECT_EQ(range.channel, 2);
    EXPECT_TRUE(range.controls);
    EXPECT_FALSE(range.pitchWheel);
    // Storing a non-default filter on OK leaves filterActive set.
    EXPECT_TRUE(range.filterActive);
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(EditDialogsTest, RangeDialogChecksEachTimeFieldWithMessage14) {
    struct Row {
        const char* what;
        int field;
        std::string text;
        std::string message;
    };
    // Measures must lie in 1..9999, beats in 1..255 and ticks in 0..479; an empty field or letters
    // fail the same check.
    const std::vector<Row> rows{
        {"measure 0", RangeDialog::kFromMeasureId, "0",
         "You Must Enter a Number Between 1 and 9999."},
        {"measure past the display", RangeDialog::kToMeasureId, "10000",
         "You Must Enter a Number Between 1 and 9999."},
        {"empty beat", RangeDialog::kFromBeatId, "", "You Must Enter a Number Between 1 and 255."},
        {"beat 0", RangeDialog::kToBeatId, "0", "You Must Enter a Number Between 1 and 255."},
        {"tick 480", RangeDialog::kFromTickId, "480", "You Must Enter a Number Between 0 and 479."},
        {"letters", RangeDialog::kToTickId, "x1", "You Must Enter a Number Between 0 and 479."},
    };
    for (const Row& r : rows) {
        EditRange range;
        RangeDialog dialog(song, range, kCutTitle, 1);
        ASSERT_TRUE(dialog.Open());
        for (support::NumberField* f : {&dialog.fromMeasure, &dialog.fromBeat, &dialog.fromTick,
                                        &dialog.toMeasure, &dialog.toBeat, &dialog.toTick}) {
            if (f->id == r.field) {
                f->text = r.text;
            }
        }
        messages.shown.clear();
        // Set before OK so that any store on a rejected OK would show up.
        range.fromTime = 77;
        EXPECT_EQ(dialog.ok(), support::DialogCheck::Rejected) << r.what;
        ASSERT_EQ(messages.shown.size(), 1u) << r.what;
        EXPECT_EQ(messages.shown[0].text, r.message) << r.what;
        // Focus moves to the field that failed.
        EXPECT_EQ(dialog.focus, r.field) << r.what;
        EXPECT_EQ(range.fromTime, 77u) << "nothing is stored: " << r.what;
    }
    // A beat past the measure's beats is accepted and left to ParseTime.
    EditRange range;
    RangeDialog dialog(song, range, kCutTitle, 1);
    ASSERT_TRUE(dialog.Open());
    dialog.toBeat.text = "9";
    EXPECT_EQ(dialog.ok(), support::DialogCheck::Accepted);
    std::uint32_t expect = 0;
    // The stored to time is compared with ParseTime's own answer for 1:9:0.
    ASSERT_TRUE(ParseTime(song, 1, 9, 0, expect));
    EXPECT_EQ(range.toTime, expect);
}

TEST_F(EditDialogsTest, MarkerButtonsCopyTheMarkersIntoEitherTime) {
    song.markers = {0, 480, 2 * 480 + 240, 9 * 480, 99 * 480 + 7};
    EditRange range;
    RangeDialog dialog(song, range, kQuantizeTitle, 1);
    ASSERT_TRUE(dialog.Open());
    // Captions are one-based measure numbers: 0 is 1, 480 is 2, 1200 is 3, 4320 is 10, and 47527
    // is 100.
    EXPECT_EQ(dialog.markerCaptions, (std::array<std::string, 5>{"1", "2", "3", "10", "100"}));
    // Button 519 writes marker 2*480+240 into the from fields as 0003:003:000; button 527 writes
    // 99*480+7 into the to fields as 0100:001:007.
    ASSERT_TRUE(dialog.PressMarker(519));
    EXPECT_EQ(dialog.fromMeasure.text + dialog.fromBeat.text + dialog.fromTick.text, "0003003000");
    ASSERT_TRUE(dialog.PressMarker(527));
    EXPECT_EQ(dialog.toMeasure.text + dialog.toBeat.text + dialog.toTick.text, "0100001007");
    EXPECT_EQ(dialog.ok(), support::DialogCheck::Accepted);
    EXPECT_EQ(range.fromTime, 2u * 480 + 240);
    EXPECT_EQ(range.toTime, 99u * 480 + 7);
}

TEST_F(EditDialogsTest, TimeSpinsStepWithinTheirRanges) {
    EditRange range;
    RangeDialog dialog(song, range, kCutTitle, 1);
    ASSERT_TRUE(dialog.Open());
    // Spinning the beat down at 1 stays at 1, five steps up stop at 4, and a tick of 119 does not
    // step past 119, although typed ticks may go to 479.
    dialog.Spin(RangeDialog::kFromBeatId, false);
    EXPECT_EQ(dialog.fromBeat.number(), 1u);
    for (int i = 0; i < 5; ++i) {
        dialog.Spin(RangeDialog::kFromBeatId, true);
    }
    EXPECT_EQ(dialog.fromBeat.number(), 4u);
    dialog.fromTick.text = "119";
    dialog.Spin(RangeDialog::kFromTickId, true);
    EXPECT_EQ(dialog.fromTick.number(), 119u);
}

TEST_F(EditDialogsTest, QuantizeDialogFindsItsButtonFromTheGrid) {
    struct Row {
        std::uint32_t grid;
        bool triplet;
        int radio;
    };
    // Exact grids pick their button: 480 is 601, 120 is 603, and 15 is 606. Grids of 100, 16 and
    // 1000 match no exact button but still land on 603, 605 and 601. Triplet grids 320, 80 and 10
    // pick 601, 603 and 606.
    const std::vector<Row> rows{
        {480, false, 601}, {120, false, 603}, {15, false, 606},
        {100, false, 603}, {16, false, 605},  {1000, false, 601},
        {80, true, 603},   {10, true, 606},   {320, true, 601},
    };
    for (const Row& r : rows) {
        EditSettings s;
        s.grid = r.grid;
        s.triplet = r.triplet;
        QuantizeDialog dialog(s);
        dialog.Open();
        EXPECT_EQ(dialog.checkedRadio, r.radio) << r.grid;
        EXPECT_EQ(dialog.triplet, r.triplet);
    }
    EditSettings s;
    QuantizeDialog dialog(s);
    dialog.Open();
    // Radio 604 with triplet gives a 40-tick grid; endings and the spun window value are stored as
    // quantizeEndings and window.
    dialog.checkedRadio = 604;
    dialog.triplet = true;
    dialog.endings = true;
    dialog.WindowPage(true);
    dialog.window.Line(true);
    EXPECT_EQ(dialog.windowText(), "11");
    EXPECT_EQ(dialog.ok(), support::DialogCheck::Accepted);
    EXPECT_EQ(s.grid, 40u);
    EXPECT_TRUE(s.triplet);
    EXPECT_TRUE(s.quantizeEndings);
    EXPECT_EQ(s.window, 11u);
    // Triplet grids for radios 601 to 606, each half the one before.
    const std::uint32_t triplets[] = {320, 160, 80, 40, 20, 10};
    for (int i = 0; i < 6; ++i) {
        dialog.checkedRadio = 601 + i;
        dialog.ok();
        EXPECT_EQ(s.grid, triplets[i]);
    }
}

TEST_F(EditDialogsTest, LengthDialogTakesSignedTicksAndUnsignedPercentages) {
    EditSettings s;
    LengthDialog dialog(s);
    dialog.Open();
    // A new dialog shows 100.
    EXPECT_EQ(dialog.value, "100");
    struct Row {
        bool byTicks;
        std::string text;
        std::int32_t value;
    };
    // Ticks are signed and accept surrounding spaces and a plus sign. Letters give 0, a negative
    // percentage gives 0, and a value past 32 bits stops at 2147483647.
    const std::vector<Row> rows{
        {true, "-30", -30},  {true, " +12 ", 12}, {true, "abc", 0},
        {false, "250", 250}, {false, "-5", 0},    {true, "99999999999", 2147483647},
    };
    for (const Row& r : rows) {
        dialog.byTicks = r.byTicks;
        dialog.value = r.text;
        EXPECT_EQ(dialog.ok(), support::DialogCheck::Accepted);
        EXPECT_EQ(s.lengthValue, r.value) << r.text;
        EXPECT_EQ(s.lengthByTicks, r.byTicks);
    }
    // The spin stops at 9998 going up and at 0 going down.
    dialog.value = "9998";
    dialog.Spin(true);
    EXPECT_EQ(dialog.value, "9998");
    dialog.value = "0";
    dialog.Spin(false);
    EXPECT_EQ(dialog.value, "0");
}

TEST_F(EditDialogsTest, PasteDialogTakesItsFieldsAsTyped) {
    EditSettings s;
    // 1950 ticks shows as 0005:001:030; repeats is shown as typed, without padding.
    s.lastPasteTime = 4 * 480 + 30;
    s.pasteRepeats = 3;
    PasteDialog dialog(song, s, 1);
    ASSERT_TRUE(dialog.Open());
    EXPECT_EQ(dialog.measure.text, "0005");
    EXPECT_EQ(dialog.beat.text, "001");
    EXPECT_EQ(dialog.tick.text, "030");
    EXPECT_EQ(dialog.repeats.text, "3");
    // Beat 2, tick 5 of the first measure is 120 + 5 = 125; zero repeats and the align box are
    // stored as given.
    dialogs.thenOk<PasteDialog>([](PasteDialog& d) {
        d.measure.text = "";
        d.beat.text = "2";
        d.tick.text = "5";
        d.repeats.text = "0";
        d.align = true;
    });
    ASSERT_TRUE(support::RunDialog(1, dialog));
    EXPECT_EQ(s.lastPasteTime, 125u) << "no measure counts as 0, which is measure 1";
    EXPECT_EQ(s.pasteRepeats, 0u);
    EXPECT_TRUE(s.alignRepeats);
    // Only the paste dialog (299) is opened.
    EXPECT_EQ(dialogs.opened, (std::vector<int>{299}));
    EXPECT_TRUE(messages.shown.empty());
}

} // namespace
} // namespace sequencer
