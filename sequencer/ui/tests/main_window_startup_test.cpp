// Start-up over the real driver and the real message box: the failures that
// end it, the window it shows, and the menu pruned by the driver's
// capability bits.

#include "drivers/contract/driver_contract.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "sequencer/program/program.h"
#include "sequencer/ui/main_window_layout.h"
#include "sequencer/ui/main_window_menu.h"
#include "sequencer/ui/tests/main_window_rig_test.h"
#include "sequencer/ui/track_list_view.h"

#include <QMenuBar>
#include <filesystem>

namespace sequencer::ui::test {
namespace {

namespace fs = std::filesystem;
using drivers::testing::ScratchDir;
using drivers::testing::WriteText;
using sequencer::test::MessageText;

// One row of the start-failure table: the K3.INI text to write and the message number that Start
// must both return and show in the box.
struct StartFailure {
    const char* name;
    const char* ini; // nullptr: no K3.INI at all
    platform::WORD message;
};

class StartFailures : public ::testing::TestWithParam<StartFailure> {};

TEST_P(StartFailures, AreShownInTheMessageBoxAndTheWindowNeverOpens) {
    const StartFailure& c = GetParam();
    ScratchDir dir;
    const fs::path ini = dir / "K3.INI";
    // With no INI text the file is never written, so SONAVEL_INI names a path with nothing at it.
    if (c.ini != nullptr) {
        WriteText(ini, c.ini);
    }
    ::setenv("SONAVEL_INI", ini.c_str(), 1);
    ::setenv("SONAVEL_DRIVER_DIR", drivers::testing::BuildDriverDir().c_str(), 1);
    // The INI path and the driver folder reach the program only through environment variables, so
    // the profile cache is reset after they are set.
    platform::ResetProfileCache();
    support::ui::QtMessageBoxPort port;
    // The real Qt message box is installed so that the failure appears as a real window, which the
    // answerer below closes with IDOK while recording its text.
    support::SetMessageBoxPort(&port);
    BoxAnswerer boxes;
    boxes.answer(support::IDOK);
    {
        // The inner block destroys the window, program and host before the port is removed, so a
        // box raised while they are torn down is still recorded.
        support::HeadlessHost host;
        SequencerProgram program(host);
        MainWindow window(program);
        EXPECT_EQ(program.Start(), c.message);
        EXPECT_FALSE(program.started());
        EXPECT_FALSE(window.isVisible());
    }
    support::SetMessageBoxPort(nullptr);
    // Exactly one box must appear, carrying the same message text as the number Start returned.
    EXPECT_EQ(boxes.texts, std::vector<std::string>{MessageText(c.message)});
    EXPECT_TRUE(boxes.unexpected.empty());
    // Windows left by this case are reset so that the next parameter row starts without them.
    platform::ResetWindows();
}

// The lambda gives each case the name of its row, such as no_k3_ini, in place of an index.
INSTANTIATE_TEST_SUITE_P(Table, StartFailures,
                         ::testing::Values(StartFailure{"no_k3_ini", nullptr, 37},
                                           StartFailure{"missing_driver",
                                                        "[Sonavel]\nMIDIDLL=K3_NONE.DLL\n", 36}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST_F(WindowTest, StartUpShowsANewSongWithTheFirstRowSelectedAndFocused) {
    EXPECT_EQ(window->windowTitle(), "Sonavel Plus Reelcord 3.0 - unnamed.rcd");
    EXPECT_EQ(window->objectName(), "SV30REEL");
    EXPECT_EQ(Text(ctl::kPositionText), "0001 : 001 : 000");
    EXPECT_EQ(Text(ctl::kTempoText), "100");
    EXPECT_EQ(Text(ctl::kListHeader).toStdString(), std::string(kTrackListHeader));
    EXPECT_EQ(window->trackList()->count(), 64);
    EXPECT_EQ(window->trackList()->currentRow(), 0);
    // Focus is checked only when the window is active, because a run in the background may never
    // give it focus.
    EXPECT_TRUE(window->trackList()->hasFocus() || !window->isActiveWindow());
    // The five marker buttons have consecutive ids starting at kMarkerButton1, and
    // MarkerButtonText counts from 1, so button n shows marker n + 1.
    for (int n = 0; n < 5; ++n) {
        auto* marker = qobject_cast<QPushButton*>(window->control(ctl::kMarkerButton1 + n));
        ASSERT_NE(marker, nullptr);
        EXPECT_EQ(marker->text().toStdString(), program->MarkerButtonText(n + 1));
    }
    // Insert Event is grayed, and Stop while nothing runs.
    EXPECT_FALSE(window->mainMenu().action(cmd::kInsertEvent)->isEnabled());
    EXPECT_FALSE(window->mainMenu().action(cmd::kStop)->isEnabled());
    // Play has no fixed state here; it only has to agree with what the program reports.
    EXPECT_EQ(window->control(cmd::kPlay)->isEnabled(), program->playEnabled());
    EXPECT_TRUE(boxes.unexpected.empty());
}

TEST_F(WindowTest, TheMenuShowsWhatTheDriversCapabilitiesLeave) {
    MenuModel expected;
    // The expected menu is a fresh MenuModel pruned by the same bits, so the check holds for
    // whichever capabilities the started driver reports.
    expected.Prune(program->capabilities());
    for (int id : {cmd::kExternalSynths, cmd::kSync, cmd::kMidiMapper}) {
        EXPECT_EQ(window->mainMenu().shown(id), expected.present(id)) << id;
    }
    // Every popup of the menu bar, in order.
    QStringList titles;
    // The menu bar's actions are the popups' own actions, so their texts keep the & accelerator
    // markers.
    for (QAction* popup : window->menuBar()->actions()) {
        titles << popup->text();
    }
    EXPECT_EQ(titles,
              QStringList({"&File", "&Track", "&Edit", "&Goto", "&Controls", "&Options", "&Help"}));
    // The shortcut follows a tab in the action text, which places it in the shortcut column.
    EXPECT_EQ(window->mainMenu().action(cmd::kCut)->text(), "C&ut...\tShift+Del");
}

// ---- Pruning by capability bits ---------------------------------------------------------

struct PruneCase {
    // The bits handed to Prune, followed by whether the synths, sync and mapper items each stay
    // shown.
    platform::DWORD bits;
    bool synths, sync, mapper;
};

class MenuPruning : public ::testing::TestWithParam<PruneCase> {};

TEST_P(MenuPruning, HidesWhatTheDriverCannotServe) {
    const PruneCase& c = GetParam();
    MenuModel model;
    model.Prune(c.bits);
    QMenuBar bar;
    // Both callbacks do nothing, since this test reads only which items are shown.
    MainMenu menu(
        &bar, model, [](int) {}, [] {});
    EXPECT_EQ(menu.shown(cmd::kExternalSynths), c.synths);
    EXPECT_EQ(menu.shown(cmd::kSync), c.sync);
    EXPECT_EQ(menu.shown(cmd::kMidiMapper), c.mapper);
    // These items depend on no capability, so every row keeps them, including the row with no
    // bits.
    for (int id : {cmd::kEventFilter, cmd::kMidiThru, cmd::kMetronome, cmd::kTempoMap,
                   cmd::kMeterMap, cmd::kOpen}) {
        EXPECT_TRUE(menu.shown(id)) << id;
    }
}

// Either sync bit alone keeps Sync, the two synth bits together keep External Synths, and 0x01
// alone keeps none of the three.
INSTANTIATE_TEST_SUITE_P(
    Table, MenuPruning,
    ::testing::Values(PruneCase{0x00, false, false, false}, PruneCase{0x01, false, false, false},
                      PruneCase{drivers::DEVCAP_SYNTH_A | drivers::DEVCAP_SYNTH_B, true, false,
                                false},
                      PruneCase{drivers::DEVCAP_MIDI_SYNC, false, true, false},
                      PruneCase{drivers::DEVCAP_FSK_SYNC, false, true, false},
                      PruneCase{drivers::DEVCAP_MAPPER, false, false, true},
                      PruneCase{0x1F, true, true, true}));

TEST(MainMenuStates, FollowTheModelsGrayedAndCheckedItems) {
    MenuModel model;
    QMenuBar bar;
    std::vector<int> sent;
    MainMenu menu(
        &bar, model, [&](int id) { sent.push_back(id); }, [] {});
    model.setGrayed(cmd::kOpen, true);
    model.setChecked(cmd::kLoop, true);
    // Setting grayed and checked changes only the model; sync copies those states onto the
    // actions.
    menu.sync(model);
    EXPECT_FALSE(menu.action(cmd::kOpen)->isEnabled());
    EXPECT_TRUE(menu.action(cmd::kLoop)->isChecked());
    // An item whose checked state was never set stays unchecked after sync.
    EXPECT_FALSE(menu.action(cmd::kMute)->isChecked());
    // Triggering an action passes its command id to the callback given when the menu was built.
    menu.action(cmd::kErase)->trigger();
    EXPECT_EQ(sent, std::vector<int>{cmd::kErase});
}

} // namespace
} // namespace sequencer::ui::test
