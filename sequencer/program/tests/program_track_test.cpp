// The Track menu: Mute, Loop, the track settings dialog and the faders, each
// reaching the driver through MPU_SET_REAL_TIME_FLAGS.

#include "sequencer/program/tests/program_rig_test.h"
#include "sequencer/model/track_ops.h"
#include "sequencer/program/track_settings_dialog.h"

#include <gtest/gtest.h>

namespace sequencer::test {
namespace {

using Press = support::ScriptedDialogPort::Press;

TEST_F(ProgramTest, MuteAndLoopFlipAndMarkTheSongChanged) {
    // Track index 2 shows as row " 3.".
    program->SelectTrack(2);
    program->Command(cmd::kMute);
    EXPECT_EQ(song().tracks[2].mute(), 1);
    // Mute also checks the mute box and the menu item and marks the song changed.
    EXPECT_TRUE(program->muteBox());
    EXPECT_TRUE(program->menu().checked(cmd::kMute));
    EXPECT_EQ(song().unchanged, 0);
    program->Command(cmd::kLoop);
    EXPECT_EQ(song().tracks[2].loop(), 1);
    EXPECT_EQ(program->TrackRow(2),
              " 3.\t____________________\tYes\tYes\t  0\t  0\t  0\t    0       ");
    // A second Mute turns it off again, and the menu check follows.
    program->Command(cmd::kMute);
    EXPECT_EQ(song().tracks[2].mute(), 0);
    EXPECT_FALSE(program->menu().checked(cmd::kMute));
}

struct WrongField {
    const char* name;
    // Texts typed into the channel, volume and pitch fields; minimum and maximum are the range
    // message 14 should give, and focus is the control the dialog returns to.
    const char* channel;
    const char* volume;
    const char* pitch;
    int minimum, maximum;
    int focus;
};

class TrackSettingsRefusal : public ProgramTest,
                             public ::testing::WithParamInterface<WrongField> {};

TEST_P(TrackSettingsRefusal, ReportsTheRangeAndKeepsTheDialogOpen) {
    const WrongField& c = GetParam();
    program->SelectTrack(4);
    int focusSeen = 0;
    // The first script fills every field and presses OK; a refused field keeps the dialog open, so
    // the second script runs on the same dialog.
    dialogs.then([&](support::DialogModel& m) {
        auto& d = dynamic_cast<TrackSettingsDialog&>(m);
        d.name = "Strings";
        d.mute = true;
        d.channel.text = c.channel;
        d.volume.text = c.volume;
        d.pitch.text = c.pitch;
        return Press::Ok;
    });
    // Still the same dialog: the focus is on the wrong field. Cancel now.
    dialogs.then([&](support::DialogModel& m) {
        focusSeen = dynamic_cast<TrackSettingsDialog&>(m).focus;
        return Press::Cancel;
    });
    program->Command(cmd::kTrackName);
    // Only dialog 100 was opened, and both scripts ran inside it.
    EXPECT_EQ(dialogs.opened, std::vector<int>{100});
    ASSERT_EQ(boxes.shown.size(), 1u);
    // Message 14 names the allowed range of the field that was wrong.
    EXPECT_EQ(boxes.shown[0].text, MessageText(14, support::RangeParam(c.minimum, c.maximum)));
    EXPECT_EQ(focusSeen, c.focus);
    // Nothing was stored.
    const TrackRecord& tr = song().tracks[4];
    EXPECT_EQ(tr.name(), kEmptyTrackName);
    EXPECT_EQ(tr.mute(), 0);
    EXPECT_EQ(tr.forcedChannel(), 0);
    EXPECT_EQ(song().unchanged, 1);
}

// Channel allows 0..16 and returns focus to 105; 272 would leave 16 in its low byte yet is refused
// too; volume 65 and pitch -65 fall outside -64..64, with focus 108 and 111.
INSTANTIATE_TEST_SUITE_P(Table, TrackSettingsRefusal,
                         ::testing::Values(WrongField{"channel_17", "17", "0", "0", 0, 16, 105},
                                           WrongField{"channel_272", "272", "0", "0", 0, 16, 105},
                                           WrongField{"volume_65", "3", "65", "0", -64, 64, 108},
                                           WrongField{"pitch_minus_65", "3", "0", "-65", -64, 64,
                                                      111}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(ProgramTest, TrackSettingsStoreEverythingOnOk) {
    program->SelectTrack(1);
    dialogs.thenOk<TrackSettingsDialog>([](TrackSettingsDialog& d) {
        // Track index 1 is labelled "Track # 2".
        EXPECT_EQ(d.label, "Track # 2");
        EXPECT_EQ(d.name, ""); // 20 underscores show as an empty field
        // 60 characters are stored as 49, and " 12 " reads as 12 despite its spaces.
        d.name = std::string(60, 'x');
        d.loop = true;
        d.channel.text = "16";
        d.volume.text = "-64";
        d.pitch.text = " 12 ";
    });
    program->Command(cmd::kTrackName);
    const TrackRecord& tr = song().tracks[1];
    EXPECT_EQ(tr.name(), std::string(49, 'x'));
    EXPECT_EQ(tr.loop(), 1);
    EXPECT_EQ(tr.forcedChannel(), 16);
    EXPECT_EQ(tr.volumeOffset(), -64);
    EXPECT_EQ(tr.transpose(), 12);
    EXPECT_EQ(song().unchanged, 0);
    EXPECT_TRUE(boxes.shown.empty());

    // Clearing the name stores 20 underscores; an empty number field counts as 0.
    dialogs.thenOk<TrackSettingsDialog>([](TrackSettingsDialog& d) {
        d.name.clear();
        d.channel.text = "";
    });
    program->Command(cmd::kTrackName);
    EXPECT_EQ(tr.name(), kEmptyTrackName);
    EXPECT_EQ(tr.forcedChannel(), 0);
}

TEST_F(ProgramTest, SpinsChangeTheTrackAtOnceAndCancelKeepsThem) {
    dialogs.then([](support::DialogModel& m) {
        auto& d = dynamic_cast<TrackSettingsDialog&>(m);
        // Spins change the track at once: two steps up from 0 give channel 2 and one step down
        // gives transpose -1; Cancel then drops only the typed name.
        d.Spin(TrackSettingsDialog::kChannelSpin, true);
        d.Spin(TrackSettingsDialog::kChannelSpin, true);
        d.Spin(TrackSettingsDialog::kPitchSpin, false);
        d.name = "not kept";
        return Press::Cancel;
    });
    program->Command(cmd::kTrackName);
    EXPECT_EQ(song().tracks[0].forcedChannel(), 2);
    EXPECT_EQ(song().tracks[0].transpose(), -1);
    EXPECT_EQ(song().tracks[0].name(), kEmptyTrackName);
    // The spins changed the song, so closing will ask.
    EXPECT_EQ(song().unchanged, 0);
}

struct FaderCase {
    // command is the menu command that runs the fader; format is the id it should receive; moves
    // and cancel script it; the last three are the expected track values.
    int command;
    int format;
    std::vector<int> moves;
    bool cancel;
    int channel, volume, transpose;
};

class TrackFaders : public ProgramTest, public ::testing::WithParamInterface<FaderCase> {};

TEST_P(TrackFaders, StoreEveryMoveAndTheFinalValue) {
    const FaderCase& c = GetParam();
    fader.moves = c.moves;
    // A cancelled fader returns its initial value after every move has already been applied.
    fader.cancel = c.cancel;
    program->Command(c.command);
    EXPECT_EQ(fader.formats, std::vector<int>{c.format});
    const TrackRecord& tr = song().tracks[0];
    EXPECT_EQ(tr.forcedChannel(), c.channel);
    EXPECT_EQ(tr.volumeOffset(), c.volume);
    EXPECT_EQ(tr.transpose(), c.transpose);
    EXPECT_EQ(song().unchanged, 0);
}

// After the moves, 203 leaves channel 3, 204 leaves volume -10 and 205 leaves transpose 12; the
// cancelled 205 goes back to 0, yet the song still counts as changed.
INSTANTIATE_TEST_SUITE_P(Table, TrackFaders,
                         ::testing::Values(FaderCase{203, 56, {1, 2, 3}, false, 3, 0, 0},
                                           FaderCase{204, 60, {-5, -10}, false, 0, -10, 0},
                                           FaderCase{205, 62, {7, 12}, false, 0, 0, 12},
                                           FaderCase{205, 62, {7, 12}, true, 0, 0, 0}));

TEST_F(ProgramTest, EraseAsksAndEmptiesTheTrack) {
    ASSERT_TRUE(InsertEvent(song(), 0, EventRecord{0, 30, kNoteKind, 0, 60, 90}));
    // OK answers the erase question, and the track's one note goes.
    boxes.answer(support::IDOK);
    program->Command(cmd::kErase);
    EXPECT_EQ(song().tracks[0].eventCount(), 0u);
}

} // namespace
} // namespace sequencer::test
