// Step recording driven by the driver's broadcasts: notes played into the
// loopback input reach the step-record window as SV30NOTEON and SV30ALLOFF,
// and Tab, Space and Enter are handled by the window itself.

#include "platform/mmsystem.h"
#include "sequencer/program/tests/program_rig_test.h"
#include "sequencer/model/tests/song_test_support.h"

#include <gtest/gtest.h>

namespace sequencer::test {
namespace {

using platform::InjectMidiInput;

// Each test starts with track 3, row " 4.", selected and the step-record window shown.
class StepRecordTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        // The selected track gets the chords, and Events(song(), 3) below reads the same track.
        program->SelectTrack(3);
        program->Command(cmd::kStepRecord);
        ASSERT_TRUE(program->stepRecord().shown());
    }
    StepRecord& step() { return program->stepRecord(); }
    // Plays a chord on the MIDI keyboard and lets go of it.
    void PlayChord(std::initializer_list<int> notes, int channel = 0) {
        // Every note-on is sent before the first pump and every note-off before the second, so the
        // notes arrive as one chord and are then let go.
        for (int n : notes) {
            // 0x90 + channel is a note-on on that channel, and its velocity 100 becomes each
            // event's data2.
            InjectMidiInput(static_cast<std::uint8_t>(0x90 + channel), static_cast<std::uint8_t>(n),
                            100);
        }
        rig->Pump();
        for (int n : notes) {
            InjectMidiInput(static_cast<std::uint8_t>(0x80 + channel), static_cast<std::uint8_t>(n),
                            0);
        }
        rig->Pump();
    }
};

TEST_F(StepRecordTest, ShowingDisablesTheMainWindowAndItsKeys) {
    // While shown, the main window is disabled, the step field has the focus, and the fields read
    // step 60 and measure 0001.
    EXPECT_FALSE(step().mainEnabled());
    EXPECT_EQ(step().focus(), StepRecord::kStepId);
    EXPECT_EQ(step().step.text, "60");
    EXPECT_EQ(step().measure.text, "0001");
    // P and F1 go to the step window, so nothing plays and the position stays at 0.
    program->Key("P"); // no accelerator while the step window has the input
    program->Key("F1", false, true);
    EXPECT_EQ(song().songPosition, 0u);
}

TEST_F(StepRecordTest, ChordsFromTheKeyboardAreEnteredStepByStep) {
    step().Click(StepRecord::kFirstValueButton + 3); // quarter note: 120
    // Three notes on channel 2, entered at the current position with the quarter step of 120.
    PlayChord({60, 64, 67}, 2);
    auto events = Events(song(), 3);
    ASSERT_EQ(events.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        // The notes of one chord share time 0 and take the step as their duration; the position
        // then moves one step to 120, beat 002.
        EXPECT_EQ(events[i].time, 0u);
        EXPECT_EQ(events[i].duration, 120u);
        EXPECT_EQ(events[i].channel, 2);
        EXPECT_EQ(events[i].data2, 100);
    }
    EXPECT_EQ(events[0].data1, 60);
    EXPECT_EQ(events[2].data1, 67);
    EXPECT_EQ(song().songPosition, 120u);
    EXPECT_EQ(step().beat.text, "002");
    EXPECT_EQ(song().unchanged, 0);

    // The next chord, on the default channel 0, goes in at the new position, 120.
    PlayChord({62});
    events = Events(song(), 3);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[3].time, 120u);
    EXPECT_EQ(events[3].data1, 62);
    // Row 4 now counts four events.
    EXPECT_EQ(program->TrackRow(3),
              " 4.\t____________________\tNo\tNo\t  0\t  0\t  0\t    4       ");
}

TEST_F(StepRecordTest, TheTimeFieldsSayWhereTheNextChordGoes) {
    // The fields are read when the chord arrives: measure 2, beat 1, tick 0 give 480, the note
    // lasts the default step of 60, and the position moves to 540.
    step().measure.text = "2";
    step().beat.text = "1";
    step().tick.text = "0";
    PlayChord({48});
    const auto events = Events(song(), 3);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].time, 480u);
    EXPECT_EQ(events[0].duration, 60u);
    EXPECT_EQ(song().songPosition, 540u);
}

struct KeyCase {
    const char* name;
    std::vector<std::pair<StepKey, bool>> keys; // key, shift
    // focus is the control id expected after the keys, and position the song position expected
    // after them.
    int focus;
    std::uint32_t position;
};

class StepKeys : public StepRecordTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(StepKeys, TabSpaceAndEnterAreTheWindowsOwn) {
    const KeyCase& c = GetParam();
    for (const auto& [key, shift] : c.keys) {
        // Key returns true for the keys the window handles itself.
        EXPECT_TRUE(step().Key(key, shift)) << c.name;
    }
    EXPECT_EQ(step().focus(), c.focus);
    EXPECT_EQ(song().songPosition, c.position);
    EXPECT_EQ(song().tracks[3].eventCount(), 0u); // rests enter no notes
    // Any other key returns false and is left to the caller.
    EXPECT_FALSE(step().Key(StepKey::Other));
}

using K = StepKey;
// The step field starts with the focus (811); two Tabs reach 813, Shift+Tab wraps back to 8 and a
// Tab from there returns to 811; two Spaces are rests of the default 60 ticks, 120 in all.
INSTANTIATE_TEST_SUITE_P(
    Table, StepKeys,
    ::testing::Values(
        KeyCase{"tab_moves_forward", {{K::Tab, false}, {K::Tab, false}}, 813, 0},
        KeyCase{"shift_tab_wraps_back_to_help", {{K::Tab, true}}, 8, 0},
        KeyCase{"tab_from_help_wraps_to_the_step", {{K::Tab, true}, {K::Tab, false}}, 811, 0},
        KeyCase{"space_is_a_rest", {{K::Space, false}, {K::Space, false}}, 811, 120},
        KeyCase{"enter_does_nothing", {{K::Enter, false}}, 811, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(StepRecordTest, SpaceWithAWholeNoteStepMovesOneMeasure) {
    // Button +5 is the whole note: one Space moves 4 × 120 = 480 ticks, to measure 0002.
    step().Click(StepRecord::kFirstValueButton + 5);
    EXPECT_TRUE(step().Key(StepKey::Space));
    EXPECT_EQ(song().songPosition, 480u);
    EXPECT_EQ(step().measure.text, "0002");
}

TEST_F(StepRecordTest, CtrlFunctionKeysInTheTimeFieldsGoToMarkers) {
    song().markers[2] = 960;
    // Ctrl+F3 is refused while the step field has the focus.
    EXPECT_FALSE(step().Key(StepKey::CtrlF3)); // the focus is on the step field
    step().setFocus(StepRecord::kBeatId);
    // From the beat field, Ctrl+F3 goes to markers[2] = 960, which is measure 960 / 480 + 1 = 3.
    EXPECT_TRUE(step().Key(StepKey::CtrlF3));
    EXPECT_EQ(song().songPosition, 960u);
    EXPECT_EQ(step().measure.text, "0003");
}

struct StepSizeCase {
    int valueButton;
    std::vector<int> modifiers;
    std::uint32_t step;
};

class StepSizes : public StepRecordTest, public ::testing::WithParamInterface<StepSizeCase> {};

TEST_P(StepSizes, FollowTheNoteValueAndModifier) {
    step().Click(GetParam().valueButton);
    for (int m : GetParam().modifiers) {
        step().Click(m);
    }
    EXPECT_EQ(step().stepSize(), GetParam().step);
    EXPECT_EQ(step().step.text, std::to_string(GetParam().step));
}

constexpr int kThirtySecond = 815, kEighth = 817, kQuarter = 818, kTriplet = 821, kDotted = 822;
// A dotted quarter is 120 × 3 / 2 = 180 and an eighth triplet 60 × 2 / 3 = 40; a dotted
// thirty-second is 15 × 3 / 2 = 22.5, kept as 22; Dotted clicked twice is off again; Dotted after
// Triplet gives 180, so the last modifier wins.
INSTANTIATE_TEST_SUITE_P(Table, StepSizes,
                         ::testing::Values(StepSizeCase{kQuarter, {kDotted}, 180},
                                           StepSizeCase{kEighth, {kTriplet}, 40},
                                           StepSizeCase{kThirtySecond, {kDotted}, 22},
                                           StepSizeCase{kThirtySecond, {kDotted, kDotted}, 15},
                                           StepSizeCase{kQuarter, {kTriplet, kDotted}, 180}));

// Each press and release of controller 64 moves to the next note-value button: from the quarter,
// 818, it goes to 819 and 820 and then wraps to 815, whose step is 15.
TEST_F(StepRecordTest, ThePedalChoosesTheNextNoteValue) {
    step().Click(kQuarter);
    for (int expected : {819, 820, 815}) {
        InjectMidiInput(0xB0, 64, 127);
        rig->Pump();
        InjectMidiInput(0xB0, 64, 0);
        rig->Pump();
        EXPECT_EQ(step().noteValueButton(), expected);
    }
    EXPECT_EQ(step().stepSize(), 15u);
}

TEST_F(StepRecordTest, OkTakesTheFieldsAndGivesTheMainWindowBack) {
    // On OK, measure 5 puts the position at 4 × 480 = 1920 and the step field's 77 becomes the
    // step size.
    step().measure.text = "5";
    step().step.text = "77";
    InjectMidiInput(0x90, 60, 100);
    rig->Pump();
    // One note is held, and OK clears the count of held notes.
    EXPECT_EQ(step().noteCount(), 1u);
    step().Click(StepRecord::kOkButton);
    EXPECT_FALSE(step().shown());
    EXPECT_TRUE(step().mainEnabled());
    EXPECT_EQ(step().noteCount(), 0u);
    EXPECT_EQ(song().songPosition, 4u * 480);
    EXPECT_EQ(step().stepSize(), 77u);
    // Hidden, it no longer takes notes.
    InjectMidiInput(0x80, 60, 0);
    InjectMidiInput(0x90, 61, 100);
    rig->Pump();
    // Once hidden, the window counts no more incoming notes.
    EXPECT_EQ(step().noteCount(), 0u);
}

} // namespace
} // namespace sequencer::test
