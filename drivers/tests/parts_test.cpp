// The driver parts that are plain values and functions: record packing, the ring,
// the track-flag rules, the sounding-notes counters, the device warnings and the
// driver name rules of the binder.

#include "drivers/common/sounding_notes.h"
#include "drivers/common/spsc_ring.h"
#include "drivers/common/track_flags.h"
#include "drivers/contract/driver_table.h"
#include "drivers/k3_multi/device_warnings.h"

#include <gtest/gtest.h>
#include <thread>

namespace drivers {
namespace {

// ---- Packing ------------------------------------------------------------------------

TEST(Packing, PlayEventBitFields) {
    // status bits 0-7, delta 8-15, data2 16-23, data1 24-31
    const PlayEvent e{0x93, 0x05, 0x3C, 0x64};
    EXPECT_EQ(e.Pack(), 0x3C640593u);
    EXPECT_EQ(PlayEvent::Unpack(0x3C640593u), e);
    EXPECT_EQ(kOverflowRecord, 0x0000F0F8u);
}

TEST(Packing, ConductorWords) {
    const ConductorEvent tempo{kConductSetTempo, 12, 140};
    EXPECT_EQ(tempo.DataWord(), 140 << 8);
    EXPECT_EQ(tempo.CommandWord(), 0x0CE0);
    EXPECT_EQ(ConductorEvent::FromWords(0x8C00, 0x0CE0), tempo);
}

TEST(Packing, StatusPairAndTrackFlags) {
    EXPECT_EQ(MakeStatusPair(true, 54), 0x00010036u);
    EXPECT_EQ(MakeStatusPair(false, 2), 0x00000002u);
    EXPECT_EQ(StatusPair::Unpack(0x00010036u), (StatusPair{true, 54}));
    const TrackFlags f{-12, 30, 16, 1};
    EXPECT_EQ(TrackFlags::Unpack(f.Pack()), f);
    EXPECT_EQ(MillisecondsPerBeat(100), 600u);
    EXPECT_EQ(MillisecondsPerBeat(140), 428u);
    EXPECT_EQ(MillisecondsPerBeat(120), 500u);
}

// ---- Ring ---------------------------------------------------------------------------

TEST(Ring, HoldsOneLessThanItsSlots) {
    SpscRing<int, 500> ring;
    for (int i = 0; i < 499; ++i) {
        ASSERT_FALSE(ring.full()) << i;
        ASSERT_TRUE(ring.push(i)) << i;
    }
    EXPECT_TRUE(ring.full());
    EXPECT_FALSE(ring.push(499));
    EXPECT_EQ(ring.size(), 499u);
    int v = -1;
    ASSERT_TRUE(ring.pop(v));
    EXPECT_EQ(v, 0); // the failed push left the ring as it was
    EXPECT_TRUE(ring.push(500));
    ring.checkInvariants();
}

TEST(Ring, WrapsAroundInOrder) {
    SpscRing<int, 5> ring;
    int expected = 0;
    int next = 0;
    for (int round = 0; round < 20; ++round) {
        while (ring.push(next)) {
            ++next;
        }
        for (int i = 0; i < 3; ++i) {
            int v = -1;
            ASSERT_TRUE(ring.pop(v));
            EXPECT_EQ(v, expected++);
        }
    }
    std::vector<int> walked;
    ring.walk([&](int v) { walked.push_back(v); });
    ASSERT_EQ(walked.size(), ring.size());
    EXPECT_EQ(walked.front(), expected);
}

TEST(Ring, TwoThreadsPassEveryValueOnceInOrder) {
    static SpscRing<std::uint32_t, 64> ring;
    constexpr std::uint32_t kCount = 200000;
    std::thread producer([] {
        for (std::uint32_t i = 1; i <= kCount;) {
            if (ring.push(i)) {
                ++i;
            }
        }
    });
    std::uint32_t expected = 1;
    while (expected <= kCount) {
        std::uint32_t v = 0;
        if (ring.pop(v)) {
            ASSERT_EQ(v, expected);
            ++expected;
        }
    }
    producer.join();
    EXPECT_TRUE(ring.empty());
}

// ---- Track flags --------------------------------------------------------------------

struct FlagCase {
    const char* name;
    TrackFlags flags;
    ShortMessage in;
    ShortMessage out;
};

class ApplyFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(ApplyFlags, GivesTheFlaggedMessage) {
    const FlagCase& c = GetParam();
    EXPECT_EQ(ApplyTrackFlags(c.in, c.flags, KeyPressure::Transposed), c.out) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ApplyFlags,
    ::testing::Values(
        FlagCase{"transpose_up_clamps_at_127", {12, 0, 0, 0}, {0x90, 120, 100}, {0x90, 127, 100}},
        FlagCase{"transpose_down_clamps_at_0", {-12, 0, 0, 0}, {0x90, 5, 100}, {0x90, 0, 100}},
        FlagCase{"velocity_down_clamps_at_0", {0, -30, 0, 0}, {0x90, 60, 20}, {0x90, 60, 0}},
        FlagCase{"velocity_up_clamps_at_127", {0, 30, 0, 0}, {0x90, 60, 110}, {0x90, 60, 127}},
        FlagCase{"note_off_velocity_untouched", {0, 30, 0, 0}, {0x90, 60, 0}, {0x90, 60, 0}},
        FlagCase{"note_off_8n_follows_transpose", {3, 30, 0, 0}, {0x80, 60, 64}, {0x80, 63, 64}},
        FlagCase{"key_pressure_transposed", {2, 30, 0, 0}, {0xA1, 60, 50}, {0xA1, 62, 50}},
        FlagCase{"controller_untouched", {2, 30, 0, 0}, {0xB1, 7, 100}, {0xB1, 7, 100}},
        FlagCase{"channel_replaced", {0, 0, 5, 0}, {0x91, 60, 100}, {0x94, 60, 100}},
        FlagCase{"channel_16", {0, 0, 16, 0}, {0xC0, 5, 0}, {0xCF, 5, 0}},
        FlagCase{"channel_out_of_range_kept", {0, 0, 17, 0}, {0xC3, 5, 0}, {0xC3, 5, 0}},
        FlagCase{"mute_makes_a_wait", {0, 0, 0, 1}, {0x90, 60, 100}, {0xF8, 60, 100}},
        FlagCase{"system_status_untouched", {5, 5, 5, 1}, {0xF8, 0, 0}, {0xF8, 0, 0}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(TrackFlagRules, KeyPressureUntouchedWhereTheDriverSaysSo) {
    EXPECT_EQ(ApplyTrackFlags({0xA0, 60, 9}, {5, 0, 0, 0}, KeyPressure::Untouched),
              (ShortMessage{0xA0, 60, 9}));
}

TEST(TrackFlagRules, WhichChangesReleaseQueuedNotes) {
    const TrackFlags base{0, 0, 0, 0};
    EXPECT_TRUE(NeedsReleaseWalk(base, {1, 0, 0, 0}));
    EXPECT_TRUE(NeedsReleaseWalk(base, {0, 0, 3, 0}));
    EXPECT_TRUE(NeedsReleaseWalk(base, {0, 0, 0, 1}));
    EXPECT_FALSE(NeedsReleaseWalk(base, {0, 20, 0, 0}));
    EXPECT_FALSE(NeedsReleaseWalk({0, 0, 0, 1}, {0, 0, 0, 0})); // unmuting
    EXPECT_EQ(AsReleaseUnder({0x90, 60, 0}, {-2, 9, 4, 1}), (ShortMessage{0x93, 58, 0}));
    EXPECT_TRUE(IsNoteRelease(0x85, 64));
    EXPECT_TRUE(IsNoteRelease(0x95, 0));
    EXPECT_FALSE(IsNoteRelease(0x95, 1));
}

// ---- Sounding notes -----------------------------------------------------------------

TEST(SoundingNotesTable, CountsStartsAndReleases) {
    SoundingNotes notes;
    notes.Note(0x92, 60, 100);
    notes.Note(0x92, 60, 90);
    notes.Note(0x92, 60, 80);
    notes.Note(0x82, 60, 0);
    EXPECT_EQ(notes.Count(2, 60), 2);
    notes.Note(0x92, 60, 0);
    notes.Note(0x92, 60, 0);
    notes.Note(0x92, 60, 0); // never below 0
    EXPECT_EQ(notes.Count(2, 60), 0);
    notes.Note(0xB2, 60, 100); // not a note
    EXPECT_EQ(notes.Count(2, 60), 0);
    notes.Note(0x9F, 127, 1);
    EXPECT_EQ(notes.Take(15, 127), 1);
    EXPECT_EQ(notes.Count(15, 127), 0);
}

// ---- Device warnings ----------------------------------------------------------------

struct WarningCase {
    platform::MMRESULT error;
    WORD input;
    WORD output;
};

TEST(DeviceWarnings, MapEveryErrorToItsMessage) {
    using namespace k3_multi;
    const WarningCase cases[] = {
        {0, 0, 0},   {2, 44, 49},  {4, 42, 47},   {6, 45, 50}, {66, 45, 50},
        {7, 43, 48}, {68, 46, 51}, {262, 40, 54}, {1, 40, 40}, {11, 40, 40},
    };
    for (const WarningCase& c : cases) {
        EXPECT_EQ(InputWarning(c.error), c.input) << c.error;
        EXPECT_EQ(OutputWarning(c.error), c.output) << c.error;
    }
    EXPECT_TRUE(MapperUnavailable(6));
    EXPECT_TRUE(MapperUnavailable(66));
    EXPECT_FALSE(MapperUnavailable(262));
    EXPECT_TRUE(OutputUsableAfter(0));
    EXPECT_TRUE(OutputUsableAfter(54));
    EXPECT_FALSE(OutputUsableAfter(49));
}

TEST(DeviceWarnings, Presence) {
    using namespace k3_multi;
    // no input device, mapper fine
    EXPECT_EQ(Presence(false, true, 44, 0), (StatusPair{true, 44}));
    // fell back to device 0, input fine
    EXPECT_EQ(Presence(true, true, 0, 54), (StatusPair{true, 54}));
    // nothing usable
    EXPECT_EQ(Presence(false, false, 44, 49), (StatusPair{false, 49}));
    // input only
    EXPECT_EQ(Presence(true, false, 0, 51), (StatusPair{true, 51}));
}

// ---- Driver names -------------------------------------------------------------------

struct NameCase {
    const char* value;
    const char* path; // "" = refused
};

TEST(DriverNames, OnlyBareNamesResolveInsideTheFolder) {
    const NameCase cases[] = {
        {"K3_MULTI.DLL", "/drv/libk3_multi.so"},
        {"k3_multi.dll", "/drv/libk3_multi.so"},
        {"k3_multi", "/drv/libk3_multi.so"},
        {"K3MPU401.DLL", "/drv/libk3mpu401.so"},
        {"k3_speak.Dll", "/drv/libk3_speak.so"},
        {"../k3_multi", ""},
        {"/usr/lib/libk3_multi.so", ""},
        {"sub/k3_multi", ""},
        {"C:\\WINDOWS\\K3_MULTI.DLL", ""},
        {"libk3_multi.so", ""},
        {"k3_multi.so", ""},
        {"k3 multi", ""},
        {".dll", ""},
        {"", ""},
        {"k3_multi.dll.dll", ""},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(ResolveDriverName(c.value, "/drv"), c.path) << c.value;
    }
    EXPECT_EQ(ResolveDriverName("k3_multi", "/drv/"), "/drv/libk3_multi.so");
}

TEST(DriverNames, EveryOrdinalHasOneName) {
    for (std::size_t i = 0; i < kEntryNames.size(); ++i) {
        EXPECT_EQ(kEntryNames[i].ordinal, static_cast<int>(i + 1));
    }
    EXPECT_EQ(kEntryNames[18].otherSpelling, "MPU_GET_DEVICE_CAP");
}

} // namespace
} // namespace drivers
