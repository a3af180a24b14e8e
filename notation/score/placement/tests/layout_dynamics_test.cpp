// Dynamics and ramps setting the velocities of the notes they govern, and the
// velocity settings read from K3.INI.
#include "notation/score/placement/tests/layout_test_support.h"
#include "platform/profile.h"

#include <cstdlib>
#include <fstream>

namespace notation::test {
namespace {

constexpr int kP = 37, kPP = 38, kPPP = 39, kMP = 40, kMF = 41, kF = 42, kFF = 43, kFFF = 44;
constexpr int kCresc = 46, kDim = 47;

class LayoutDynamicsTest : public LayoutTest {
protected:
    // Two 4/4 measures of quarters, velocity 64.
    void SetUp() override {
        LayoutTest::SetUp();
        SetDynamicsVelocities(DynamicsVelocities{});
        Measures44(2);
        for (std::uint32_t t = 0; t < 960; t += 120) {
            PutNote(0, t);
        }
    }
    void TearDown() override {
        SetDynamicsVelocities(DynamicsVelocities{});
        LayoutTest::TearDown();
    }
    bool Place(int kind, std::uint32_t t, std::int16_t dx = 0) {
        SymbolEntry e;
        e.kind = static_cast<std::int16_t>(kind);
        e.dx = dx;
        e.y = 50;
        return PlaceDynamic(score, 0, t, e, false);
    }
    // The velocities of the notes at 0, 120, ... 840.
    std::vector<int> V() {
        std::vector<int> out;
        for (const auto& [time, velocity] : Velocities()) {
            out.push_back(velocity);
        }
        return out;
    }
};

TEST_F(LayoutDynamicsTest, ADynamicGovernsTheNotesUpToTheNextOne) {
    ASSERT_TRUE(Place(kP, 0)) << score.lastError();
    EXPECT_EQ(V(), (std::vector<int>{50, 50, 50, 50, 50, 50, 50, 50}));
    ASSERT_TRUE(Place(kF, 480));
    EXPECT_EQ(V(), (std::vector<int>{50, 50, 50, 50, 95, 95, 95, 95}));
    // Placed between two, it reaches only the next one.
    ASSERT_TRUE(Place(kPP, 240));
    EXPECT_EQ(V(), (std::vector<int>{50, 50, 35, 35, 95, 95, 95, 95}));
    // A dynamic at the same time as another does not stop the walk there.
    ASSERT_TRUE(Place(kFFF, 480));
    EXPECT_EQ(V(), (std::vector<int>{50, 50, 35, 35, 127, 127, 127, 127}));
}

TEST_F(LayoutDynamicsTest, EveryKindTakesItsSetting) {
    const std::vector<std::pair<int, int>> cases{{kP, 50},  {kPP, 35}, {kPPP, 20}, {kMP, 65},
                                                 {kMF, 80}, {kF, 95},  {kFF, 110}, {kFFF, 127}};
    for (const auto& [kind, velocity] : cases) {
        EXPECT_EQ(DynamicVelocity(kind), velocity) << "kind " << kind;
    }
}

TEST_F(LayoutDynamicsTest, AMarkRightOfTheNotesStartsAfterThem) {
    ASSERT_TRUE(Place(kP, 0));
    ASSERT_TRUE(Place(kF, 240, kNoteHeadW + 1));
    EXPECT_EQ(V(), (std::vector<int>{50, 50, 50, 95, 95, 95, 95, 95}));
    // At W[35] it still stands over the notes.
    ASSERT_TRUE(Place(kPP, 600, kNoteHeadW));
    EXPECT_EQ(V(), (std::vector<int>{50, 50, 50, 95, 95, 35, 35, 35}));
}

TEST_F(LayoutDynamicsTest, TheMarkGoesInFrontOfTheNotesAtItsTime) {
    ASSERT_TRUE(Place(kMF, 240));
    const std::vector<WalkedSymbol> entries = Entries();
    auto it = std::find_if(entries.begin(), entries.end(),
                           [](const WalkedSymbol& s) { return s.time == 240; });
    ASSERT_NE(it, entries.end());
    EXPECT_EQ(it->entry.kind, kMF);
    EXPECT_EQ(it->entry.itemCount, 1);
    EXPECT_EQ(DrawWord(*it, 0), 1);
    EXPECT_EQ(DrawWord(*it, 4), 50);
    EXPECT_EQ(DrawWord(*it, 6), 108); // the mf character
    EXPECT_TRUE(IsNoteKind((it + 1)->entry.kind));
    EXPECT_EQ(ColumnAt(240).refCount, 2);
}

struct RampCase {
    const char* name;
    int before; // dynamic at 0
    int after;  // dynamic at 600
    int ramp;   // at 120
    int at360;  // expected velocity of the note at 360
    int at480;
};

class LayoutRampTest : public LayoutDynamicsTest, public ::testing::WithParamInterface<RampCase> {};

TEST_P(LayoutRampTest, TheNotesBetweenRampFromOneMarkToTheNext) {
    const RampCase c = GetParam();
    ASSERT_TRUE(Place(c.before, 0));
    ASSERT_TRUE(Place(c.after, 600));
    const std::vector<int> before = V();
    ASSERT_TRUE(Place(c.ramp, 120));
    const std::vector<int> after = V();
    EXPECT_EQ(after[0], before[0]); // before the ramp
    EXPECT_EQ(after[1], before[0]); // at the ramp: the start velocity
    EXPECT_EQ(after[3], c.at360);
    EXPECT_EQ(after[4], c.at480);
    EXPECT_EQ(after[5], before[5]); // from the next mark on
    EXPECT_EQ(EntriesOfKind(c.ramp).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Ramps, LayoutRampTest,
    ::testing::Values(
        // s + (t - T) * (e2 - s) / (T2 - T), T = 120, T2 = 600
        RampCase{"PianoToForte", kP, kF, kCresc, 50 + 240 * 45 / 480, 50 + 360 * 45 / 480},
        // a crescendo into a softer mark rises to FFF
        RampCase{"IntoSofter", kF, kP, kCresc, 95 + 240 * 32 / 480, 95 + 360 * 32 / 480},
        // e2 + (T2 - t) * (s - e2) / (T2 - T)
        RampCase{"FortissimoToPiano", kFF, kP, kDim, 50 + 240 * 60 / 480, 50 + 120 * 60 / 480},
        // a diminuendo into a louder mark falls to PPP
        RampCase{"IntoLouder", kP, kF, kDim, 20 + 240 * 30 / 480, 20 + 120 * 30 / 480}),
    [](const ::testing::TestParamInfo<RampCase>& p) { return std::string(p.param.name); });

TEST_F(LayoutDynamicsTest, HalfwayBetweenPianoAndForteIs72) {
    ASSERT_TRUE(Place(kP, 0));
    ASSERT_TRUE(Place(kF, 480));
    ASSERT_TRUE(Place(kCresc, 0));
    EXPECT_EQ(V()[2], 72); // 50 + 240 * 45 / 480 = 72.5
}

TEST_F(LayoutDynamicsTest, ARampWithoutALaterMarkOnlyStands) {
    ASSERT_TRUE(Place(kP, 0));
    ASSERT_TRUE(Place(kCresc, 240));
    EXPECT_EQ(V(), (std::vector<int>{50, 50, 50, 50, 50, 50, 50, 50}));
    const std::vector<WalkedSymbol> entries = Entries();
    auto it = std::find_if(entries.begin(), entries.end(),
                           [](const WalkedSymbol& s) { return s.time == 240; });
    ASSERT_NE(it, entries.end());
    EXPECT_EQ(it->entry.kind, kCresc);
}

TEST_F(LayoutDynamicsTest, ARampWithoutAnEarlierMarkStartsAtMezzoForte) {
    ASSERT_TRUE(Place(kFF, 480));
    ASSERT_TRUE(Place(kCresc, 0));
    EXPECT_EQ(V()[2], 80 + 240 * 30 / 480);
}

TEST_F(LayoutDynamicsTest, OtherKindsAreRefused) {
    EXPECT_FALSE(Place(45, 0)); // sf is a plain mark
    EXPECT_EQ(score.lastError(), 0);
}

TEST(LayoutVelocitySettingsTest, TheSettingsComeFromK3Ini) {
    store::test::PrivateTempDir dir;
    const std::string path = std::string(std::getenv("TMPDIR")) + "/K3.INI";
    {
        std::ofstream ini(path);
        ini << "[Sonavel]\nMIDIDLL=K3_MULTI.DLL\nppp=10\nP=44\nMF=90\nFFF=120\n";
    }
    const char* old = std::getenv("SONAVEL_INI");
    const std::string saved = old != nullptr ? old : "";
    ::setenv("SONAVEL_INI", path.c_str(), 1);
    platform::ResetProfileCache();
    const DynamicsVelocities read = DynamicsVelocities::FromProfile();
    // Missing keys keep their defaults.
    EXPECT_EQ(read.value, (std::array<std::uint8_t, 8>{10, 35, 44, 65, 90, 95, 110, 120}));
    SetDynamicsVelocities(read);
    EXPECT_EQ(DynamicVelocity(37), 44);
    EXPECT_EQ(DynamicVelocity(39), 10);
    SetDynamicsVelocities(DynamicsVelocities{});
    if (old != nullptr) {
        ::setenv("SONAVEL_INI", saved.c_str(), 1);
    } else {
        ::unsetenv("SONAVEL_INI");
    }
    platform::ResetProfileCache();
}

TEST(LayoutVelocitySettingsTest, WithoutTheSectionTheDefaultsHold) {
    store::test::PrivateTempDir dir;
    const std::string path = std::string(std::getenv("TMPDIR")) + "/K3.INI";
    {
        std::ofstream ini(path);
        ini << "[Other]\nP=1\n";
    }
    ::setenv("SONAVEL_INI", path.c_str(), 1);
    platform::ResetProfileCache();
    EXPECT_EQ(DynamicsVelocities::FromProfile().value, DynamicsVelocities{}.value);
    ::unsetenv("SONAVEL_INI");
    platform::ResetProfileCache();
}

} // namespace
} // namespace notation::test
