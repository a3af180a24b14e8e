// Input in the main window: track rows chosen by mouse and keys, the Mute box
// following the current track, the accelerators, double clicks, the event
// list's place, the tempo spin and the repeating Fast Forward button.

#include "sequencer/program/program.h"
#include "sequencer/ui/main_window_controls.h"
#include "sequencer/ui/main_window_layout.h"
#include "sequencer/ui/main_window_menu.h"
#include "sequencer/ui/tests/main_window_rig_test.h"
#include "sequencer/ui/track_list_view.h"

#include <QCheckBox>
#include <QMouseEvent>
#include <QTest>
#include <QToolButton>

namespace sequencer::ui::test {
namespace {

// Centre of a row in the viewport's coordinates, where these tests send their clicks, so a click
// lands inside that row whatever its height.
QPoint RowCentre(TrackListView* list, int row) {
    return list->visualItemRect(list->item(row)).center();
}

// Row 4 by mouse, Down to 5, two Ups to 3; End reaches 63, the last of 64 rows, and Home row 0.
// Each key moves the program's current track, not only the list's highlight.
TEST_F(WindowTest, RowsAreChosenByMouseAndKeys) {
    TrackListView* list = window->trackList();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 4));
    EXPECT_EQ(program->currentTrack(), 4);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(program->currentTrack(), 5);
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_EQ(program->currentTrack(), 3);
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(program->currentTrack(), 63);
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_EQ(program->currentTrack(), 0);
    // A selection the program makes shows in the list.
    program->SelectTrack(9);
    // The check comes after an explicit refresh of the window, not straight after SelectTrack.
    window->refresh();
    EXPECT_EQ(list->currentRow(), 9);
}

// Mute set on track 2 shows in three places: the check box, the Mute menu item's check and the
// row's text. Down to track 3, which is not muted, clears both checks, and Up brings them back, so
// they are read from the current track each time.
TEST_F(WindowTest, TheMuteBoxAndTheMenuChecksFollowTheCurrentTrack) {
    TrackListView* list = window->trackList();
    auto* mute = qobject_cast<QCheckBox*>(window->control(ctl::kMuteBox));
    ASSERT_NE(mute, nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 2));
    QTest::mouseClick(mute, Qt::LeftButton);
    EXPECT_EQ(program->song().tracks[2].mute(), 1);
    EXPECT_TRUE(mute->isChecked());
    EXPECT_TRUE(window->mainMenu().action(cmd::kMute)->isChecked());
    // The Mute column sits between tabs, so the whole cell reads Yes.
    EXPECT_NE(program->TrackRow(2).find("\tYes\t"), std::string::npos);
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_FALSE(mute->isChecked());
    EXPECT_FALSE(window->mainMenu().action(cmd::kMute)->isChecked());
    QTest::keyClick(list, Qt::Key_Up);
    EXPECT_TRUE(mute->isChecked());
}

// Each F moves 120 ticks: two give 240, shown as beat 3 of bar 1 since 0 shows as beat 1. W goes
// back to 0.
TEST_F(WindowTest, AcceleratorsSendTheirCommandsFromAnyControl) {
    TrackListView* list = window->trackList();
    QTest::keyClick(list, Qt::Key_F);
    QTest::keyClick(list, Qt::Key_F);
    EXPECT_EQ(program->song().songPosition, 240u);
    EXPECT_EQ(Text(ctl::kPositionText), "0001 : 003 : 000");
    QTest::keyClick(list, Qt::Key_W);
    EXPECT_EQ(program->song().songPosition, 0u);
    EXPECT_EQ(Text(ctl::kPositionText), "0001 : 001 : 000");
    // Letters are commands, not a search in the list.
    QTest::keyClick(list, Qt::Key_F);
    // Row 0 stays current and the position gains one step of 120 ticks.
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(program->song().songPosition, 120u);
    // Ctrl+F1 goes to the first marker (the song's start in a new song).
    QTest::keyClick(list, Qt::Key_F1, Qt::ControlModifier);
    EXPECT_EQ(program->song().songPosition, 0u);
    // A key the table does not name does nothing.
    QTest::keyClick(list, Qt::Key_Q);
    EXPECT_EQ(program->song().songPosition, 0u);
}

// Track settings and Go To are judged by the help context each dialog sets. Then a row's double
// click swaps the track list for the event list: list hidden, events and Back shown, Insert Event
// enabled and the header turned into the event columns for track 1.
TEST_F(WindowTest, DoubleClicksOpenTheTrackSettingsTheGotoAndTheEventList) {
    // The dialogs are cancelled (no views in this test); their help contexts tell they ran.
    QTest::mouseDClick(window->control(ctl::kListHeader), Qt::LeftButton);
    EXPECT_EQ(program->helpContext(), kTrackHelpContext);
    QTest::mouseDClick(window->control(ctl::kPositionText), Qt::LeftButton);
    EXPECT_EQ(program->helpContext(), kTimeHelpContext);

    // Any widget serves as the event list's view; it is given before the double click so there is
    // one to show.
    auto* view = new QLabel(QStringLiteral("events"));
    window->setEventListView(view);
    TrackListView* list = window->trackList();
    // A double click as the mouse makes it: a click, then the second press.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 0));
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, RowCentre(list, 0));
    EXPECT_TRUE(program->eventList().shown());
    EXPECT_FALSE(list->isVisible());
    EXPECT_TRUE(window->control(ctl::kEventList)->isVisible());
    EXPECT_TRUE(view->isVisible());
    EXPECT_TRUE(window->control(ctl::kBackButton)->isVisible());
    EXPECT_TRUE(window->mainMenu().action(cmd::kInsertEvent)->isEnabled());
    auto* header = qobject_cast<QLabel*>(window->control(ctl::kListHeader));
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->text().toStdString(),
              " Track # 1  Time    Event Type  Chan  Pitch  Volume  Duration");
    // The header does not open the track settings while the events show.
    program->Command(cmd::kRewind);
    QTest::mouseDClick(window->control(ctl::kListHeader), Qt::LeftButton);
    EXPECT_NE(program->helpContext(), kTrackHelpContext);

    // Back undoes each step: events hidden, list shown, Back hidden, and the header is the
    // program's track list header again.
    QTest::mouseClick(window->control(ctl::kBackButton), Qt::LeftButton);
    EXPECT_FALSE(program->eventList().shown());
    EXPECT_TRUE(list->isVisible());
    EXPECT_FALSE(window->control(ctl::kBackButton)->isVisible());
    EXPECT_EQ(header->text().toStdString(), program->TrackListHeader());
}

// Up once gives 101 and two Downs give 99, so the tempo starts at 100 and moves by one per arrow.
TEST_F(WindowTest, TheTempoSpinStepsTheTempo) {
    auto* spin = qobject_cast<support::ui::K3Spin*>(window->control(ctl::kTempoSpin));
    ASSERT_NE(spin, nullptr);
    QTest::mouseClick(spin->upArrow(), Qt::LeftButton);
    EXPECT_EQ(Text(ctl::kTempoText), "101");
    QTest::mouseClick(spin->downArrow(), Qt::LeftButton);
    QTest::mouseClick(spin->downArrow(), Qt::LeftButton);
    EXPECT_EQ(Text(ctl::kTempoText), "99");
}

// The button's object name is its id as text. Pressing only marks it held; each repeat() then
// moves 120 ticks, so three give 360, shown as beat 4 of bar 1.
TEST_F(WindowTest, FastForwardRepeatsWhileHeldInsideAndPausesOutside) {
    FastForwardButton* ff = window->fastForward();
    ASSERT_NE(ff, nullptr);
    EXPECT_EQ(ff->objectName(), "504");
    QTest::mousePress(ff, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(ff->held());
    EXPECT_EQ(program->song().songPosition, 0u) << "pressing alone moves nothing";
    ff->repeat();
    ff->repeat();
    ff->repeat();
    EXPECT_EQ(program->song().songPosition, 360u);
    EXPECT_EQ(Text(ctl::kPositionText), "0001 : 004 : 000");

    // Leaving the button pauses; coming back resumes.
    QMouseEvent out(QEvent::MouseMove, QPointF(-20, 5), ff->mapToGlobal(QPointF(-20, 5)),
                    Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // A move with the left button still down and the pointer 20 pixels left of the button; after
    // it repeat() moves nothing.
    QApplication::sendEvent(ff, &out);
    EXPECT_FALSE(ff->pointerInside());
    ff->repeat();
    EXPECT_EQ(program->song().songPosition, 360u);
    // Back inside, one repeat() adds 120 again: 360 to 480.
    QMouseEvent in(QEvent::MouseMove, QPointF(5, 5), ff->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(ff, &in);
    ff->repeat();
    EXPECT_EQ(program->song().songPosition, 480u);

    // Once released, repeat() moves nothing and the position stays at 480.
    QTest::mouseRelease(ff, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(ff->held());
    ff->repeat();
    EXPECT_EQ(program->song().songPosition, 480u);
}

// Keys get short names: P, Esc, Space, Ins, Del, F5. Return has no name and gives an empty string.
TEST(AcceleratorKeys, AreNamedAsTheTableNamesThem) {
    EXPECT_EQ(AcceleratorKeyName(Qt::Key_P), "P");
    EXPECT_EQ(AcceleratorKeyName(Qt::Key_Escape), "Esc");
    EXPECT_EQ(AcceleratorKeyName(Qt::Key_Space), "Space");
    EXPECT_EQ(AcceleratorKeyName(Qt::Key_Insert), "Ins");
    EXPECT_EQ(AcceleratorKeyName(Qt::Key_Delete), "Del");
    EXPECT_EQ(AcceleratorKeyName(Qt::Key_F5), "F5");
    EXPECT_EQ(AcceleratorKeyName(Qt::Key_Return), "");
}

} // namespace
} // namespace sequencer::ui::test
