// The event dialog (template 400) as the event list runs it: opened by a
// double click to edit an event, by Insert Event to enter a new one, its
// kind buttons and bars, and the buttons that end it.

#include "sequencer/program/event_list_dialog.h"
#include "sequencer/model/tests/song_test_support.h"
#include "sequencer/ui/event_dialog_view.h"
#include "sequencer/ui/event_list_window.h"
#include "sequencer/ui/tests/event_views_rig_test.h"

#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QToolButton>

namespace sequencer::ui::test {
namespace {

using sequencer::test::Events;

// File-local helpers. This Press clicks a QPushButton, where the shared header's Press looks for a
// K3Button.
QString Text(QWidget* dialog, int id) {
    return Control<QLabel>(dialog, id)->text();
}
QScrollBar* Bar(QWidget* dialog, int id) {
    return Control<QScrollBar>(dialog, id);
}
void Press(QWidget* dialog, int id) {
    QTest::mouseClick(Control<QPushButton>(dialog, id), Qt::LeftButton);
}

class EventDialogTest : public EventViewsTest {
protected:
    void SetUp() override {
        EventViewsTest::SetUp();
        PutOneOfEachKind(kSpareTrack);
        program->OpenEventList();
        window = std::make_unique<EventListWindow>(*program);
        window->resize(413, 8 * window->lineHeight());
        window->show();
    }
    void TearDown() override {
        window.reset();
        EventViewsTest::TearDown();
    }
    // Each click lands 2 pixels into the given line. The four events follow the order of a real
    // double click: press, release, double-click, release.
    void DoubleClickLine(int line) {
        const QPoint at(50, line * window->lineHeight() + 2);
        SendMouse(window.get(), QEvent::MouseButtonPress, at, true);
        SendMouse(window.get(), QEvent::MouseButtonRelease, at, false);
        SendMouse(window.get(), QEvent::MouseButtonDblClick, at, true);
        SendMouse(window.get(), QEvent::MouseButtonRelease, at, false);
    }

    std::unique_ptr<EventListWindow> window;
};

TEST_F(EventDialogTest, DoubleClickEditsTheNoteIntoAProgramChange) {
    bool seen = false;
    WhenDialogIsUp([&](QWidget* d) {
        seen = true;
        EXPECT_EQ(d->objectName(), "400");
        EXPECT_EQ(d->windowTitle(), "Edit Midi Event");
        EXPECT_EQ(Control<QLineEdit>(d, 403)->text(), "0001");
        EXPECT_EQ(Control<QLineEdit>(d, 405)->text(), "001");
        EXPECT_TRUE(Control<QRadioButton>(d, 409)->isChecked());
        EXPECT_EQ(Text(d, 419), "Pitch");
        EXPECT_EQ(Text(d, 421), "C 5");
        EXPECT_EQ(Text(d, 422), "Velocity");
        EXPECT_EQ(Text(d, 424), "100");
        EXPECT_EQ(Text(d, 427), "120");
        EXPECT_FALSE(Bar(d, 423)->isHidden());

        ClickButton(d, 412);
        EXPECT_EQ(Text(d, 419), "Patch Number");
        EXPECT_TRUE(Bar(d, 423)->isHidden());
        EXPECT_TRUE(Bar(d, 426)->isHidden());
        QScrollBar* patch = Bar(d, 420);
        EXPECT_EQ(patch->minimum(), 1);
        EXPECT_EQ(patch->maximum(), 128);
        patch->triggerAction(QAbstractSlider::SliderToMinimum);
        for (int i = 0; i < 4; ++i) {
            patch->triggerAction(QAbstractSlider::SliderSingleStepAdd);
        }
        EXPECT_EQ(patch->value(), 5);
        EXPECT_EQ(Text(d, 421), "5");
        Press(d, 1);
    });
    DoubleClickLine(0);
    ASSERT_TRUE(seen);
    const auto events = Events(song(), kSpareTrack);
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].kind, kProgramKind);
    EXPECT_EQ(events[0].data1, 4);
    EXPECT_EQ(events[0].time, 0u);
    EXPECT_EQ(song().unchanged, 0);
    // Scrolls the list to its top so that lines()[0] is the first event.
    program->eventList().Scroll(EventList::ScrollAction::Top);
    EXPECT_EQ(program->eventList().lines()[0], "0001 : 001 : 000\tPatch\t 1\t  5            ");
}

// One way of ending the dialog, with the event count expected afterwards and the kind expected at
// index 1.
struct EndCase {
    const char* name;
    std::function<void(QWidget*)> end;
    std::size_t eventsAfter;
    std::uint8_t firstKindAfter;
};

class EventDialogEnds : public EventDialogTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(EventDialogEnds, CancelEscapeAndDelete) {
    song().unchanged = 1;
    WhenDialogIsUp([](QWidget* d) {
        // A change that only OK would store.
        ClickButton(d, 412);
        GetParam().end(d);
    });
    DoubleClickLine(1);
    const auto events = Events(song(), kSpareTrack);
    EXPECT_EQ(events.size(), GetParam().eventsAfter);
    EXPECT_EQ(events[1].kind, GetParam().firstKindAfter);
    EXPECT_EQ(song().unchanged, GetParam().eventsAfter == 6 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EventDialogEnds,
    ::testing::Values(EndCase{"cancel", [](QWidget* d) { Press(d, 2); }, 6, kControlKind},
                      EndCase{"escape", [](QWidget* d) { QTest::keyClick(d, Qt::Key_Escape); }, 6,
                              kControlKind},
                      EndCase{"delete", [](QWidget* d) { Press(d, 14); }, 5, kProgramKind}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(EventDialogTest, ThePitchWheelBarAndTheTimeFieldsMakeTheEvent) {
    WhenDialogIsUp([](QWidget* d) {
        EXPECT_TRUE(Control<QRadioButton>(d, 414)->isChecked());
        EXPECT_EQ(Text(d, 419), "Pitch Wheel Value");
        QScrollBar* wheel = Bar(d, 420);
        EXPECT_EQ(wheel->value(), 0);
        wheel->triggerAction(QAbstractSlider::SliderToMinimum);
        EXPECT_EQ(Text(d, 421), "-8128");
        // The spin of the beat field steps the text the model holds.
        QTest::mouseClick(Control<support::ui::K3Spin>(d, 406)->upArrow(), Qt::LeftButton);
        EXPECT_EQ(Control<QLineEdit>(d, 405)->text(), "2");
        auto* measure = Control<QLineEdit>(d, 403);
        measure->selectAll();
        QTest::keyClicks(measure, "3");
        Press(d, 1);
    });
    DoubleClickLine(3); // the pitch wheel at 0002:001:000
    const auto events = Events(song(), kSpareTrack);
    ASSERT_EQ(events.size(), 6u);
    const EventRecord& wheel = events.back();
    EXPECT_EQ(wheel.kind, kPitchWheelKind);
    // -8128 + 8192 = 64: data1 64, data2 0.
    EXPECT_EQ(wheel.data1, 64);
    EXPECT_EQ(wheel.data2, 0);
    // Measure 3, beat 2 of the minuet's 3/4: 2 x 360 + 120.
    EXPECT_EQ(wheel.time, 840u);
}

// From velocity 100 a page step gives 112, and two more stop at 127. The channel bar's page step
// shows 13, which is stored as channel 12.
TEST_F(EventDialogTest, BarsPageByTwelveWithinTheirRanges) {
    WhenDialogIsUp([](QWidget* d) {
        QScrollBar* velocity = Bar(d, 423);
        velocity->triggerAction(QAbstractSlider::SliderPageStepAdd);
        EXPECT_EQ(velocity->value(), 112);
        velocity->triggerAction(QAbstractSlider::SliderPageStepAdd);
        velocity->triggerAction(QAbstractSlider::SliderPageStepAdd);
        EXPECT_EQ(velocity->value(), 127);
        EXPECT_EQ(Text(d, 424), "127");
        QScrollBar* channel = Bar(d, 417);
        channel->triggerAction(QAbstractSlider::SliderPageStepAdd);
        EXPECT_EQ(Text(d, 418), "13");
        Press(d, 1);
    });
    DoubleClickLine(0);
    const auto events = Events(song(), kSpareTrack);
    EXPECT_EQ(events[0].data2, 127);
    EXPECT_EQ(events[0].channel, 12);
}

TEST_F(EventDialogTest, InsertEventEntersANoteFirstAtThePositionAndReopensWhereLeft) {
    // Clicking the second line puts the song position at 0001:002:000.
    SendMouse(window.get(), QEvent::MouseButtonPress, QPoint(50, window->lineHeight() + 2), true);
    SendMouse(window.get(), QEvent::MouseButtonRelease, QPoint(50, window->lineHeight() + 2),
              false);
    ASSERT_EQ(song().songPosition, 120u);
    QPoint left;
    WhenDialogIsUp([&](QWidget* d) {
        EXPECT_EQ(d->windowTitle(), "Insert New Event");
        EXPECT_EQ(Control<QLineEdit>(d, 405)->text(), "002");
        EXPECT_EQ(Text(d, 418), "1");
        EXPECT_EQ(Text(d, 421), "E 5");
        EXPECT_EQ(Text(d, 424), "64");
        EXPECT_EQ(Text(d, 427), "120");
        d->move(37, 41);
        left = d->pos();
        Press(d, 1);
    });
    program->Command(cmd::kInsertEvent);
    // The window is refreshed before the test reads the list's first line.
    window->refresh();
    const auto events = Events(song(), kSpareTrack);
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[1], (EventRecord{120, 120, kNoteKind, 0, 64, 64}));
    EXPECT_EQ(events[2].kind, kControlKind);
    EXPECT_EQ(program->eventList().lines()[0],
              "0001 : 002 : 000\tNote On\t 1\tE 5\t 64\t  120            ");

    QPoint again;
    WhenDialogIsUp([&](QWidget* d) {
        again = d->pos();
        Press(d, 2);
    });
    program->Command(cmd::kInsertEvent);
    EXPECT_EQ(again, left);
    EXPECT_EQ(Events(song(), kSpareTrack).size(), 7u);
}

TEST_F(EventDialogTest, DoubleClickBelowTheLastEventOpensNothing) {
    bool opened = false;
    // Should a dialog come up, this closes it so that the test fails, not hangs.
    QTimer::singleShot(0, [&] {
        if (QWidget* d = QApplication::activeModalWidget()) {
            opened = true;
            d->close();
        }
    });
    DoubleClickLine(7);
    // If no dialog came up, this runs the queued check. If one had come up, the check would
    // already have run inside its modal loop and closed it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened);
    EXPECT_EQ(Events(song(), kSpareTrack).size(), 6u);
}

} // namespace
} // namespace sequencer::ui::test
