// The Edit commands from menu id to result: which dialogs open, what Cancel
// does, the fader box's settings, and the event list's selection in place of
// the range dialog.

#include "platform/clipboard.h"
#include "sequencer/edit/edit_commands.h"
#include "sequencer/edit/edit_dialogs.h"
#include "sequencer/edit/range_dialog.h"
#include "sequencer/model/tests/song_test_support.h"
#include "support/dialog_port.h"
#include "support/scripted_message_port.h"

#include <gtest/gtest.h>
#include <vector>

namespace sequencer {
namespace {

using test::Events;

// Before each test, eight notes are placed on track 0 at 7, 127, ..., 847, each 100 ticks long
// with keys 60 to 67. EditCommands is wired to scripted dialogs, a local clipboard, a progress
// meter, and this fixture's Fader as its fader box.
class EditCommandsTest : public test::SongTest {
protected:
    void SetUp() override {
        test::SongTest::SetUp();
        for (std::uint32_t i = 0; i < 8; ++i) {
            ASSERT_TRUE(InsertEvent(song, 0,
                                    EventRecord{i * 120 + 7, 100, kNoteKind, 0,
                                                static_cast<std::uint8_t>(60 + i), 64}));
        }
        store.ReleasePage();
    }
    // The fader box as a user answers it: the scripted value, and the call noted.
    int Fader(platform::HWND, int formatId, int initial) {
        faderCalls.push_back({formatId, initial});
        return faderAnswer;
    }
    // Covers measures 1 to 9999; the beat and tick fields keep what the dialog showed.
    static void WholeSong(RangeDialog& d) {
        d.fromMeasure.text = "1";
        d.toMeasure.text = "9999";
    }

    support::ScriptedMessagePort messages;
    support::ScriptedDialogPort dialogs;
    platform::LocalClipboard clipboard;
    // Constructed from clipboard, so clipboard must be declared before it.
    SequencerClipboard clip{clipboard};
    support::InlineProgress meter;
    support::HeadlessHost host;
    struct Call {
        int formatId;
        int initial;
    };
    std::vector<Call> faderCalls;
    // The value the next fader call returns; each test sets it before a command that asks for it.
    int faderAnswer = 0;
    // Declared last because it uses song, clip, host with meter, and this fixture's Fader through
    // the lambda, and all of these must be constructed first.
    EditCommands edit{song, clip, host.withProgress(meter),
                      [this](platform::HWND w, int f, int i) { return Fader(w, f, i); }};
};

TEST_F(EditCommandsTest, CancelInTheRangeDialogEndsTheCommand) {
    // Cut's only dialog is the range dialog (500). Cancelling it returns Cancelled and leaves the
    // track, the unchanged flag and the clipboard as they were.
    dialogs.thenCancel();
    EXPECT_EQ(edit.Run(kCutCommand, 0, nullptr, 1), EditOutcome::Cancelled);
    EXPECT_EQ(dialogs.opened, (std::vector<int>{500}));
    EXPECT_EQ(song.tracks[0].eventCount(), 8u);
    EXPECT_EQ(song.unchanged, 1);
    EXPECT_FALSE(clipboard.IsFormatAvailable(platform::CF_DSPTEXT));
}

TEST_F(EditCommandsTest, CutThenPasteThroughTheDialogs) {
    // 1:2:0 to 1:4:119 covers ticks 120 to 479, which hold the notes at 127, 247 and 367. Three
    // are cut, five stay, and the clipboard offset is 127 - 120 = 7.
    dialogs.thenOk<RangeDialog>([](RangeDialog& d) {
        d.fromMeasure.text = "1";
        d.fromBeat.text = "2";
        d.toMeasure.text = "1";
        d.toBeat.text = "4";
        d.toTick.text = "119";
    });
    EXPECT_EQ(edit.Run(kCutCommand, 0, nullptr, 1), EditOutcome::Changed);
    EXPECT_EQ(song.tracks[0].eventCount(), 5u);
    EXPECT_EQ(clip.clipboardOffset(), 7u);
    EXPECT_EQ(song.unchanged, 0);

    // Measure 3 starts at tick 960, so the first pasted note lands at 960 + 7 with key 61, the
    // earliest note that was cut.
    dialogs.thenOk<PasteDialog>([](PasteDialog& d) {
        d.measure.text = "3";
        d.beat.text = "1";
        d.tick.text = "0";
        d.repeats.text = "2";
    });
    EXPECT_EQ(edit.Run(kPasteCommand, 1, nullptr, 1), EditOutcome::Changed);
    const auto pasted = Events(song, 1);
    ASSERT_EQ(pasted.size(), 6u);
    EXPECT_EQ(pasted[0].time, 960u + 7);
    EXPECT_EQ(pasted[0].data1, 61);
    // First repeat ends at 960 + 247 + 100 = 1307; the second starts at 1308.
    EXPECT_EQ(pasted[3].time, 1308u + 7);
    // The paste time is kept in the settings so the next paste dialog can offer it.
    EXPECT_EQ(edit.settings.lastPasteTime, 960u);
    EXPECT_EQ(dialogs.opened, (std::vector<int>{500, 299}));
    EXPECT_TRUE(messages.shown.empty());
}

TEST_F(EditCommandsTest, TheEventListSelectionReplacesTheRangeDialog) {
    // Ordinals 2 and 3 are the notes at 247 and 367, with keys 62 and 63. A selection opens no
    // range dialog and gives offset 0.
    const SelectionRange selection{2, 3};
    EXPECT_EQ(edit.Run(kCopyCommand, 0, &selection, 1), EditOutcome::Changed);
    EXPECT_TRUE(dialogs.opened.empty());
    EXPECT_EQ(clip.clipboardOffset(), 0u);

    faderAnswer = 12;
    EXPECT_EQ(edit.Run(kPitchCommand, 0, &selection, 1), EditOutcome::Changed);
    const auto e = Events(song, 0);
    // Only the selected notes move by the fader's 12; their neighbours on keys 61 and 64 stay put.
    EXPECT_EQ(e[1].data1, 61);
    EXPECT_EQ(e[2].data1, 62 + 12);
    EXPECT_EQ(e[3].data1, 63 + 12);
    EXPECT_EQ(e[4].data1, 64);
    // The kept range was not touched by the selection.
    EXPECT_EQ(edit.range.toTime, 0u);
}

TEST_F(EditCommandsTest, FaderBoxSettingsAreKeptAndOfferedAgain) {
    // Each fader box opens with the kind's kept value: volume at 0, channel at 1, and the second
    // volume box at the -3 answered before. Velocity ends at 64 - 3 + 5 = 66, and the channel
    // answer 16 is stored as 15.
    const SelectionRange all{0, 7};
    faderAnswer = -3;
    edit.Run(kVolumeCommand, 0, &all, 1);
    faderAnswer = 16;
    edit.Run(kChannelCommand, 0, &all, 1);
    faderAnswer = 5;
    edit.Run(kVolumeCommand, 0, &all, 1);
    ASSERT_EQ(faderCalls.size(), 3u);
    EXPECT_EQ(faderCalls[0].formatId, kVolumeFader);
    EXPECT_EQ(faderCalls[0].initial, 0);
    EXPECT_EQ(faderCalls[1].formatId, kChannelFader);
    EXPECT_EQ(faderCalls[1].initial, 1);
    EXPECT_EQ(faderCalls[2].initial, -3);
    for (const auto& e : Events(song, 0)) {
        EXPECT_EQ(e.data2, 66);
        EXPECT_EQ(e.channel, 15);
    }
}

TEST_F(EditCommandsTest, QuantizeAndLengthAskForTheirSettings) {
    // The range dialog comes first, then the Quantize dialog; cancelling the second leaves the
    // first note at 7. Radio 603 gives the 120-tick grid, so every time becomes a multiple of 120,
    // and the progress meter opens once.
    dialogs.thenOk<RangeDialog>(WholeSong);
    dialogs.thenCancel();
    EXPECT_EQ(edit.Run(kQuantizeCommand, 0, nullptr, 1), EditOutcome::Cancelled);
    EXPECT_EQ(Events(song, 0)[0].time, 7u);

    dialogs.thenOk<RangeDialog>(WholeSong);
    dialogs.thenOk<QuantizeDialog>([](QuantizeDialog& d) { d.checkedRadio = 603; });
    EXPECT_EQ(edit.Run(kQuantizeCommand, 0, nullptr, 1), EditOutcome::Changed);
    for (const auto& e : Events(song, 0)) {
        EXPECT_EQ(e.time % 120, 0u);
    }
    EXPECT_EQ(meter.titles, (std::vector<int>{45}));

    dialogs.thenOk<RangeDialog>(WholeSong);
    // Length by ticks of -40 takes every 100-tick note to 60.
    dialogs.thenOk<LengthDialog>([](LengthDialog& d) {
        d.byTicks = true;
        d.value = "-40";
    });
    EXPECT_EQ(edit.Run(kLengthCommand, 0, nullptr, 1), EditOutcome::Changed);
    for (const auto& e : Events(song, 0)) {
        EXPECT_EQ(e.duration, 60u);
    }
    // Each command opens the range dialog (500) before its own dialog: Quantize (600) twice, then
    // Length (700).
    EXPECT_EQ(dialogs.opened, (std::vector<int>{500, 600, 500, 600, 500, 700}));
}

TEST_F(EditCommandsTest, ATrackWithoutEventsStopsAfterTheDialogs) {
    // Track 5 is empty. The range dialog still runs, then Copy returns Unchanged and puts nothing
    // on the clipboard.
    dialogs.thenOk<RangeDialog>(WholeSong);
    EXPECT_EQ(edit.Run(kCopyCommand, 5, nullptr, 1), EditOutcome::Unchanged);
    EXPECT_FALSE(clipboard.IsFormatAvailable(platform::CF_DSPTEXT));
    faderAnswer = 4;
    const SelectionRange s{0, 0};
    EXPECT_EQ(edit.Run(kPitchCommand, 5, &s, 1), EditOutcome::Unchanged);
    // The fader answer is stored even though nothing changed, and the song's unchanged flag stays
    // 1.
    EXPECT_EQ(edit.settings.transposition, 4) << "the fader's value is still the setting";
    EXPECT_EQ(song.unchanged, 1);
}

TEST_F(EditCommandsTest, PasteWithNothingOnTheClipboardDoesNothing) {
    // With nothing copied, an accepted paste dialog returns Unchanged, and cancelling it returns
    // Cancelled.
    dialogs.thenOk<PasteDialog>([](PasteDialog&) {});
    EXPECT_EQ(edit.Run(kPasteCommand, 1, nullptr, 1), EditOutcome::Unchanged);
    EXPECT_EQ(song.unchanged, 1);
    dialogs.thenCancel();
    EXPECT_EQ(edit.Run(kPasteCommand, 1, nullptr, 1), EditOutcome::Cancelled);
}

} // namespace
} // namespace sequencer
