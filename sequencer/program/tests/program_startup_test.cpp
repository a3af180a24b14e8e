// Start-up in its order and its failures, the menu pruned by the driver's
// capability bits, and the close path.

#include "drivers/tests/driver_rig.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "sequencer/program/tests/program_rig_test.h"
#include "sequencer/model/track_ops.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace sequencer::test {
namespace {

namespace fs = std::filesystem;
using drivers::testing::ScratchDir;
using drivers::testing::WriteText;

// ---- Start-up failures -------------------------------------------------------------

struct StartFailure {
    const char* name;
    // With ini null the INI path is still set, but no file gets written there.
    const char* ini; // nullptr: no K3.INI at all
    // The number Start returns and the only box that shows.
    platform::WORD message;
};

// Builds its own INI and program for each row instead of using ProgramTest.
class StartFailures : public ::testing::TestWithParam<StartFailure> {};

TEST_P(StartFailures, AreReportedAndEndStartUp) {
    const StartFailure& c = GetParam();
    ScratchDir dir;
    const fs::path ini = dir / "K3.INI";
    if (c.ini != nullptr) {
        WriteText(ini, c.ini);
    }
    ::setenv("SONAVEL_INI", ini.c_str(), 1);
    ::setenv("SONAVEL_DRIVER_DIR", drivers::testing::BuildDriverDir().c_str(), 1);
    platform::ResetProfileCache();
    // boxes is declared outside the inner block, so it can be checked after the program is
    // destroyed.
    support::ScriptedMessagePort boxes;
    {
        support::HeadlessHost host;
        SequencerProgram program(host);
        // Start returns the failing message number, where ProgramTest::SetUp expects 0 for
        // success.
        EXPECT_EQ(program.Start(), c.message);
        EXPECT_FALSE(program.started());
        EXPECT_FALSE(program.driver().bound());
        // Commands after a failed start do nothing.
        program.Command(cmd::kMute);
        // A command after a failed start leaves track 0 unmuted.
        EXPECT_EQ(program.song().tracks[0].mute(), 0);
    }
    // Each failed start shows exactly one box.
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, MessageText(c.message));
    platform::ResetWindows();
}

// No INI gives 37; a driver name with no matching file gives 36, and so does a driver named with a
// path; each row is named after its name field.
INSTANTIATE_TEST_SUITE_P(
    Table, StartFailures,
    ::testing::Values(StartFailure{"no_k3_ini", nullptr, 37},
                      StartFailure{"missing_driver", "[Sonavel]\nMIDIDLL=K3_NONE.DLL\n", 36},
                      StartFailure{"driver_with_a_path", "[Sonavel]\nMIDIDLL=/tmp/K3_MULTI.DLL\n",
                                   36}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ProgramTest, StartUpLeavesANewSongTheStoreAndTheFirstRowSelected) {
    EXPECT_TRUE(program->started());
    EXPECT_TRUE(program->driver().bound());
    // A new song titles the window unnamed.rcd, the window text matches the title, and the window
    // class is SV30REEL.
    EXPECT_EQ(program->title(), "Sonavel Plus Reelcord 3.0 - unnamed.rcd");
    EXPECT_EQ(platform::GetWindowText(program->window()), program->title());
    EXPECT_EQ(platform::GetClassName(program->window()), "SV30REEL");
    EXPECT_EQ(program->currentTrack(), 0);
    EXPECT_EQ(program->PositionText(), "0001 : 001 : 000");
    EXPECT_EQ(program->TempoText(), "100");
    // The song store's file exists on disk while the program runs.
    EXPECT_TRUE(fs::exists(program->songStore().path()));
    // At start Insert Event and Stop are grayed.
    EXPECT_TRUE(program->menu().grayed(cmd::kInsertEvent));
    EXPECT_TRUE(program->menu().grayed(cmd::kStop));
    EXPECT_EQ(song().unchanged, 1);
    // There are 64 track rows, numbered " 1." to "64." with the number right-aligned in two
    // columns.
    EXPECT_EQ(program->TrackRow(0),
              " 1.\t____________________\tNo\tNo\t  0\t  0\t  0\t    0       ");
    EXPECT_EQ(program->TrackRow(63),
              "64.\t____________________\tNo\tNo\t  0\t  0\t  0\t    0       ");
}

TEST_F(ProgramTest, TheMenuMatchesTheDriversCapabilities) {
    // The expected menu is a fresh MenuModel pruned by the same capability bits, so the check
    // holds whatever the driver reports.
    MenuModel expected;
    expected.Prune(program->capabilities());
    for (int id : {cmd::kExternalSynths, cmd::kSync, cmd::kMidiMapper}) {
        EXPECT_EQ(program->menu().present(id), expected.present(id)) << id;
    }
    // Play is grayed exactly when playEnabled is false.
    EXPECT_EQ(program->menu().grayed(cmd::kPlay), !program->playEnabled());
}

// ---- Pruning by capability bits -------------------------------------------------------

struct PruneCase {
    // bits is passed to Prune; synths, sync and mapper say whether each of those items should
    // remain.
    platform::DWORD bits;
    bool synths, sync, mapper;
};

class MenuPruning : public ::testing::TestWithParam<PruneCase> {};

TEST_P(MenuPruning, KeepsOnlyWhatTheDriverOffers) {
    const PruneCase& c = GetParam();
    // Prune works on a bare MenuModel, with no program running.
    MenuModel menu;
    menu.Prune(c.bits);
    EXPECT_EQ(menu.present(cmd::kExternalSynths), c.synths);
    EXPECT_EQ(menu.present(cmd::kSync), c.sync);
    EXPECT_EQ(menu.present(cmd::kMidiMapper), c.mapper);
    // Everything else stays.
    for (int id : {cmd::kEventFilter, cmd::kMidiThru, cmd::kMetronome, cmd::kTempoMap,
                   cmd::kMeterMap, cmd::kOpen, cmd::kInsertEvent}) {
        // These items stay for every bit pattern in the table.
        EXPECT_TRUE(menu.present(id)) << id;
    }
}

// By the rows, synths stay with 0x03 but not 0x01, sync with 0x04 or 0x08 alone, the mapper only
// with 0x10, and 0x1F keeps all three.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuPruning,
    ::testing::Values(PruneCase{0x00, false, false, false}, PruneCase{0x01, false, false, false},
                      PruneCase{0x03, true, false, false}, PruneCase{0x04, false, true, false},
                      PruneCase{0x08, false, true, false}, PruneCase{0x10, false, false, true},
                      PruneCase{0x1F, true, true, true}));

// CommandForKey maps a key name and two flags to a command id, with 0 for a key that has none; Esc
// and S both stop, and F3 gives 403 or 409 depending on which flag is set.
TEST(MenuModelKeys, AcceleratorsSendTheirCommands) {
    EXPECT_EQ(MenuModel::CommandForKey("P", false, false), cmd::kPlay);
    EXPECT_EQ(MenuModel::CommandForKey("Esc", false, false), cmd::kStop);
    EXPECT_EQ(MenuModel::CommandForKey("S", false, false), cmd::kStop);
    EXPECT_EQ(MenuModel::CommandForKey("Space", false, false), cmd::kSpaceBar);
    EXPECT_EQ(MenuModel::CommandForKey("G", false, true), cmd::kGoto);
    EXPECT_EQ(MenuModel::CommandForKey("F3", false, true), 403);
    EXPECT_EQ(MenuModel::CommandForKey("F3", true, false), 409);
    EXPECT_EQ(MenuModel::CommandForKey("Ins", false, false), cmd::kInsertEvent);
    EXPECT_EQ(MenuModel::CommandForKey("Del", true, false), cmd::kCut);
    EXPECT_EQ(MenuModel::CommandForKey("Q", false, false), 0);
}

// ---- Close -------------------------------------------------------------------------------

TEST_F(ProgramTest, ClosingAnUnchangedSongAsksNothingAndDeletesTheStoreFile) {
    // Read before Close, because Close deletes the store file.
    const std::string storePath = program->songStore().path();
    // Close returns true when the program closes; an unchanged song asks nothing.
    EXPECT_TRUE(program->Close());
    EXPECT_TRUE(boxes.shown.empty());
    EXPECT_FALSE(fs::exists(storePath));
}

struct CloseCase {
    const char* name;
    int answer;
    bool closes;
    bool saved;
};

class CloseChanged : public ProgramTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseChanged, AsksMessage8) {
    const CloseCase& c = GetParam();
    // Loop is the change that makes Close ask message 8.
    program->Command(cmd::kLoop); // a change
    const std::string storePath = program->songStore().path();
    const std::string target = Path("closed.rcd");
    // Queued for the Yes row: the song is unnamed, so its save goes through the file dialog.
    files.then(support::kKindSong, target);
    boxes.answer(c.answer);
    EXPECT_EQ(program->Close(), c.closes);
    ASSERT_EQ(boxes.shown.size(), 1u);
    EXPECT_EQ(boxes.shown[0].text, MessageText(8));
    // The store file remains exactly when Close was refused.
    EXPECT_EQ(fs::exists(storePath), !c.closes);
    EXPECT_EQ(fs::exists(target), c.saved);
}

// Cancel keeps everything, No closes without writing, and Yes writes closed.rcd and then closes.
INSTANTIATE_TEST_SUITE_P(
    Table, CloseChanged,
    ::testing::Values(CloseCase{"cancel_keeps_the_program", support::IDCANCEL, false, false},
                      CloseCase{"no_closes_without_saving", support::IDNO, true, false},
                      CloseCase{"yes_saves_then_closes", support::IDYES, true, true}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ProgramTest, AFailedSaveOnCloseKeepsTheProgram) {
    program->Command(cmd::kLoop);
    files.thenCancel(); // Save goes to Save As, which is cancelled
    boxes.answer(support::IDYES);
    // Yes leads to a save that does not happen, so Close returns false and the program stays open.
    EXPECT_FALSE(program->Close());
    EXPECT_FALSE(program->closed());
}

} // namespace
} // namespace sequencer::test

namespace sequencer::test {
namespace {

TEST_F(ProgramTest, PlayGraysTheStoppedOnlyCommandsAndStopGivesThemBack) {
    if (program->transport() == nullptr || !program->playEnabled()) {
        GTEST_SKIP() << "built without the transport or no device";
    }
    // One 480-tick note on track 0 gives the playback something to play.
    ASSERT_TRUE(InsertEvent(song(), 0, EventRecord{0, 480, kNoteKind, 0, 60, 100}));
    song().store().ReleasePage();
    program->Command(cmd::kPlay);
    ASSERT_TRUE(program->running());
    // While running, Open and Play are grayed and Stop is enabled.
    EXPECT_TRUE(program->menu().grayed(cmd::kOpen));
    EXPECT_TRUE(program->menu().grayed(cmd::kPlay));
    EXPECT_FALSE(program->menu().grayed(cmd::kStop));
    // A file command that still arrives is refused.
    program->Command(cmd::kOpen);
    // An Open that arrives while playing shows message 27 and opens no file dialog.
    EXPECT_TRUE(Showed(boxes, 27));
    EXPECT_TRUE(files.openMasks.empty());
    program->Command(cmd::kStop);
    EXPECT_FALSE(program->running());
    // Stop gives the file commands back.
    EXPECT_FALSE(program->menu().grayed(cmd::kOpen));
}

} // namespace
} // namespace sequencer::test
