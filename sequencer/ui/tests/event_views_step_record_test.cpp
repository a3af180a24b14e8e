// The step-record window over the program's step recording: it comes up with
// Step Record, takes Tab, Space and Enter itself, enters the chords that the
// driver's broadcasts bring, follows the note value buttons and goes with OK.

#include "drivers/contract/driver_contract.h"
#include "platform/messages.h"
#include "platform/mmsystem.h"
#include "sequencer/model/tests/song_test_support.h"
#include "sequencer/ui/step_record_window.h"
#include "sequencer/ui/tests/event_views_rig_test.h"

#include <QKeySequence>
#include <QLineEdit>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalSpy>
#include <QToolButton>

namespace sequencer::ui::test {
namespace {

using sequencer::test::Events;

class StepRecordWindowTest : public EventViewsTest {
protected:
    // Window and spies are made before Step Record runs, so the spy sees the first shownChanged
    // and the window can come up with the command.
    void SetUp() override {
        EventViewsTest::SetUp();
        window = std::make_unique<StepRecordWindow>(*program);
        shown = std::make_unique<QSignalSpy>(window.get(), &StepRecordWindow::shownChanged);
        changed = std::make_unique<QSignalSpy>(window.get(), &StepRecordWindow::songChanged);
        // The empty spare track is the current one, so every event the tests find there was
        // entered by step recording.
        program->SelectTrack(kSpareTrack);
        program->Command(cmd::kStepRecord);
        ASSERT_TRUE(program->stepRecord().shown());
    }
    void TearDown() override {
        // The spies watch the window, so they are destroyed before it.
        shown.reset();
        changed.reset();
        window.reset();
        EventViewsTest::TearDown();
    }
    QString Field(int id) { return Control<QLineEdit>(window.get(), id)->text(); }
    QRadioButton* Radio(int id) { return Control<QRadioButton>(window.get(), id); }
    void Click(int id) { ClickButton(window.get(), id); }
    // Posts what the driver posts for a chord played and let go, and delivers it.
    void BroadcastChord(std::initializer_list<int> notes, int channel, int velocity) {
        const platform::UINT noteOn = platform::RegisterWindowMessage(drivers::SV30NOTEON);
        const platform::UINT allOff = platform::RegisterWindowMessage(drivers::SV30ALLOFF);
        for (int n : notes) {
            ASSERT_TRUE(platform::PostMessage(
                platform::HWND_BROADCAST, noteOn, static_cast<platform::WPARAM>(n),
                static_cast<platform::LPARAM>(platform::MAKELONG(
                    static_cast<platform::WORD>(channel), static_cast<platform::WORD>(velocity)))));
        }
        ASSERT_TRUE(platform::PostMessage(platform::HWND_BROADCAST, allOff, 0, 0));
        rig->Pump();
    }

    std::unique_ptr<StepRecordWindow> window;
    std::unique_ptr<QSignalSpy> shown, changed;
};

TEST_F(StepRecordWindowTest, StepRecordBringsTheWindowUpWithTheModelsFields) {
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Step Recording");
    ASSERT_EQ(shown->count(), 1);
    EXPECT_EQ(shown->at(0).at(0).toBool(), true);
    // The step field starts at 60, and 817 is the only value button checked.
    EXPECT_EQ(Field(811), "60");
    EXPECT_EQ(Field(812), "0001");
    EXPECT_EQ(Field(813), "001");
    EXPECT_EQ(Field(814), "000");
    for (int id = 815; id <= 822; ++id) {
        EXPECT_EQ(Radio(id)->isChecked(), id == 817) << id;
    }
    // Focus starts on the step field, which Space and Tab then act on.
    EXPECT_EQ(window->focusWidget(), Control(window.get(), 811));
    // The table's places, in dialog units.
    EXPECT_EQ(window->size(), window->toPixels(0, 0, 155, 224).size());
    EXPECT_EQ(Control(window.get(), 1)->geometry(), window->toPixels(30, 190, 45, 18));
    EXPECT_EQ(Control(window.get(), 813)->geometry(), window->toPixels(64, 48, 18, 12));
    EXPECT_EQ(Radio(820)->geometry(), window->toPixels(20, 127, 90, 12));
    EXPECT_EQ(Radio(822)->geometry(), window->toPixels(20, 157, 90, 12));
    // While the window is shown the main window stays disabled; OK and close give it back.
    EXPECT_FALSE(program->stepRecord().mainEnabled());
}

TEST_F(StepRecordWindowTest, BroadcastChordsAreEnteredStepByStep) {
    Click(818); // quarter note
    EXPECT_EQ(Field(811), "120");
    // Three notes of one chord are entered at the same time, 0, each lasting the 120-tick step,
    // and the position then moves one step to 120, which is beat 002 at 120 ticks a beat.
    BroadcastChord({60, 64, 67}, 2, 100);
    auto events = Events(song(), kSpareTrack);
    ASSERT_EQ(events.size(), 3u);
    for (const EventRecord& e : events) {
        EXPECT_EQ(e.time, 0u);
        EXPECT_EQ(e.duration, 120u);
        EXPECT_EQ(e.channel, 2);
        EXPECT_EQ(e.data2, 100);
    }
    EXPECT_EQ(song().songPosition, 120u);
    EXPECT_EQ(Field(813), "002");
    EXPECT_GE(changed->count(), 1);

    // The next chord comes from the MIDI keyboard through the driver itself.
    platform::InjectMidiInput(0x90, 62, 90);
    rig->Pump();
    platform::InjectMidiInput(0x80, 62, 0);
    rig->Pump();
    events = Events(song(), kSpareTrack);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[3].time, 120u);
    EXPECT_EQ(events[3].data1, 62);
    EXPECT_EQ(Field(813), "003");
}

// One key case: the control focused before the key, the key and modifiers, the control that should
// have focus afterwards, and the song position expected afterwards.
struct KeyCase {
    const char* name;
    int control;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    int focus;
    std::uint32_t position;
};

class StepRecordKeys : public StepRecordWindowTest,
                       public ::testing::WithParamInterface<KeyCase> {};

TEST_P(StepRecordKeys, AreTheWindowsOwnAndTypeNothing) {
    const KeyCase& c = GetParam();
    QWidget* target = Control(window.get(), c.control);
    target->setFocus();
    // Only ids of 815 and up are radio buttons; for the fields and buttons Radio would fail its
    // lookup.
    const bool radioWasOn = c.control >= 815 && Radio(c.control)->isChecked();
    QTest::keyClick(target, c.key, c.modifiers);
    EXPECT_EQ(window->focusWidget(), Control(window.get(), c.focus));
    EXPECT_EQ(song().songPosition, c.position);
    // The step field still reads "60", so neither Space nor Tab reached it as text.
    EXPECT_EQ(Field(811), "60"); // no space or tab typed into the step
    if (c.control >= 815) {
        EXPECT_EQ(Radio(c.control)->isChecked(), radioWasOn); // not clicked
    }
    // No key case enters a note; a Space rest only moves the position.
    EXPECT_EQ(song().tracks[kSpareTrack].eventCount(), 0u);
}

// Space moves by the 60-tick step as a rest; Tab and Shift+Tab wrap between the step field 811 and
// button 8; Return changes neither focus nor position.
INSTANTIATE_TEST_SUITE_P(
    Table, StepRecordKeys,
    ::testing::Values(
        KeyCase{"tab_moves_on", 811, Qt::Key_Tab, Qt::NoModifier, 812, 0},
        KeyCase{"shift_tab_wraps_to_help", 811, Qt::Key_Backtab, Qt::ShiftModifier, 8, 0},
        KeyCase{"tab_from_help_wraps_to_the_step", 8, Qt::Key_Tab, Qt::NoModifier, 811, 0},
        KeyCase{"tab_from_dotted_to_ok", 822, Qt::Key_Tab, Qt::NoModifier, 1, 0},
        KeyCase{"space_is_a_rest", 811, Qt::Key_Space, Qt::NoModifier, 811, 60},
        KeyCase{"space_on_a_button_does_not_press_it", 816, Qt::Key_Space, Qt::NoModifier, 816, 60},
        KeyCase{"enter_does_nothing", 812, Qt::Key_Return, Qt::NoModifier, 812, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(StepRecordWindowTest, TheProgramsShortcutsDoNotTakeItsKeys) {
    // The main window's accelerators (Space sends 599) as application-wide
    // shortcuts.
    QWidget mainWindow;
    int fired = 0;
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Tab}) {
        // Owned by mainWindow, so the shortcuts are deleted with it at the end of the test.
        auto* accelerator = new QShortcut(QKeySequence(key), &mainWindow);
        accelerator->setContext(Qt::ApplicationShortcut);
        QObject::connect(accelerator, &QShortcut::activated, [&fired] { ++fired; });
    }
    // Shortcuts match only on a shown widget, in the active window.
    mainWindow.show();
    // The step window must be the active window as well, or the application shortcuts would not be
    // tried at all.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Tab}) {
        QTest::keyClick(Control(window.get(), 811), key);
    }
    EXPECT_EQ(fired, 0);
    // All three keys reached the step window: Space moved the position by 60, Return did nothing,
    // and Tab moved focus to 812.
    EXPECT_EQ(song().songPosition, 60u);
    EXPECT_EQ(window->focusWidget(), Control(window.get(), 812));
}

TEST_F(StepRecordWindowTest, SpaceShowsTheNewTimeAndCtrlFunctionKeysGoToMarkers) {
    Click(820); // whole note: a 3/4 measure and a beat
    QTest::keyClick(Control(window.get(), 811), Qt::Key_Space);
    // 480 ticks is one 360-tick measure plus one 120-tick beat, so the fields show measure 0002,
    // beat 002.
    EXPECT_EQ(song().songPosition, 480u);
    EXPECT_EQ(Field(812), "0002");
    EXPECT_EQ(Field(813), "002");
    EXPECT_GE(changed->count(), 1);

    // Ctrl+F3 goes to marker entry 2; 720 ticks is two full measures, so the fields show measure
    // 0003.
    song().markers[2] = 720;
    QTest::keyClick(Control(window.get(), 811), Qt::Key_F3, Qt::ControlModifier);
    EXPECT_EQ(song().songPosition, 480u); // only in the time fields
    QTest::keyClick(Control(window.get(), 814), Qt::Key_F3, Qt::ControlModifier);
    EXPECT_EQ(song().songPosition, 720u);
    EXPECT_EQ(Field(812), "0003");

    // Typed into the step field, the step is what Space moves by.
    auto* step = Control<QLineEdit>(window.get(), 811);
    // Selecting all first makes "77" replace the 480 in the field; Space then moves 720 + 77 =
    // 797, and the typed step is kept.
    step->selectAll();
    QTest::keyClicks(step, "77");
    QTest::keyClick(step, Qt::Key_Space);
    EXPECT_EQ(song().songPosition, 797u);
    EXPECT_EQ(step->text(), "77");
}

// The buttons clicked in order, the step they should leave, the value button (815-820) that should
// be on, and the dot button (821 or 822) that should be on.
struct ValueCase {
    std::vector<int> clicks;
    std::uint32_t step;
    int valueOn;
    int modifierOn; // 0: none
};

class StepRecordValues : public StepRecordWindowTest,
                         public ::testing::WithParamInterface<ValueCase> {};

TEST_P(StepRecordValues, ButtonsSetTheStepAndShowTheChoice) {
    for (int id : GetParam().clicks) {
        Click(id);
    }
    EXPECT_EQ(Field(811).toStdString(), std::to_string(GetParam().step));
    EXPECT_EQ(program->stepRecord().stepSize(), GetParam().step);
    for (int id = 815; id <= 820; ++id) {
        EXPECT_EQ(Radio(id)->isChecked(), id == GetParam().valueOn) << id;
    }
    EXPECT_EQ(Radio(821)->isChecked(), GetParam().modifierOn == 821);
    EXPECT_EQ(Radio(822)->isChecked(), GetParam().modifierOn == 822);
}

// Worked steps: 818 alone gives 120, dotted 180 (120 * 3 / 2); 817 gives 60, with 821 40 (60 * 2 /
// 3); 815 gives 15, dotted 22; 819 gives 240, with 821 160. Clicking 822 a second time turns it
// off, 822 after 821 replaces it, and a second click on 817 leaves it on.
INSTANTIATE_TEST_SUITE_P(
    Table, StepRecordValues,
    ::testing::Values(ValueCase{{818, 822}, 180, 818, 822}, ValueCase{{817, 821}, 40, 817, 821},
                      ValueCase{{815, 822}, 22, 815, 822}, ValueCase{{815, 822, 822}, 15, 815, 0},
                      ValueCase{{818, 821, 822}, 180, 818, 822},
                      ValueCase{{821, 819}, 160, 819, 821}, ValueCase{{817, 817}, 60, 817, 0}));

TEST_F(StepRecordWindowTest, ThePedalAndTheSpinsShowInTheWindow) {
    Click(818);
    const platform::UINT pedal = platform::RegisterWindowMessage(drivers::SV30PEDAL);
    // The pedal message moves the value one button on, from 818 to 819, and the step to 240.
    ASSERT_TRUE(platform::PostMessage(platform::HWND_BROADCAST, pedal, 127, 0));
    rig->Pump();
    EXPECT_TRUE(Radio(819)->isChecked());
    EXPECT_FALSE(Radio(818)->isChecked());
    EXPECT_EQ(Field(811), "240");

    auto* stepSpin = Control<support::ui::K3Spin>(window.get(), 807);
    // The up arrow of spin 807 adds one tick to the step field: 240 gives 241.
    QTest::mouseClick(stepSpin->upArrow(), Qt::LeftButton);
    EXPECT_EQ(Field(811), "241");
    auto* tickSpin = Control<support::ui::K3Spin>(window.get(), 810);
    QTest::mouseClick(tickSpin->downArrow(), Qt::LeftButton); // held at 0
    QTest::mouseClick(tickSpin->upArrow(), Qt::LeftButton);
    // The tick field shows "1" without the padding of the "000" it showed at the start.
    EXPECT_EQ(Field(814), "1");
}

TEST_F(StepRecordWindowTest, OkTakesTheFieldsAndGivesTheMainWindowBack) {
    auto* measure = Control<QLineEdit>(window.get(), 812);
    measure->selectAll();
    // Selecting all first makes "5" replace the measure; on OK the position becomes the start of
    // measure 5, after four 360-tick measures, 1440 ticks.
    QTest::keyClicks(measure, "5");
    Click(1);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(program->stepRecord().shown());
    EXPECT_TRUE(program->stepRecord().mainEnabled());
    ASSERT_EQ(shown->count(), 2);
    // The second shownChanged carries false, after the true it sent when the window came up.
    EXPECT_EQ(shown->at(1).at(0).toBool(), false);
    EXPECT_EQ(song().songPosition, 4u * 360);
    // Hidden, it takes no chords.
    BroadcastChord({60}, 0, 100);
    EXPECT_EQ(song().tracks[kSpareTrack].eventCount(), 0u);
    // Step Record brings it up again at the new time.
    program->Command(cmd::kStepRecord);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(Field(812), "0005");
}

TEST_F(StepRecordWindowTest, ACloseRequestCountsAsOk) {
    // close() returns true: the close is accepted and has the same effect as OK.
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(program->stepRecord().shown());
    EXPECT_TRUE(program->stepRecord().mainEnabled());
}

TEST_F(StepRecordWindowTest, HelpAsksForItsContext) {
    QSignalSpy help(window.get(), &StepRecordWindow::helpRequested);
    // Button 8 asks for help with context 10500 and leaves the window up.
    Click(8);
    ASSERT_EQ(help.count(), 1);
    EXPECT_EQ(help.at(0).at(0).toInt(), 10500);
    EXPECT_TRUE(window->isVisible());
}

} // namespace
} // namespace sequencer::ui::test
