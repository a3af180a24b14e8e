#pragma once
// Shared by the event views' tests: one QApplication on the offscreen
// platform, a started program over the real K3_MULTI driver on the virtual
// clock (sequencer/program/tests/program_rig_test.h) with the minuet loaded through
// File Open, the dialogs run by their real Qt views, and helpers that act on
// a modal dialog once it is up and send mouse events.

#include "platform/tests/offscreen_qt_env.h"
#include "sequencer/program/tests/program_rig_test.h"
#include "sequencer/model/track_ops.h"
#include "sequencer/ui/event_views.h"
#include "support/ui/dialog_views.h"
#include "support/ui/k3_controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QImage>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

namespace sequencer::ui::test {

// Runs `act` on the modal dialog as soon as its own event loop runs; gives up
// after many turns so a dialog that never shows fails the test, not hangs it.
inline void WhenDialogIsUp(std::function<void(QWidget* dialog)> act, int turnsLeft = 1000) {
    QTimer::singleShot(0, [act = std::move(act), turnsLeft]() mutable {
        QWidget* dialog = QApplication::activeModalWidget();
        if (dialog != nullptr) {
            act(dialog);
        } else if (turnsLeft > 0) {
            WhenDialogIsUp(std::move(act), turnsLeft - 1);
        } else {
            ADD_FAILURE() << "no modal dialog came up";
        }
    });
}

template <class W = QWidget>
W* Control(QWidget* parent, int id) {
    W* found = parent->findChild<W*>(QString::number(id));
    EXPECT_NE(found, nullptr) << "control " << id;
    return found;
}

// Clicks a button where a user would: a check box or radio button on its
// mark at the left (its label may end well before its middle).
inline void ClickButton(QAbstractButton* button) {
    ASSERT_NE(button, nullptr);
    const bool marked = qobject_cast<QCheckBox*>(button) != nullptr ||
                        qobject_cast<QRadioButton*>(button) != nullptr;
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier,
                      marked ? QPoint(8, button->height() / 2) : button->rect().center());
}
inline void ClickButton(QWidget* parent, int id) {
    ClickButton(Control<QAbstractButton>(parent, id));
}

// A mouse event of the left button sent straight to `widget` (the buttons
// held go with each move, as a real drag's do).
inline void SendMouse(QWidget* widget, QEvent::Type type, QPoint at, bool held) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), QPointF(widget->mapToGlobal(at)), button,
                      held ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

// The widget as it is painted now.
inline QImage Grab(QWidget* widget) {
    return widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The program started over the driver rig, with its dialogs shown by the Qt
// views and the minuet (a real standard MIDI file of three tracks) loaded.
class EventViewsTest : public sequencer::test::ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        RegisterEventViews();
        // Made after the scripted port of the base, so the views answer.
        qtDialogs = std::make_unique<support::ui::QtDialogPort>();
        files.then(1, std::string(SONAVEL_EXAMPLES_DIR) + "/minuet.mid");
        program->Command(cmd::kOpen);
        ASSERT_NE(song().title.find("minuet.mid"), std::string::npos) << song().title;
        boxes.shown.clear();
    }
    void TearDown() override {
        qtDialogs.reset();
        ProgramTest::TearDown();
    }

    // The track of the minuet with the most events.
    int BusiestTrack() {
        int best = 0;
        for (int t = 0; t < kTrackCount; ++t) {
            if (song().tracks[static_cast<std::size_t>(t)].eventCount() >
                song().tracks[static_cast<std::size_t>(best)].eventCount()) {
                best = t;
            }
        }
        return best;
    }

    // One event of each kind the list shows, in an empty track of the minuet,
    // which becomes the current track.
    void PutOneOfEachKind(int track) {
        ASSERT_EQ(song().tracks[static_cast<std::size_t>(track)].eventCount(), 0u);
        const EventRecord events[] = {
            {0, 120, kNoteKind, 0, 60, 100},          {120, 0, kControlKind, 1, 7, 90},
            {240, 0, kProgramKind, 2, 4, 0},          {360, 0, kPitchWheelKind, 3, 0, 64},
            {480, 0, kChannelPressureKind, 4, 33, 0}, {600, 0, kKeyPressureKind, 5, 61, 20}};
        for (const EventRecord& e : events) {
            ASSERT_TRUE(InsertEvent(song(), track, e));
        }
        song().store().ReleasePage();
        program->SelectTrack(track);
    }

    std::unique_ptr<support::ui::QtDialogPort> qtDialogs;
};

// An empty track of the minuet.
inline constexpr int kSpareTrack = 10;

} // namespace sequencer::ui::test
