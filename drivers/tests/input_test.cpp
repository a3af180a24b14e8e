// K3_MULTI's input side, fed through the loopback input device: broadcasts while
// idle, recording, MIDI-clock sync, external stop, thru. And its metronome, read
// from the emulated speaker ports.

#include "drivers/tests/driver_rig.h"
#include "platform/mmsystem.h"
#include "platform/pc.h"

#include <gtest/gtest.h>

namespace drivers::testing {
namespace {

using platform::InjectMidiInput;
using Received = DriverRig::Received;

constexpr BYTE kTempo = 60;

// ---- Broadcasts ----------------------------------------------------------------------

struct InputStep {
    std::vector<std::uint8_t> in;
    // Expected broadcast: message name index in kBroadcastNames (-1: none), wParam, lParam.
    int message;
    platform::WPARAM wParam;
    platform::LPARAM lParam;
};

platform::UINT NumberOf(const BroadcastMessages& m, int index) {
    const platform::UINT numbers[] = {m.noteOn, m.allOff, m.patch, m.pedal, m.pitch, m.device};
    return numbers[index];
}

struct BroadcastCase {
    const char* name;
    std::vector<InputStep> steps;
};

class Broadcasts : public ::testing::TestWithParam<BroadcastCase> {};

TEST_P(Broadcasts, IdleDriverPostsEachChangeToEveryTopLevelWindow) {
    const BroadcastCase& c = GetParam();
    DriverRig rig;
    const platform::HWND second = rig.NewWindow();
    rig.Pump();
    int stepNumber = 0;
    for (const InputStep& step : c.steps) {
        InjectMidiInput(step.in[0], step.in.size() > 1 ? step.in[1] : 0,
                        step.in.size() > 2 ? step.in[2] : 0);
        const auto arrived = rig.Pump();
        if (step.message < 0) {
            EXPECT_TRUE(arrived.empty()) << c.name << " step " << stepNumber;
        } else {
            const platform::UINT number = NumberOf(rig.drv().messages(), step.message);
            ASSERT_NE(number, 0u);
            const std::vector<Received> expected = {
                {rig.window(), number, step.wParam, step.lParam},
                {second, number, step.wParam, step.lParam}};
            EXPECT_EQ(arrived, expected) << c.name << " step " << stepNumber;
        }
        ++stepNumber;
    }
}

constexpr int kNoteOn = 0, kAllOff = 1, kPatch = 2, kPedal = 3, kPitch = 4, kNone = -1;

INSTANTIATE_TEST_SUITE_P(
    Table, Broadcasts,
    ::testing::Values(BroadcastCase{"notes_and_all_off",
                                    {{{0x90, 60, 100}, kNoteOn, 60, 0 | (100 << 16)},
                                     {{0x93, 64, 90}, kNoteOn, 64, 3 | (90 << 16)},
                                     {{0x80, 60, 0}, kNone, 0, 0},
                                     {{0x93, 64, 0}, kAllOff, 0, 0},
                                     {{0x80, 64, 0}, kNone, 0, 0}, // the count stays at 0
                                     {{0x91, 1, 1}, kNoteOn, 1, 1 | (1 << 16)},
                                     {{0x81, 1, 0}, kAllOff, 0, 0}}},
                      BroadcastCase{"patch_and_pedal",
                                    {{{0xC4, 17}, kPatch, 17, 4},
                                     {{0xB2, 64, 127}, kPedal, 127, 0},
                                     {{0xB2, 64, 0}, kPedal, 0, 0},
                                     {{0xB2, 7, 100}, kNone, 0, 0}}},
                      BroadcastCase{"pitch_wheel_only_on_leaving_and_reaching_the_centre",
                                    {{{0xE0, 0, 64}, kNone, 0, 0},
                                     {{0xE0, 0, 80}, kPitch, 1, 0},
                                     {{0xE0, 16, 90}, kNone, 0, 0},
                                     {{0xE5, 0, 30}, kNone, 0, 0},
                                     {{0xE0, 0, 64}, kPitch, 0, 0},
                                     {{0xE0, 0, 64}, kNone, 0, 0},
                                     {{0xE0, 1, 64}, kPitch, 1, 0}}},
                      BroadcastCase{"other_messages_are_not_broadcast",
                                    {{{0xA0, 60, 10}, kNone, 0, 0},
                                     {{0xD0, 10}, kNone, 0, 0},
                                     {{0xF8}, kNone, 0, 0},
                                     {{0xFC}, kNone, 0, 0}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(BroadcastsWhileRunning, NothingIsPostedAndIdleResumesAfterStop) {
    DriverRig rig;
    rig.TakeRights();
    rig.Put(kStatusNop, 200, 0, 0);
    rig.Start(kTempo);
    InjectMidiInput(0x90, 60, 100);
    InjectMidiInput(0xE0, 0, 100);
    EXPECT_TRUE(rig.Pump().empty());
    rig.drv().MPU_STOP_SEQUENCER(rig.window());
    InjectMidiInput(0x90, 61, 100);
    const auto arrived = rig.Pump();
    ASSERT_EQ(arrived.size(), 1u);
    EXPECT_EQ(arrived[0].message, rig.drv().messages().noteOn);
    EXPECT_EQ(arrived[0].wParam, 61u);
}

// ---- External stop ---------------------------------------------------------------------

TEST(ExternalStop, MidiStopWhileRunningIsPostedToTheHolderInEitherClockMode) {
    for (BYTE clock : {CLOCK_INTERNAL, CLOCK_MIDI}) {
        DriverRig rig;
        const platform::HWND bystander = rig.NewWindow();
        rig.TakeRights();
        rig.Put(kStatusNop, 200, 0, 0);
        rig.Start(kTempo, clock);
        rig.Advance(50);
        rig.Pump();
        InjectMidiInput(0xFC, 0, 0);
        const auto arrived = rig.Pump();
        ASSERT_EQ(arrived.size(), 1u) << int(clock);
        EXPECT_EQ(arrived[0], (Received{rig.window(), UM_EXTERNALSTOP, 0, 0}));
        EXPECT_NE(arrived[0].window, bystander);
        // Idle: a Stop means nothing.
        rig.drv().MPU_STOP_SEQUENCER(rig.window());
        InjectMidiInput(0xFC, 0, 0);
        EXPECT_TRUE(rig.Pump().empty());
    }
}

// ---- Recording -------------------------------------------------------------------------

TEST(Recording, SixHundredSilentTicksGiveTwoOverflowRecords) {
    DriverRig rig;
    rig.TakeRights();
    rig.Put(kStatusNop, 239, 0, 0);
    rig.Put(kStatusNop, 239, 0, 0);
    rig.Put(kStatusNop, 239, 0, 0);
    rig.Start(kTempo, CLOCK_INTERNAL, /*record=*/true);
    rig.RunToTick(600);
    EXPECT_EQ(rig.drv().MPU_GET_RECORD_DATA(rig.window()), kOverflowRecord);
    EXPECT_EQ(rig.drv().MPU_GET_RECORD_DATA(rig.window()), kOverflowRecord);
    EXPECT_EQ(rig.drv().MPU_GET_RECORD_DATA(rig.window()), kNoRecord);
    InjectMidiInput(0x92, 60, 100);
    // 600 - 480 ticks since the last (overflow) record.
    EXPECT_EQ(rig.drv().MPU_GET_RECORD_DATA(rig.window()), (PlayEvent{0x92, 120, 60, 100}.Pack()));
    EXPECT_EQ(rig.drv().MPU_GET_RECORD_DATA(rig.window()), kNoRecord);
}

TEST(Recording, ChannelMessagesWithTicksSinceThePreviousRecord) {
    DriverRig rig;
    rig.TakeRights();
    rig.Put(kStatusNop, 239, 0, 0);
    rig.Start(kTempo, CLOCK_INTERNAL, /*record=*/true);
    rig.RunToTick(7);
    InjectMidiInput(0x90, 60, 100);
    InjectMidiInput(0xF8, 0, 0); // system messages are not recorded
    rig.RunToTick(19);
    InjectMidiInput(0xC1, 5, 0);
    InjectMidiInput(0x90, 60, 0);
    // Another window gets nothing, and takes nothing away.
    const platform::HWND other = rig.NewWindow();
    EXPECT_EQ(rig.drv().MPU_GET_RECORD_DATA(other), kNoRecord);
    EXPECT_EQ(rig.drv().MPU_GET_RECORD_DATA(rig.window()), (PlayEvent{0x90, 7, 60, 100}.Pack()));
    EXPECT_EQ(rig.drv().MPU_GET_RECORD_DATA(rig.window()), (PlayEvent{0xC1, 12, 5, 0}.Pack()));
    EXPECT_EQ(rig.drv().MPU_GET_RECORD_DATA(rig.window()), (PlayEvent{0x90, 0, 60, 0}.Pack()));
    EXPECT_EQ(rig.drv().MPU_GET_RECORD_DATA(rig.window()), kNoRecord);
}

TEST(Recording, NothingIsRecordedWithoutTheRecordFlag) {
    DriverRig rig;
    rig.TakeRights();
    rig.Put(kStatusNop, 239, 0, 0);
    rig.Put(kStatusNop, 239, 0, 0);
    rig.Start(kTempo);
    rig.RunToTick(250);
    InjectMidiInput(0x90, 60, 100);
    EXPECT_EQ(rig.drv().MPU_GET_RECORD_DATA(rig.window()), kNoRecord);
}

// ---- MIDI-clock sync -------------------------------------------------------------------

TEST(MidiClockSync, NothingMovesUntilStartOrContinueThenFiveTicksPerClock) {
    for (BYTE begin : {BYTE(0xFA), BYTE(0xFB)}) {
        DriverRig rig;
        rig.TakeRights();
        rig.Put(0x90, 10, 60, 100); // tick 11: in the third clock
        rig.Put(kStatusEnd, 0, 0, 0);
        ASSERT_EQ(rig.Start(kTempo, CLOCK_MIDI), (StatusPair{true, 0}));
        rig.Advance(2000);
        EXPECT_EQ(rig.drv().MPU_CURRENT_TIME(), 0u);
        InjectMidiInput(0xF8, 0, 0);
        EXPECT_EQ(rig.drv().MPU_CURRENT_TIME(), 0u);
        InjectMidiInput(begin, 0, 0);
        EXPECT_EQ(rig.drv().MPU_CURRENT_TIME(), 0u);
        InjectMidiInput(0xF8, 0, 0);
        EXPECT_EQ(rig.drv().MPU_CURRENT_TIME(), 5u);
        InjectMidiInput(0xF8, 0, 0);
        EXPECT_EQ(rig.drv().MPU_CURRENT_TIME(), 10u);
        EXPECT_EQ(rig.drv().MPU_DONE_PLAYING(rig.window()), kNo);
        InjectMidiInput(0xF8, 0, 0);
        EXPECT_EQ(rig.drv().MPU_CURRENT_TIME(), 15u);
        EXPECT_EQ(rig.drv().MPU_DONE_PLAYING(rig.window()), kYes);
        rig.Advance(1000); // the timer plays no part
        EXPECT_EQ(rig.drv().MPU_CURRENT_TIME(), 15u);
        EXPECT_EQ(rig.drv().MPU_STOP_SEQUENCER(rig.window()), 15u);
        const auto lines = rig.Finish();
        // No clock, start or stop goes out in MIDI-clock mode.
        EXPECT_TRUE(WithStatus(lines, 0xF8, 0xFC).empty());
        // The note, and its release by the stop.
        const auto notes = WithStatus(lines, 0x90, 0x90);
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[0].bytes, Bytes({0x90, 60, 100}));
        EXPECT_EQ(notes[1].bytes, Bytes({0x90, 60, 0}));
    }
}

TEST(MidiClockSync, IncomingClockIsIgnoredOnTheInternalClock) {
    DriverRig rig;
    rig.TakeRights();
    rig.Put(kStatusNop, 200, 0, 0);
    rig.Start(kTempo);
    InjectMidiInput(0xFA, 0, 0);
    InjectMidiInput(0xF8, 0, 0);
    EXPECT_EQ(rig.drv().MPU_CURRENT_TIME(), 0u);
}

// ---- Thru ------------------------------------------------------------------------------

TEST(Thru, AnyoneMaySwitchItWhileNobodyHoldsTheRights) {
    DriverRig rig;
    const platform::HWND other = rig.NewWindow();
    EXPECT_EQ(rig.drv().MPU_SET_MIDI_THRU(other, 1), kYes);
    InjectMidiInput(0x90, 60, 100);
    InjectMidiInput(0xF8, 0, 0); // system messages are not passed on
    rig.TakeRights();
    EXPECT_EQ(rig.drv().MPU_SET_MIDI_THRU(other, 0), kNo);
    InjectMidiInput(0x90, 60, 0); // still on
    EXPECT_EQ(rig.drv().MPU_SET_MIDI_THRU(rig.window(), 0), kYes);
    InjectMidiInput(0x90, 61, 100); // off
    rig.drv().MPU_RELEASE_RIGHTS(rig.window());
    EXPECT_EQ(rig.drv().MPU_SET_MIDI_THRU(other, 1), kYes);
    InjectMidiInput(0x90, 62, 100);
    const auto lines = rig.Finish();
    std::vector<std::vector<std::uint8_t>> passed;
    for (const CaptureLine& line : lines) {
        passed.push_back(line.bytes);
    }
    const std::vector<std::vector<std::uint8_t>> expected = {
        {0x90, 60, 100}, {0x90, 60, 0}, {0x90, 62, 100}};
    EXPECT_EQ(passed, expected);
}

TEST(Thru, StartArgumentAndConductorSwitchIt) {
    DriverRig rig;
    rig.TakeRights();
    rig.Put(kStatusNop, 200, 0, 0);
    rig.drv().MPU_PUT_CONDUCT(rig.window(), 0, ConductorEvent{kConductThruOn, 10, 0}.CommandWord());
    rig.Start(kTempo);
    InjectMidiInput(0xB0, 1, 1); // thru off from the start's argument
    rig.RunToTick(11);
    InjectMidiInput(0xB0, 1, 2); // on from the conductor
    rig.drv().MPU_STOP_SEQUENCER(rig.window());
    const auto lines = WithStatus(rig.Finish(), 0xB0, 0xB0);
    std::vector<std::vector<std::uint8_t>> passed;
    for (const CaptureLine& line : lines) {
        if (line.bytes[1] == 1) {
            passed.push_back(line.bytes);
        }
    }
    EXPECT_EQ(passed, (std::vector<std::vector<std::uint8_t>>{{0xB0, 1, 2}}));
}

// ---- Metronome -------------------------------------------------------------------------

struct Click {
    DWORD tick;
    DWORD divisor;
    friend bool operator==(const Click&, const Click&) = default;
};

// Runs 1 ms at a time to `lastTick`, noting each click's start and how long the
// speaker sounded.
std::vector<Click> ListenToClicks(DriverRig& rig, DWORD lastTick, std::vector<DWORD>* lengthsMs) {
    std::vector<Click> clicks;
    bool sounding = false;
    DWORD startedMs = 0;
    for (int ms = 0; ms < 600000 && rig.drv().MPU_CURRENT_TIME() < lastTick; ++ms) {
        rig.Advance(1);
        const bool now = platform::Speaker().sounding();
        if (now && !sounding) {
            clicks.push_back({rig.drv().MPU_CURRENT_TIME(), platform::Speaker().divisor()});
            startedMs = platform::timeGetTime();
        }
        if (!now && sounding && lengthsMs != nullptr) {
            lengthsMs->push_back(platform::timeGetTime() - startedMs);
        }
        sounding = now;
    }
    return clicks;
}

struct MeterCase {
    BYTE clicksPerMeasure;
    BYTE clocksPerClick;
    DWORD lastTick;
};

class Metronome : public ::testing::TestWithParam<MeterCase> {};

TEST_P(Metronome, FirstClickIsAccentedThenEveryMeasure) {
    const MeterCase& c = GetParam();
    platform::ResetPortBus();
    DriverRig rig;
    rig.TakeRights();
    for (int i = 0; i < 8; ++i) {
        rig.Put(kStatusNop, 239, 0, 0);
    }
    rig.Start(kTempo, CLOCK_INTERNAL, false, /*metronome=*/true, c.clicksPerMeasure,
              c.clocksPerClick);
    std::vector<DWORD> lengths;
    const auto clicks = ListenToClicks(rig, c.lastTick, &lengths);
    const DWORD period = c.clocksPerClick * 5u;
    std::vector<Click> expected;
    for (DWORD tick = 1, n = 0; tick <= c.lastTick; tick += period, ++n) {
        expected.push_back({tick, n % c.clicksPerMeasure == 0 ? 568u : 758u});
    }
    EXPECT_EQ(clicks, expected);
    for (DWORD length : lengths) {
        // Until the first tick 20 ms or more after the start: at this tempo a tick
        // comes every 8.3 ms, and the timer looks every 2 ms.
        EXPECT_GE(length, 20u);
        EXPECT_LE(length, 32u);
    }
    rig.drv().MPU_STOP_SEQUENCER(rig.window());
    EXPECT_FALSE(platform::Speaker().sounding());
    EXPECT_EQ(platform::Speaker().divisor(), 0x0533u);
}

INSTANTIATE_TEST_SUITE_P(Table, Metronome,
                         ::testing::Values(MeterCase{4, 24, 1000}, MeterCase{3, 12, 700},
                                           MeterCase{6, 48, 1500}, MeterCase{1, 24, 400}));

TEST(MetronomeSwitch, OffSilencesNothingStartsAndConductorCutsAClick) {
    platform::ResetPortBus();
    DriverRig rig;
    rig.TakeRights();
    rig.Put(kStatusNop, 239, 0, 0);
    rig.Put(kStatusNop, 239, 0, 0);
    // Metronome off at tick 2 (while the first click sounds), on again at 122.
    rig.drv().MPU_PUT_CONDUCT(rig.window(), 0,
                              ConductorEvent{kConductMetronomeOff, 1, 0}.CommandWord());
    rig.drv().MPU_PUT_CONDUCT(rig.window(), 0,
                              ConductorEvent{kConductMetronomeOn, 120, 0}.CommandWord());
    rig.Start(kTempo, CLOCK_INTERNAL, false, /*metronome=*/true);
    rig.RunToTick(1);
    EXPECT_TRUE(platform::Speaker().sounding());
    rig.RunToTick(2);
    EXPECT_FALSE(platform::Speaker().sounding()); // cut at once
    const auto clicks = ListenToClicks(rig, 480, nullptr);
    // The click at 121 came while off; 241 and 361 sound.
    EXPECT_EQ(clicks, (std::vector<Click>{{241, 758}, {361, 758}}));
    EXPECT_EQ(rig.drv().MPU_SET_METRONOME(rig.window(), 0), 1u);
    const auto none = ListenToClicks(rig, 800, nullptr);
    EXPECT_TRUE(none.empty());
}

} // namespace
} // namespace drivers::testing
