// Track flags applied by K3_MULTI as it plays: clamping, and what a change of
// transpose, channel or mute does to notes already sounding.

#include "drivers/common/track_flags.h"
#include "drivers/tests/driver_rig.h"
#include "platform/mmsystem.h"

#include <gtest/gtest.h>

namespace drivers::testing {
namespace {

constexpr BYTE kTempo = 60;

// The channel messages of a log (clocks, start, stop and the priming note left out).
std::vector<std::vector<std::uint8_t>> Music(const std::vector<CaptureLine>& lines) {
    std::vector<std::vector<std::uint8_t>> music;
    for (const CaptureLine& line : lines) {
        if (line.bytes.size() >= 2 && line.bytes != Bytes({0x90, 0, 0}) &&
            !(line.bytes[0] >= 0xB0 && line.bytes[0] <= 0xBF && line.bytes[1] == 64)) {
            music.push_back(line.bytes);
        }
    }
    return music;
}

void SetFlags(DriverRig& rig, WORD track, TrackFlags f) {
    EXPECT_EQ(rig.drv().MPU_SET_REAL_TIME_FLAGS(rig.window(), track, WORD(BYTE(f.transpose)),
                                                WORD(BYTE(f.velocityOffset)), WORD(BYTE(f.channel)),
                                                WORD(BYTE(f.mute))),
              1u);
}

// ---- Clamping ------------------------------------------------------------------------

struct ClampCase {
    const char* name;
    TrackFlags flags;
    ShortMessage event;
    std::vector<std::uint8_t> sent; // empty: nothing sent
};

class Clamping : public ::testing::TestWithParam<ClampCase> {};

TEST_P(Clamping, FlagsSetBeforePlayApplyToQueuedEvents) {
    const ClampCase& c = GetParam();
    DriverRig rig;
    rig.TakeRights();
    rig.Put(c.event.status, 0, c.event.data1, c.event.data2, 7);
    rig.Put(kStatusEnd, 0, 0, 0, 7);
    SetFlags(rig, 7, c.flags); // after the put: flags apply at send time
    rig.Start(kTempo);
    rig.RunToDone();
    const auto music = Music(rig.Finish());
    if (c.sent.empty()) {
        EXPECT_TRUE(music.empty()) << c.name;
    } else {
        ASSERT_EQ(music.size(), 1u) << c.name;
        EXPECT_EQ(music[0], c.sent) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Clamping,
    ::testing::Values(
        ClampCase{"plus12_on_key_120_gives_127", {12, 0, 0, 0}, {0x90, 120, 100}, {0x90, 127, 100}},
        ClampCase{"minus12_on_key_5_gives_0", {-12, 0, 0, 0}, {0x90, 5, 100}, {0x90, 0, 100}},
        ClampCase{"velocity_minus30_on_20_gives_0", {0, -30, 0, 0}, {0x90, 60, 20}, {0x90, 60, 0}},
        ClampCase{
            "velocity_plus30_on_110_gives_127", {0, 30, 0, 0}, {0x90, 60, 110}, {0x90, 60, 127}},
        ClampCase{"velocity_0_never_changed", {0, 30, 0, 0}, {0x90, 60, 0}, {0x90, 60, 0}},
        ClampCase{"key_pressure_transposed", {-3, 30, 0, 0}, {0xA2, 60, 40}, {0xA2, 57, 40}},
        ClampCase{
            "pitch_bend_untouched_but_rechannelled", {5, 5, 10, 0}, {0xE0, 0, 70}, {0xE9, 0, 70}},
        ClampCase{"channel_16", {0, 0, 16, 0}, {0x93, 60, 1}, {0x9F, 60, 1}},
        ClampCase{"muted_track_sends_nothing", {0, 0, 0, 1}, {0x90, 60, 100}, {}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Flags, ReleaseClearsEveryTrack) {
    DriverRig rig;
    rig.TakeRights();
    SetFlags(rig, 3, {12, 10, 5, 0});
    rig.drv().MPU_RELEASE_RIGHTS(rig.window());
    rig.TakeRights();
    rig.Put(0x90, 0, 60, 100, 3);
    rig.Put(kStatusEnd, 0, 0, 0);
    rig.Start(kTempo);
    rig.RunToDone();
    const auto music = Music(rig.Finish());
    ASSERT_EQ(music.size(), 1u);
    EXPECT_EQ(music[0], Bytes({0x90, 60, 100}));
}

TEST(Flags, TrackOutsideTheSixtyFourIsRefused) {
    DriverRig rig;
    rig.TakeRights();
    EXPECT_EQ(rig.drv().MPU_PUT_EVENT(rig.window(), PlayEvent{0x90, 0, 60, 1}.Pack(), 64), kNo);
    EXPECT_EQ(rig.drv().MPU_SET_REAL_TIME_FLAGS(rig.window(), 64, 1, 0, 0, 0), 1u);
}

// ---- Changing flags while notes sound ------------------------------------------------

struct ChangeCase {
    const char* name;
    TrackFlags before;
    TrackFlags after;
    // Sent at once by the change (the queued release under the old flags).
    std::vector<std::vector<std::uint8_t>> atOnce;
    // Sent by the queued release when it falls due (under the new flags).
    std::vector<std::vector<std::uint8_t>> later;
};

class HeldNotes : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(HeldNotes, AChangeReleasesTheTracksQueuedNotesUnderTheOldFlags) {
    const ChangeCase& c = GetParam();
    DriverRig rig;
    rig.TakeRights();
    SetFlags(rig, 2, c.before);
    rig.Put(0x90, 0, 60, 100, 2); // tick 1
    rig.Put(0x90, 0, 30, 100, 5); // another track: never touched
    rig.Put(0x90, 100, 60, 0, 2); // tick 101: the release
    rig.Put(0x90, 0, 30, 0, 5);
    rig.Put(kStatusEnd, 0, 0, 0);
    rig.Start(kTempo);
    rig.RunToTick(10);
    const double changedAtMs = platform::timeGetTime();
    SetFlags(rig, 2, c.after);
    rig.RunToDone();
    const auto lines = rig.Finish();

    std::vector<std::vector<std::uint8_t>> atOnce;
    std::vector<std::vector<std::uint8_t>> later;
    for (const CaptureLine& line : lines) {
        const auto& b = line.bytes;
        if (b.size() != 3 || (b[0] & 0xF0) != 0x90 || b[1] == 30 || b[1] == 0 || b[2] != 0) {
            continue; // only the releases of track 2's note
        }
        (line.ms == changedAtMs ? atOnce : later).push_back(b);
    }
    EXPECT_EQ(atOnce, c.atOnce) << c.name;
    EXPECT_EQ(later, c.later) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, HeldNotes,
    ::testing::Values(
        ChangeCase{"mute", {0, 0, 0, 0}, {0, 0, 0, 1}, {{0x90, 60, 0}}, {}},
        ChangeCase{"channel", {0, 0, 0, 0}, {0, 0, 5, 0}, {{0x90, 60, 0}}, {{0x94, 60, 0}}},
        ChangeCase{
            "channel_to_channel", {0, 0, 3, 0}, {0, 0, 4, 0}, {{0x92, 60, 0}}, {{0x93, 60, 0}}},
        ChangeCase{"transpose", {2, 0, 0, 0}, {-1, 0, 0, 0}, {{0x90, 62, 0}}, {{0x90, 59, 0}}},
        ChangeCase{
            "velocity_only_changes_nothing", {0, 0, 0, 0}, {0, 40, 0, 0}, {}, {{0x90, 60, 0}}},
        ChangeCase{"unmute_changes_nothing", {0, 0, 0, 1}, {0, 0, 0, 0}, {}, {{0x90, 60, 0}}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(HeldNotesOnStop, ANoteWhoseReleaseWasNotQueuedYetEndsAtStop) {
    // A mute releases only the releases already queued; a note whose release has
    // not been queued yet keeps sounding until the stop releases it.
    DriverRig rig;
    rig.TakeRights();
    rig.Put(0x91, 0, 60, 100, 1);
    rig.Put(kStatusNop, 200, 0, 0, 1);
    rig.Start(kTempo);
    rig.RunToTick(5);
    SetFlags(rig, 1, {0, 0, 0, 1});
    rig.drv().MPU_STOP_SEQUENCER(rig.window());
    const auto lines = rig.Finish();
    int beforeStop = 0;
    int afterStop = 0;
    bool stopped = false;
    for (const CaptureLine& line : lines) {
        stopped = stopped || line.bytes == Bytes({0xFC});
        if (line.bytes == Bytes({0x91, 60, 0})) {
            ++(stopped ? afterStop : beforeStop);
        }
    }
    EXPECT_EQ(beforeStop, 0);
    EXPECT_EQ(afterStop, 1);
}

} // namespace
} // namespace drivers::testing
