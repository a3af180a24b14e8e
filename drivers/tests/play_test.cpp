// K3_MULTI playing its queues on the virtual clock: delays and waits, full rings,
// the end of play, stop, MIDI clock out, tempo, running status. Everything is read
// back from the capture device.

#include "drivers/tests/driver_rig.h"

#include <gtest/gtest.h>

namespace drivers::testing {
namespace {

constexpr BYTE kTempo = 60; // 1000 ms per beat: a tick every 8.33 ms, at most one per timer call

std::vector<CaptureLine> NoteOns(const std::vector<CaptureLine>& lines) {
    std::vector<CaptureLine> kept;
    for (const CaptureLine& line : WithStatus(lines, 0x90, 0x9F)) {
        if (line.bytes.size() == 3 && line.bytes[2] != 0) {
            kept.push_back(line);
        }
    }
    return kept;
}

// ---- Delays --------------------------------------------------------------------------

struct DelayCase {
    const char* name;
    std::vector<BYTE> deltas;  // one note-on per delta (0xF8 = a 240-tick wait)
    std::vector<DWORD> sentAt; // the tick of each note-on actually sent
};

class Delays : public ::testing::TestWithParam<DelayCase> {};

TEST_P(Delays, EachEventIsSentWhenItsDelayRunsOut) {
    const DelayCase& c = GetParam();
    DriverRig rig;
    rig.TakeRights();
    BYTE key = 40;
    for (BYTE delta : c.deltas) {
        rig.Put(0x90, delta, key++, 100);
    }
    rig.Put(kStatusEnd, 0, 0, 0);
    ASSERT_EQ(rig.Start(kTempo), (StatusPair{true, 0}));
    rig.RunToDone();
    const auto notes = NoteOns(rig.Finish());
    ASSERT_EQ(notes.size(), c.sentAt.size()) << c.name;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        EXPECT_EQ(rig.TickOf(notes[i]), c.sentAt[i]) << c.name << " note " << i;
    }
}

// An event is due `delta` ticks after its predecessor; the first tick after the
// start is tick 1, so a first event with delta 0 goes out at tick 1.
INSTANTIATE_TEST_SUITE_P(
    Table, Delays,
    ::testing::Values(DelayCase{"first_event_at_first_tick", {0}, {1}},
                      DelayCase{"five_ticks_after_its_predecessor", {0, 5}, {1, 6}},
                      DelayCase{"same_tick_and_longest_delta", {3, 0, 239}, {4, 4, 243}},
                      DelayCase{"overflow_waits_240_and_sends_nothing", {0, 0xF8, 0}, {1, 241}},
                      DelayCase{"two_overflows", {0xF8, 0xF8, 7}, {488}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Play, OverflowWaitIsStoredWhateverItsStatusByte) {
    DriverRig rig;
    rig.TakeRights();
    // A note-on whose delta byte says "overflow": only the wait remains.
    rig.Put(0x90, 0xF8, 61, 100);
    rig.Put(0x90, 0, 62, 100);
    rig.Put(kStatusEnd, 0, 0, 0);
    rig.Start(kTempo);
    rig.RunToDone();
    const auto notes = NoteOns(rig.Finish());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].bytes, Bytes({0x90, 62, 100}));
    EXPECT_EQ(rig.TickOf(notes[0]), 241u);
}

// ---- End of play ---------------------------------------------------------------------

TEST(Play, EndMarkEndsPlayAndLaterEventsStayQueued) {
    DriverRig rig;
    rig.TakeRights();
    EXPECT_EQ(rig.drv().MPU_DONE_PLAYING(rig.window()), kYes); // never started
    rig.Put(0x90, 0, 60, 100);
    rig.Put(kStatusEnd, 10, 0, 0);
    rig.Put(0x90, 0, 61, 100);
    rig.Start(kTempo);
    EXPECT_EQ(rig.drv().MPU_DONE_PLAYING(rig.window()), kNo);
    rig.RunToTick(11);
    EXPECT_EQ(rig.drv().MPU_DONE_PLAYING(rig.window()), kYes);
    rig.RunToTick(40); // the clock runs on until stopped
    EXPECT_EQ(rig.drv().MPU_STOP_SEQUENCER(rig.window()), rig.drv().MPU_CURRENT_TIME());
    const auto notes = NoteOns(rig.Finish());
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].bytes[1], 60);
}

TEST(Play, QueueRunningDryEndsPlay) {
    DriverRig rig;
    rig.TakeRights();
    rig.Put(0x90, 3, 60, 100);
    rig.Start(kTempo);
    rig.RunToTick(3);
    EXPECT_EQ(rig.drv().MPU_DONE_PLAYING(rig.window()), kNo);
    rig.RunToTick(4);
    EXPECT_EQ(rig.drv().MPU_DONE_PLAYING(rig.window()), kYes);
}

TEST(Play, StartTimeIsWhereTheCountBegins) {
    DriverRig rig;
    rig.TakeRights();
    rig.Put(0x90, 2, 60, 100);
    rig.Put(kStatusEnd, 0, 0, 0);
    ASSERT_TRUE(
        StatusPair::Unpack(rig.drv().MPU_START_SEQUENCER(rig.window(), 100000, 0, CLOCK_INTERNAL, 0,
                                                         4, 24, 120, 0, 0, 0, 0, 0))
            .success);
    rig.RunToDone();
    EXPECT_EQ(rig.drv().MPU_CURRENT_TIME(), 100003u);
}

// ---- Full rings ----------------------------------------------------------------------

TEST(Rings, FiveHundredSlotsHold499Events) {
    DriverRig rig;
    rig.TakeRights();
    for (int i = 0; i < 499; ++i) {
        ASSERT_EQ(rig.drv().MPU_PLAY_BUFFER_FULL(), kNo) << i;
        ASSERT_EQ(
            rig.drv().MPU_PUT_EVENT(rig.window(), PlayEvent{0x90, 0, BYTE(i % 100), 1}.Pack(), 0),
            kYes)
            << i;
    }
    EXPECT_EQ(rig.drv().MPU_PLAY_BUFFER_FULL(), kYes);
    // The 500th is refused and lost; the queue is unchanged.
    EXPECT_EQ(rig.drv().MPU_PUT_EVENT(rig.window(), PlayEvent{0x9F, 0, 127, 127}.Pack(), 0), kNo);
    rig.Start(kTempo);
    rig.RunToDone();
    const auto notes = NoteOns(rig.Finish());
    EXPECT_EQ(notes.size(), 499u);
    for (const CaptureLine& line : notes) {
        EXPECT_NE(line.bytes[0], 0x9F);
    }
}

TEST(Rings, ConductorQueueHolds499Too) {
    DriverRig rig;
    rig.TakeRights();
    for (int i = 0; i < 499; ++i) {
        ASSERT_EQ(rig.drv().MPU_CONDUCT_BUFFER_FULL(), kNo);
        ASSERT_EQ(rig.drv().MPU_PUT_CONDUCT(rig.window(), 0, kConductNop), kYes) << i;
    }
    EXPECT_EQ(rig.drv().MPU_CONDUCT_BUFFER_FULL(), kYes);
    EXPECT_EQ(rig.drv().MPU_PUT_CONDUCT(rig.window(), 0, kConductNop), kNo);
}

TEST(Rings, ARingFilledAfterPlayHasTakenSomeWrapsAround) {
    DriverRig rig;
    rig.TakeRights();
    int put = 0;
    auto fill = [&] {
        while (rig.drv().MPU_PLAY_BUFFER_FULL() == kNo) {
            rig.Put(0x90, 1, BYTE(1 + put % 120), 100);
            ++put;
        }
    };
    fill();
    rig.Start(kTempo);
    for (int round = 0; round < 4; ++round) {
        rig.Advance(100 * 8); // about 96 ticks
        fill();
    }
    rig.Advance(100);
    rig.Put(kStatusEnd, 0, 0, 0);
    rig.RunToDone();
    const auto notes = NoteOns(rig.Finish());
    ASSERT_EQ(notes.size(), static_cast<std::size_t>(put));
    for (int i = 0; i < put; ++i) {
        EXPECT_EQ(notes[i].bytes[1], 1 + i % 120) << i;
        EXPECT_EQ(rig.TickOf(notes[i]), DWORD(i + 2)) << i; // one tick apart, the first at 2
    }
}

// ---- Stop ------------------------------------------------------------------------------

TEST(Stop, ReleasesEverySoundingNoteOncePerStart) {
    DriverRig rig;
    rig.TakeRights();
    rig.Put(0x92, 0, 60, 100);
    rig.Put(0x92, 1, 60, 90);
    rig.Put(0x92, 1, 60, 80);
    rig.Put(0x95, 0, 70, 80);
    rig.Put(0x95, 1, 70, 0); // released by the music itself
    rig.Start(kTempo);
    rig.RunToTick(10);
    const DWORD now = rig.drv().MPU_CURRENT_TIME();
    EXPECT_EQ(rig.drv().MPU_STOP_SEQUENCER(rig.window()), now);
    rig.Advance(100);
    EXPECT_EQ(rig.drv().MPU_CURRENT_TIME(), now); // stopped
    EXPECT_EQ(rig.drv().MPU_DONE_PLAYING(rig.window()), kYes);
    const auto lines = rig.Finish();
    // After MIDI Stop: three releases of key 60 on channel 3, then sustain off on
    // every channel; nothing for key 70.
    std::size_t stop = 0;
    while (stop < lines.size() && lines[stop].bytes != Bytes({0xFC})) {
        ++stop;
    }
    ASSERT_LT(stop, lines.size());
    std::vector<CaptureLine> after(lines.begin() + static_cast<long>(stop) + 1, lines.end());
    ASSERT_EQ(after.size(), 3u + 16u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(after[i].bytes, Bytes({0x92, 60, 0})) << i;
    }
    for (int channel = 0; channel < 16; ++channel) {
        EXPECT_EQ(after[3 + channel].bytes, Bytes({0xB0 | channel, 64, 0})) << channel;
    }
}

TEST(Stop, NotesSentWithSend3BytesAreReleasedToo) {
    DriverRig rig;
    rig.TakeRights();
    EXPECT_EQ(rig.drv().MPU_SEND_3_BYTES(rig.window(), 0x90, 64, 100), 0u);
    EXPECT_EQ(rig.drv().MPU_SEND_3_BYTES(rig.window(), 0x91, 65, 100), 0u);
    EXPECT_EQ(rig.drv().MPU_SEND_3_BYTES(rig.window(), 0x91, 65, 0), 0u);
    rig.drv().MPU_STOP_SEQUENCER(rig.window());
    const auto lines = WithStatus(rig.Finish(), 0x80, 0x9F);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[3].bytes, Bytes({0x90, 64, 0}));
}

// ---- MIDI clock out, start and stop ---------------------------------------------------

TEST(ClockOut, StartClocksEveryFiveTicksAndStop) {
    DriverRig rig;
    rig.TakeRights();
    rig.Put(kStatusNop, 200, 0, 0);
    rig.Start(kTempo);
    rig.RunToTick(120);
    rig.drv().MPU_STOP_SEQUENCER(rig.window());
    const auto lines = rig.Finish();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0].bytes, Bytes({0x90, 0, 0})); // primes the running status
    EXPECT_EQ(lines[1].bytes, Bytes({0xFA}));
    const auto clocks = WithStatus(lines, 0xF8, 0xF8);
    ASSERT_EQ(clocks.size(), 24u); // one beat
    for (std::size_t i = 0; i < clocks.size(); ++i) {
        EXPECT_EQ(rig.TickOf(clocks[i]), 5 * (i + 1)) << i;
    }
    EXPECT_EQ(WithStatus(lines, 0xFC, 0xFC).size(), 1u);
}

// ---- Tempo -------------------------------------------------------------------------------

TEST(Tempo, OneBeatTakesSixtyThousandOverTempoMilliseconds) {
    for (BYTE tempo : {BYTE(100), BYTE(120), BYTE(140), BYTE(240)}) {
        DriverRig rig;
        rig.TakeRights();
        rig.Put(kStatusNop, 200, 0, 0);
        rig.Start(tempo);
        EXPECT_EQ(rig.drv().MPU_CURRENT_TEMPO(), tempo);
        const DWORD perBeat = MillisecondsPerBeat(tempo);
        rig.Advance(perBeat);
        EXPECT_EQ(rig.drv().MPU_CURRENT_TIME(), kTicksPerBeat) << int(tempo);
    }
}

TEST(Tempo, SetTempoTakesEffectAtTheNextTickAndReturnsThePrevious) {
    DriverRig rig;
    rig.TakeRights();
    rig.Put(kStatusNop, 200, 0, 0);
    rig.Start(120);
    rig.Advance(500);
    EXPECT_EQ(rig.drv().MPU_SET_TEMPO(rig.window(), 60) & 0xFF, 120u);
    EXPECT_EQ(rig.drv().MPU_CURRENT_TEMPO() & 0xFF, 60u);
    const DWORD before = rig.drv().MPU_CURRENT_TIME();
    rig.Advance(1000);
    EXPECT_NEAR(double(rig.drv().MPU_CURRENT_TIME() - before), 120.0, 1.0);
    // Not the holder: nothing changes.
    const platform::HWND other = rig.NewWindow();
    EXPECT_EQ(rig.drv().MPU_SET_TEMPO(other, 200) & 0xFF, 60u);
    EXPECT_EQ(rig.drv().MPU_CURRENT_TEMPO() & 0xFF, 60u);
}

TEST(Tempo, ZeroIsTakenAsOne) {
    DriverRig rig;
    rig.TakeRights();
    rig.Put(kStatusNop, 200, 0, 0);
    rig.Start(0);
    EXPECT_EQ(rig.drv().MPU_CURRENT_TEMPO() & 0xFF, 1u);
    rig.Advance(1000);
    EXPECT_EQ(rig.drv().MPU_CURRENT_TIME(), 2u); // 60000 ms per beat: 500 ms per tick
    rig.drv().MPU_SET_TEMPO(rig.window(), 0);
    EXPECT_EQ(rig.drv().MPU_CURRENT_TEMPO() & 0xFF, 1u);
}

TEST(Tempo, ConductorChangesTempoAtItsTick) {
    DriverRig rig;
    rig.TakeRights();
    rig.Put(kStatusNop, 200, 0, 0);
    rig.drv().MPU_PUT_CONDUCT(rig.window(), ConductorEvent{kConductSetTempo, 10, 240}.DataWord(),
                              ConductorEvent{kConductSetTempo, 10, 240}.CommandWord());
    rig.drv().MPU_PUT_CONDUCT(rig.window(), 0, ConductorEvent{kConductEnd, 0, 0}.CommandWord());
    rig.Start(60);
    rig.RunToTick(11);
    EXPECT_EQ(rig.drv().MPU_CURRENT_TEMPO() & 0xFF, 240u);
    const DWORD before = rig.drv().MPU_CURRENT_TIME();
    rig.Advance(250); // one beat at 240
    EXPECT_NEAR(double(rig.drv().MPU_CURRENT_TIME() - before), 120.0, 1.0);
}

// ---- Running status ----------------------------------------------------------------------

struct RunningCase {
    const char* name;
    const char* iniKeys;
    std::vector<std::vector<std::uint8_t>> sent;
};

class RunningStatus : public ::testing::TestWithParam<RunningCase> {};

TEST_P(RunningStatus, SecondNoteOnOfAChannelOmitsItsStatusOnlyWhenAsked) {
    const RunningCase& c = GetParam();
    DriverRig rig(RigOptions::Ini(c.iniKeys));
    rig.TakeRights();
    rig.drv().MPU_SEND_3_BYTES(rig.window(), 0x90, 60, 100);
    rig.drv().MPU_SEND_3_BYTES(rig.window(), 0x90, 62, 100);
    rig.drv().MPU_SEND_3_BYTES(rig.window(), 0x91, 64, 100);
    rig.drv().MPU_SEND_3_BYTES(rig.window(), 0x90, 60, 0);
    const auto lines = rig.Finish();
    ASSERT_EQ(lines.size(), c.sent.size()) << c.name;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].bytes, c.sent[i]) << c.name << " line " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunningStatus,
    ::testing::Values(
        RunningCase{"on",
                    "RUNNINGSTATUS=1\n",
                    {{0x90, 60, 100}, {62, 100}, {0x91, 64, 100}, {0x90, 60, 0}}},
        RunningCase{"off",
                    "RUNNINGSTATUS=0\n",
                    {{0x90, 60, 100}, {0x90, 62, 100}, {0x91, 64, 100}, {0x90, 60, 0}}},
        RunningCase{
            "absent", "", {{0x90, 60, 100}, {0x90, 62, 100}, {0x91, 64, 100}, {0x90, 60, 0}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(RunningStatusInPlay, AClockBetweenTwoNotesSendsTheSecondInFull) {
    DriverRig rig(RigOptions::Ini("RUNNINGSTATUS=1\n"));
    rig.TakeRights();
    rig.Put(0x90, 1, 60, 100); // tick 2
    rig.Put(0x90, 0, 62, 100); // tick 2: running status
    rig.Put(0x90, 3, 64, 100); // tick 5: after the first clock, in full
    rig.Put(kStatusEnd, 0, 0, 0);
    rig.Start(kTempo);
    rig.RunToDone();
    const auto lines = rig.Finish();
    std::vector<std::vector<std::uint8_t>> music;
    for (const CaptureLine& line : lines) {
        if (line.bytes.size() >= 2 && line.bytes != Bytes({0x90, 0, 0})) {
            music.push_back(line.bytes);
        }
    }
    ASSERT_EQ(music.size(), 3u);
    EXPECT_EQ(music[0], Bytes({0x90, 60, 100}));
    EXPECT_EQ(music[1], Bytes({62, 100}));
    EXPECT_EQ(music[2], Bytes({0x90, 64, 100}));
}

TEST(Send3Bytes, AMessageTheDeviceRejectsDoesNotHoldBackTheOthers) {
    DriverRig rig;
    rig.TakeRights();
    const DWORD rejected = rig.drv().MPU_SEND_3_BYTES(rig.window(), 0x90, 200, 100);
    EXPECT_NE(rejected >> 16, 0u); // the output error in the high word
    EXPECT_EQ(rejected & 0xFFFF, 0u);
    EXPECT_EQ(rig.drv().MPU_SEND_3_BYTES(rig.window(), 0x90, 60, 100), 0u);
    const auto notes = WithStatus(rig.Finish(), 0x90, 0x90);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes[0].bytes, Bytes({0x90, 60, 100}));
}

// ---- ULTRASOUND ----------------------------------------------------------------------------

TEST(Ultrasound, TheVolumeIsKeptToADataByte) {
    DriverRig rig(RigOptions::Ini("ULTRASOUND=300\n")); // low byte 44
    rig.TakeRights();
    rig.Put(kStatusEnd, 0, 0, 0);
    rig.Start(kTempo);
    const auto lines = rig.Finish();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].bytes, Bytes({0xB9, 7, 44}));
}

TEST(Ultrasound, EveryStartSetsTheDrumChannelVolume) {
    DriverRig rig(RigOptions::Ini("ULTRASOUND=100\nPATCHCACHE=1\nDRUMCACHE=1\n"));
    rig.TakeRights();
    rig.Put(0xC0, 0, 5, 0);
    rig.Put(kStatusEnd, 0, 0, 0);
    rig.Start(kTempo);
    rig.RunToDone();
    const auto lines = rig.Finish();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].bytes, Bytes({0xB9, 7, 100}));
}

} // namespace
} // namespace drivers::testing
