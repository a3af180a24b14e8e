// The main window's layout: the controls at their fixed places, the
// small-screen layout below 480 pixels, the list and the bottom buttons
// following the window's height, and the pictures drawn for the buttons and
// the reel animation.

#include "sequencer/program/program.h"
#include "sequencer/ui/main_window_layout.h"
#include "sequencer/ui/main_window_menu.h"
#include "sequencer/ui/tests/main_window_rig_test.h"
#include "sequencer/ui/track_list_view.h"
#include "sequencer/ui/transport_artwork.h"

#include <QMenuBar>

namespace sequencer::ui::test {
namespace {

// Every control the full layout creates must sit exactly at FixedPlace, except those with an empty
// fixed place, which follow the window's height. The full layout creates 33 controls and the small
// one 26, seven fewer.
TEST_F(WindowTest, TheFullLayoutPutsEveryControlInItsPlace) {
    ASSERT_FALSE(window->smallScreen());
    for (int id : CreatedControls(false)) {
        QWidget* control = window->control(id);
        ASSERT_NE(control, nullptr) << id;
        const QRect place = FixedPlace(id);
        if (!place.isEmpty()) {
            EXPECT_EQ(control->geometry(), place) << id;
        }
    }
    EXPECT_EQ(CreatedControls(false).size(), 33u);
    EXPECT_EQ(CreatedControls(true).size(), 26u);
    EXPECT_EQ(window->centralWidget()->height(), kFullClientHeight);
    // Edges gives a rectangle by its edges; the list's top 46 and bottom edge 313 match the first
    // Places row, and the bottom buttons sit at 325, 12 lower.
    EXPECT_EQ(window->control(ctl::kTrackList)->geometry(), Edges(207, 46, 620, 313));
    EXPECT_EQ(window->control(ctl::kControlsFrame)->geometry(), Edges(10, 185, 194, 364));
    for (std::size_t i = 0; i < std::size(kBottomOrder); ++i) {
        EXPECT_EQ(window->control(kBottomOrder[i])->pos(), QPoint(kBottomLeft[i], 325));
    }
    EXPECT_EQ(window->width(), kClientWidth);
}

// 100 more pixels go to the list: bottom edge 313 + 100 = 413, the Open button at 413 + kListGap =
// 425, the event list ending 20 above at 393.
TEST_F(WindowTest, TheListAndTheBottomButtonsFollowTheWindowsHeight) {
    window->resize(window->width(), window->height() + 100);
    const QRect list = window->control(ctl::kTrackList)->geometry();
    EXPECT_EQ(list.bottom() + 1, 413);
    EXPECT_EQ(window->control(ctl::kOpenButton)->y(), list.bottom() + 1 + kListGap);
    EXPECT_EQ(window->control(ctl::kEventList)->geometry().bottom() + 1, 393);
}

// screenHeight is set before the base SetUp, which hands it to the window's options as it builds
// the window.
class SmallScreenTest : public WindowTest {
protected:
    void SetUp() override {
        screenHeight = 400;
        WindowTest::SetUp();
    }
};

// At 400 pixels the seven controls below are never created, the controls frame ends at 251 and the
// list runs to the client's bottom less kListGap.
TEST_F(SmallScreenTest, HasNoBottomButtonsNoReelAndTheListTakesTheRest) {
    ASSERT_TRUE(window->smallScreen());
    for (int id : {ctl::kOpenButton, ctl::kSaveButton, ctl::kSaveAsButton, ctl::kNewButton,
                   ctl::kHelpButton, ctl::kControlsRule, ctl::kReelArea}) {
        EXPECT_EQ(window->control(id), nullptr) << id;
    }
    for (int id : CreatedControls(true)) {
        EXPECT_NE(window->control(id), nullptr) << id;
    }
    EXPECT_EQ(window->control(ctl::kControlsFrame)->geometry().bottom() + 1, 251);
    const int client = window->centralWidget()->height();
    EXPECT_EQ(window->control(ctl::kTrackList)->geometry().bottom() + 1, client - kListGap);
    EXPECT_LE(window->height(), 400);
    // The File commands stay in the menu.
    EXPECT_TRUE(window->mainMenu().shown(cmd::kOpen));
    EXPECT_TRUE(window->mainMenu().shown(cmd::kSave));
    // The transport does not turn a reel that is not there.
    window->showReelFrame(1);
    EXPECT_EQ(window->reelFrame(), -1);
}

// One row of the layout table, in client pixels; buttonsTop is checked only for the full layout.
struct PlaceCase {
    bool small;
    int clientHeight;
    int listBottom;
    int buttonsTop;
};

class Places : public ::testing::TestWithParam<PlaceCase> {};

// PlaceControls works from the layout kind and client height alone. The event list ends 20 above
// the list's bottom edge and Back starts one pixel lower, 19 above it.
TEST_P(Places, KeepTheListAndTheButtonsTwelvePixelsApart) {
    const PlaceCase& c = GetParam();
    const MainWindowPlaces p = PlaceControls(c.small, c.clientHeight);
    EXPECT_EQ(p.trackList.top(), 46);
    EXPECT_EQ(p.trackList.bottom() + 1, c.listBottom);
    EXPECT_EQ(p.eventList.bottom() + 1, c.listBottom - 20);
    EXPECT_EQ(p.backButton.top(), c.listBottom - 19);
    if (!c.small) {
        EXPECT_EQ(p.bottomButtonsTop, c.buttonsTop);
    }
}

// Full layout: 476 gives 413, 63 above the bottom, and the buttons 12 below the list; 50 would
// give -13, so the list is held at 106. Small layout: 360 gives 348, 12 above the bottom.
INSTANTIATE_TEST_SUITE_P(Table, Places,
                         ::testing::Values(PlaceCase{false, kFullClientHeight, 313, 325},
                                           PlaceCase{false, 476, 413, 425},
                                           PlaceCase{false, 50, 106, 118}, // never below a few rows
                                           PlaceCase{true, 360, 348, 0}));

// Transport ids 500 to 504 each have an up and a differing pressed picture of
// kTransportButtonSize, 505 none; file ids 1 and 8 to 12 have pictures, 13 none; neighbouring reel
// frames differ and frame 3 draws as frame 0.
TEST(TransportArtwork, DrawsEveryButtonUpAndPressedAndThreeReelFrames) {
    for (int id = 500; id <= 504; ++id) {
        const QPixmap up = TransportButtonPicture(id, false);
        const QPixmap down = TransportButtonPicture(id, true);
        EXPECT_EQ(up.deviceIndependentSize().toSize(), kTransportButtonSize) << id;
        EXPECT_NE(up.toImage(), down.toImage()) << id;
    }
    EXPECT_TRUE(TransportButtonPicture(505, false).isNull());
    for (int id : {1, 8, 9, 10, 11, 12}) {
        EXPECT_FALSE(FileButtonPicture(id).isNull()) << id;
    }
    EXPECT_TRUE(FileButtonPicture(13).isNull());
    const QImage f0 = ReelPicture(0).toImage();
    const QImage f1 = ReelPicture(1).toImage();
    const QImage f2 = ReelPicture(2).toImage();
    EXPECT_EQ(ReelPicture(0).deviceIndependentSize().toSize(), kReelAreaSize);
    EXPECT_NE(f0, f1);
    EXPECT_NE(f1, f2);
    EXPECT_EQ(ReelPicture(3).toImage(), f0);
}

} // namespace
} // namespace sequencer::ui::test
