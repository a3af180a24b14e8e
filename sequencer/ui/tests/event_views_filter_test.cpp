// The event filter dialog (template 300) as Event Filter (601) runs it: its
// controls show the transport's filter, OK stores what they say, and a track
// number outside 1-64 keeps it open with message 14.

#include "sequencer/transport/event_filter.h"
#include "sequencer/transport/transport.h"
#include "sequencer/ui/tests/event_views_rig_test.h"
#include "support/error_handler.h"

#include <QCheckBox>
#include <QLineEdit>

namespace sequencer::ui::test {
namespace {

using sequencer::test::Showed;

class EventFilterViewTest : public EventViewsTest {
protected:
    // Returned by reference, so the checks after each Command read what the dialog stored in the
    // transport itself.
    EventFilter& filter() { return program->transport()->filter; }
    // Selecting all and deleting first makes the typed text replace the field's contents; typing
    // "5" over the shown "1" without it would leave "15".
    static void SetField(QWidget* d, int id, const char* text) {
        auto* edit = Control<QLineEdit>(d, id);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, text);
    }
    static void Press(QWidget* d, int id) {
        QTest::mouseClick(Control<QPushButton>(d, id), Qt::LeftButton);
    }
};

TEST_F(EventFilterViewTest, ShowsTheFilterAndOkStoresTheControls) {
    ASSERT_NE(program->transport(), nullptr);
    // Set to 1 beforehand so that the later check for 0 shows that OK marked the song as changed.
    song().unchanged = 1;
    bool seen = false;
    // Queued before the Command because the dialog runs modally inside it; seen shows the handler
    // ran and the command did not return without a dialog.
    WhenDialogIsUp([&](QWidget* d) {
        seen = true;
        EXPECT_EQ(d->objectName(), "300");
        EXPECT_EQ(d->windowTitle(), "Allow These Incoming Events");
        for (int id : {301, 303, 304, 305, 306, 307}) {
            EXPECT_TRUE(Control<QCheckBox>(d, id)->isChecked()) << id;
        }
        EXPECT_EQ(Control<QCheckBox>(d, 301)->text(), "Note ons");
        EXPECT_EQ(Control<QCheckBox>(d, 306)->text(), "Channel pressure - after touch");
        EXPECT_FALSE(Control<QCheckBox>(d, 308)->isChecked());
        EXPECT_EQ(Control<QCheckBox>(d, 308)->text(), "Map Midi Channels to Tracks");
        for (int id = 309; id <= 324; ++id) {
            EXPECT_EQ(Control<QLineEdit>(d, id)->text(), "1") << id;
        }
        // Each click toggles its box: 301 and 306 go from checked to unchecked, and 308 from
        // unchecked to checked.
        ClickButton(d, 301);
        ClickButton(d, 306);
        ClickButton(d, 308);
        SetField(d, 311, "5");
        SetField(d, 324, "64");
        Press(d, 1);
    });
    program->Command(cmd::kEventFilter);
    ASSERT_TRUE(seen);
    EXPECT_FALSE(filter().noteOns);
    EXPECT_FALSE(filter().channelPressure);
    EXPECT_TRUE(filter().patchChanges);
    EXPECT_TRUE(filter().keyPressure);
    EXPECT_TRUE(filter().mapChannelsToTracks);
    // Fields 309 to 324 hold one track each, stored one lower: field 311 with "5" lands in entry 2
    // as 4, and field 324 with "64" lands in entry 15 as 63.
    EXPECT_EQ(filter().channelToTrackMap[2], 4);
    EXPECT_EQ(filter().channelToTrackMap[15], 63);
    EXPECT_EQ(filter().channelToTrackMap[0], 0);
    EXPECT_EQ(song().unchanged, 0);

    // Opened again, it shows what was stored.
    WhenDialogIsUp([](QWidget* d) {
        EXPECT_FALSE(Control<QCheckBox>(d, 301)->isChecked());
        EXPECT_TRUE(Control<QCheckBox>(d, 308)->isChecked());
        EXPECT_EQ(Control<QLineEdit>(d, 311)->text(), "5");
        Press(d, 2);
    });
    program->Command(cmd::kEventFilter);
}

class WrongTrack : public EventFilterViewTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(WrongTrack, KeepsTheDialogOpenOnTheFieldAndStoresNothing) {
    bool stayedOpen = false;
    QWidget* focused = nullptr;
    WhenDialogIsUp([&](QWidget* d) {
        ClickButton(d, 303);
        SetField(d, 312, "7");
        SetField(d, 315, GetParam());
        Press(d, 1);
        // Read inside the handler right after OK, so a visible dialog here means the track check
        // refused to close it.
        stayedOpen = d->isVisible();
        focused = d->focusWidget();
        EXPECT_EQ(focused, Control(d, 315));
        Press(d, 2);
    });
    program->Command(cmd::kEventFilter);
    EXPECT_TRUE(stayedOpen);
    EXPECT_TRUE(Showed(boxes, 14, support::RangeParam(1, 64)));
    // Neither the click on 303 nor the valid 7 in field 312 (entry 3) is stored, because the
    // refused OK is followed by the second button.
    EXPECT_TRUE(filter().patchChanges);
    EXPECT_EQ(filter().channelToTrackMap[3], 0);
}

// Two values just outside 1-64, an empty field and one that is not a number.
INSTANTIATE_TEST_SUITE_P(Table, WrongTrack, ::testing::Values("0", "65", "", "x"));

} // namespace
} // namespace sequencer::ui::test
