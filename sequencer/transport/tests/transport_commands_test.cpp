// The transport's commands: what may not run while running, positions after
// Stop, Rewind and Fast Forward, the check-mark commands, the space bar, the
// driver's external stop, failures to start, and the event filter dialog.

#include "platform/messages.h"
#include "platform/mmsystem.h"
#include "sequencer/model/tempo_map.h"
#include "sequencer/transport/tests/transport_test_rig.h"
#include "support/dialog_port.h"

#include <gtest/gtest.h>

namespace sequencer::test {
namespace {

TEST(Commands, WhileRunningFileCommandsReport27AndPlayIsIgnored) {
    TransportRig rig;
    rig.Note(0, 0, 2000, 60);
    EXPECT_FALSE(rig.transport.RefuseWhileRunning());
    EXPECT_TRUE(rig.messages.shown.empty());
    ASSERT_TRUE(rig.Start(false));
    EXPECT_EQ(rig.view.running, std::vector<bool>{true});
    EXPECT_TRUE(rig.transport.RefuseWhileRunning());
    ASSERT_EQ(rig.messages.shown.size(), 1u);
    EXPECT_EQ(rig.messages.shown[0].text, "You Can't Do That While Playing!");
    const std::size_t fed = rig.fed.size();
    EXPECT_FALSE(rig.transport.StartTransport(false));
    EXPECT_FALSE(rig.transport.StartTransport(true));
    EXPECT_EQ(rig.fed.size(), fed);
    EXPECT_FALSE(rig.transport.recording());
    rig.transport.OnCommand(cmd::kStop);
    EXPECT_EQ(rig.view.running, (std::vector<bool>{true, false}));
    EXPECT_TRUE(rig.timers.running.empty());
}

struct PositionCase {
    const char* name;
    std::uint32_t start;
    std::vector<int> commands; // after a stop at tick 250 (0: none)
    std::uint32_t position;
};

class Positions : public ::testing::TestWithParam<PositionCase> {};

TEST_P(Positions, StopRewindAndFastForward) {
    const PositionCase& c = GetParam();
    TransportRig rig;
    rig.Note(0, 0, 4000, 60);
    rig.Note(0, 3000, 1000, 62);
    rig.song.songPosition = c.start;
    ASSERT_TRUE(rig.Start(false));
    rig.RunToTick(c.start + 250);
    // Nothing moves while running.
    rig.transport.OnCommand(cmd::kRewind);
    rig.transport.OnCommand(cmd::kFastForward);
    rig.transport.OnCommand(cmd::kStop);
    EXPECT_EQ(rig.song.songPosition, c.start + 250) << c.name;
    for (int command : c.commands) {
        rig.transport.OnCommand(command);
    }
    EXPECT_EQ(rig.song.songPosition, c.position) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Positions,
    ::testing::Values(PositionCase{"stop_keeps_the_driver_time", 0, {}, 250},
                      PositionCase{"stop_from_a_later_start", 1000, {}, 1250},
                      PositionCase{"rewind", 1000, {cmd::kRewind}, 0},
                      PositionCase{"fast_forward", 0, {cmd::kFastForward, cmd::kFastForward}, 490},
                      PositionCase{
                          "rewind_then_forward", 0, {cmd::kRewind, cmd::kFastForward}, 120}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Commands, RewindAndFastForwardLookUpTheTempoAndShowThePosition) {
    TransportRig rig;
    ASSERT_TRUE(InsertTempo(rig.song, TempoEntry{77, 120}));
    rig.store.ReleasePage();
    rig.transport.FastForward();
    EXPECT_EQ(rig.view.tempo, 77);
    EXPECT_EQ(rig.view.position, "0001 : 002 : 000");
    rig.transport.Rewind();
    EXPECT_EQ(rig.view.tempo, 100);
    EXPECT_EQ(rig.view.position, "0001 : 001 : 000");
}

TEST(Commands, SpaceBarRecordsWhenStoppedAndStopsWhenRunning) {
    TransportRig rig;
    rig.transport.OnCommand(cmd::kSpaceBar);
    EXPECT_TRUE(rig.transport.playing());
    EXPECT_TRUE(rig.transport.recording());
    rig.Run(300);
    rig.transport.OnCommand(cmd::kSpaceBar);
    EXPECT_FALSE(rig.transport.playing());
}

TEST(Commands, CheckMarksFlipWhenTheDriverAccepts) {
    TransportRig rig;
    rig.transport.OnCommand(cmd::kMetronome);
    rig.transport.OnCommand(cmd::kMidiThru);
    rig.transport.OnCommand(cmd::kExternalSynths);
    EXPECT_TRUE(rig.transport.metronomeOn());
    EXPECT_TRUE(rig.transport.midiThruOn());
    EXPECT_TRUE(rig.transport.externalSynths());
    // Another window holds the driver: thru is refused and keeps its mark.
    const platform::HWND other = rig.driver.NewWindow();
    ASSERT_TRUE(drivers::StatusPair::Unpack(rig.driver.drv().MPU_GET_RIGHTS(other)).success);
    rig.transport.OnCommand(cmd::kMidiThru);
    EXPECT_TRUE(rig.transport.midiThruOn());
    rig.driver.drv().MPU_RELEASE_RIGHTS(other);
    rig.transport.OnCommand(cmd::kMidiThru);
    EXPECT_FALSE(rig.transport.midiThruOn());
    using C = std::pair<int, bool>;
    EXPECT_EQ(rig.view.checks, (std::vector<C>{{cmd::kMetronome, true},
                                               {cmd::kMidiThru, true},
                                               {cmd::kExternalSynths, true},
                                               {cmd::kMidiThru, false}}));
}

TEST(Commands, MidiStopFromOutsideStopsLikeStop) {
    TransportRig rig;
    rig.Note(0, 0, 4000, 60);
    ASSERT_TRUE(rig.Start(false));
    rig.RunToTick(100);
    platform::InjectMidiInput(0xFC, 0, 0);
    bool stopped = false;
    for (const auto& m : rig.driver.Pump()) {
        if (m.message == drivers::UM_EXTERNALSTOP && m.window == rig.driver.window()) {
            rig.transport.OnExternalStop();
            stopped = true;
        }
    }
    EXPECT_TRUE(stopped);
    EXPECT_FALSE(rig.transport.playing());
    EXPECT_EQ(rig.song.songPosition, 100u);
    // The note was released by the stop.
    const auto releases = Releases(AfterStop(rig.Finish()));
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(rig.SongTickOf(releases[0]), 99u);
}

TEST(Commands, RightsHeldElsewhereAreReportedAndNothingStarts) {
    TransportRig rig;
    const platform::HWND other = rig.driver.NewWindow();
    ASSERT_TRUE(drivers::StatusPair::Unpack(rig.driver.drv().MPU_GET_RIGHTS(other)).success);
    EXPECT_FALSE(rig.Start(false));
    ASSERT_EQ(rig.messages.shown.size(), 1u);
    EXPECT_EQ(rig.messages.shown[0].text, "Another Window is Using the Midi Device.");
    EXPECT_TRUE(rig.timers.running.empty());
    rig.driver.drv().MPU_RELEASE_RIGHTS(other);
}

TEST(Commands, NoTimerReports4AndGivesTheRightsBack) {
    TransportRig rig;
    rig.timers.refuse = true;
    EXPECT_FALSE(rig.Start(true));
    ASSERT_EQ(rig.messages.shown.size(), 1u);
    EXPECT_EQ(rig.messages.shown[0].text, "Too Many Programs Running Timers.");
    const platform::HWND other = rig.driver.NewWindow();
    EXPECT_TRUE(drivers::StatusPair::Unpack(rig.driver.drv().MPU_GET_RIGHTS(other)).success);
    rig.driver.drv().MPU_RELEASE_RIGHTS(other);
}

// ---- Event filter dialog --------------------------------------------------------------

TEST(EventFilterDialog, StartsAllOnWithEveryChannelOnTrackOne) {
    EventFilter filter;
    EventFilterDialog dialog(filter, 0);
    EXPECT_TRUE(dialog.noteOns && dialog.patchChanges && dialog.pitchWheel &&
                dialog.controlChanges && dialog.channelPressure && dialog.keyPressure);
    EXPECT_FALSE(dialog.mapChannelsToTracks);
    for (int c = 0; c < kMidiChannels; ++c) {
        EXPECT_EQ(dialog.tracks[c].text, "1");
        EXPECT_EQ(dialog.tracks[c].id, 309 + c);
    }
}

TEST(EventFilterDialog, OkStoresEverythingAndAWrongTrackNumberStoresNothing) {
    support::ScriptedMessagePort messages;
    support::ScriptedDialogPort dialogs;
    EventFilter filter;
    for (const char* wrong : {"0", "65", "x"}) {
        dialogs.thenOk<EventFilterDialog>([wrong](EventFilterDialog& d) {
            d.noteOns = false;
            d.mapChannelsToTracks = true;
            d.tracks[3].text = "12";
            d.tracks[9].text = wrong;
        });
        EXPECT_FALSE(RunEventFilterDialog(0, filter)) << wrong;
        EXPECT_TRUE(filter.noteOns);
        EXPECT_FALSE(filter.mapChannelsToTracks);
        EXPECT_EQ(filter.channelToTrackMap[3], 0);
    }
    ASSERT_EQ(messages.shown.size(), 3u);
    EXPECT_EQ(messages.shown[0].text, "You Must Enter a Number Between 1 and 64.");

    dialogs.thenOk<EventFilterDialog>([](EventFilterDialog& d) {
        d.pitchWheel = false;
        d.mapChannelsToTracks = true;
        d.tracks[9].text = "64";
    });
    EXPECT_TRUE(RunEventFilterDialog(0, filter));
    EXPECT_FALSE(filter.pitchWheel);
    EXPECT_TRUE(filter.noteOns);
    EXPECT_TRUE(filter.mapChannelsToTracks);
    EXPECT_EQ(filter.channelToTrackMap[9], 63);
    EXPECT_EQ(dialogs.opened, (std::vector<int>{300, 300, 300, 300}));
}

TEST(EventFilterDialog, TheWrongFieldTakesTheFocus) {
    support::ScriptedMessagePort messages;
    EventFilter filter;
    EventFilterDialog dialog(filter, 0);
    dialog.tracks[15].text = "65";
    EXPECT_EQ(dialog.ok(), support::DialogCheck::Rejected);
    EXPECT_EQ(dialog.focus, 324);
}

} // namespace
} // namespace sequencer::test
