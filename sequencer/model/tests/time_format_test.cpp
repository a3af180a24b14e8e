// Ticks to measure : beat : tick and back, through the meter map.

#include "sequencer/model/meter_map.h"
#include "sequencer/model/time_format.h"
#include "song_test_support.h"

namespace sequencer::test {
namespace {

using TimeFormatTest = SongTest;

// One FormatTime expectation: the tick, the text it must produce and the ticks left to the next
// measure.
struct FormatCase {
    std::uint32_t time;
    const char* text;
    std::uint32_t toNextMeasure;
};

// toNext starts at 12345 so that expected zeros prove FormatTime wrote it.
void ExpectFormats(Song& song, const std::vector<FormatCase>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        std::string text;
        std::uint32_t toNext = 12345;
        ASSERT_TRUE(FormatTime(song, c.time, text, &toNext));
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(toNext, c.toNextMeasure);
    }
}

// In 4/4 a measure is 480 ticks and a beat 120. Ticks to the next measure are 480 minus the time
// mod 480, or 0 on a measure start, so 121 gives 359. Past measure 9999 the text turns to dashes
// but the count is still computed: 0x7FFFFFFF mod 480 is 127, which leaves 353.
TEST_F(TimeFormatTest, FourFour) {
    ExpectFormats(song, {
                            {0, "0001 : 001 : 000", 0},
                            {479, "0001 : 004 : 119", 1},
                            {480, "0002 : 001 : 000", 0},
                            {121, "0001 : 002 : 001", 359},
                            {9999 * 480 - 1, "9999 : 004 : 119", 1},
                            {9999 * 480, "---- : --- : ---", 0},
                            {0x7FFFFFFFu, "---- : --- : ---", 353},
                            {0xFFFFFFFFu, "---- : --- : ---", 225},
                        });
}

// In 6/8 a measure is 360 ticks of 60-tick beats. So 365 is 5 ticks into measure 2 with 355 to go,
// and 59 leaves 301.
TEST_F(TimeFormatTest, SixEight) {
    ASSERT_TRUE(InsertMeter(song, MeterEntry{6, 8, 0}));
    ExpectFormats(song, {
                            {365, "0002 : 001 : 005", 355},
                            {360, "0002 : 001 : 000", 0},
                            {59, "0001 : 001 : 059", 301},
                        });
}

TEST_F(TimeFormatTest, ThreeFourFromMeasureThree) {
    // The third field is a zero-based measure index, so measure 3 starts after two 480-tick
    // measures, at 960. The first section's length ends there and the second runs to the top of
    // the tick range.
    ASSERT_TRUE(InsertMeter(song, MeterEntry{3, 4, 2}));
    MeterEntry first, second;
    ASSERT_TRUE(ReadMeter(song, 0, first));
    ASSERT_TRUE(ReadMeter(song, 1, second));
    EXPECT_EQ(second.startTime, 960u);
    EXPECT_EQ(first.length, 960u);
    EXPECT_EQ(second.length, 0xFFFFFFFFu - 960);
    // A 3/4 measure is 360 ticks, so 1320 = 960 + 360 opens measure 4.
    ExpectFormats(song, {
                            {960, "0003 : 001 : 000", 0}, // a boundary: the earlier section
                            {1320, "0004 : 001 : 000", 0},
                            {1319, "0003 : 003 : 119", 1},
                            {959, "0002 : 004 : 119", 1},
                            {0, "0001 : 001 : 000", 0},
                        });
    // The boundary time belongs to the first section.
    ASSERT_TRUE(FindMeter(song, 960));
    // FindMeter puts the boundary tick in section 0 and only 961 in section 1, even though
    // FormatTime shows 960 as measure 3.
    EXPECT_EQ(song.currentMeter.index, 0u);
    ASSERT_TRUE(FindMeter(song, 961));
    EXPECT_EQ(song.currentMeter.index, 1u);
}

struct ParseCase {
    std::uint32_t measure, beat, tick;
    std::uint32_t time;
};

// Every call must succeed: out-of-range fields are limited, not rejected. From measure 3 on each
// measure is 360 ticks, so measure 9999 begins 9996 of them after tick 960.
TEST_F(TimeFormatTest, ParseLimitsBeatAndTick) {
    ASSERT_TRUE(InsertMeter(song, MeterEntry{3, 4, 2})); // 3/4 from measure 3 (tick 960)
    const std::vector<ParseCase> cases = {
        {1, 1, 0, 0},
        {0, 0, 0, 0},      // 0 counts as 1
        {2, 9, 500, 1080}, // 480 + 4 x 120 + 120: limited, not carried
        {2, 4, 119, 479 + 480},
        {3, 1, 0, 960},
        {3, 5, 0, 960 + 360}, // 3 beats at most in 3/4
        {4, 2, 7, 960 + 360 + 120 + 7},
        {9999, 1, 0, 960 + 9996u * 360},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.measure << ":" << c.beat << ":" << c.tick);
        std::uint32_t time = 0;
        ASSERT_TRUE(ParseTime(song, c.measure, c.beat, c.tick, time));
        EXPECT_EQ(time, c.time);
    }
}

// Meters change at measures 4 (5/8), 7 (7/16), 9 (2/2) and 12 (1/32). Every 7th tick below 6000 is
// split and parsed back, and each must return the same tick across all five sections.
TEST_F(TimeFormatTest, FormatAndParseAgreeInEveryMeter) {
    // Sections of 5/8, 7/16, 2/2 and 1/32 behind 4/4.
    ASSERT_TRUE(InsertMeter(song, MeterEntry{5, 8, 3}));
    ASSERT_TRUE(InsertMeter(song, MeterEntry{7, 16, 6}));
    ASSERT_TRUE(InsertMeter(song, MeterEntry{2, 2, 8}));
    ASSERT_TRUE(InsertMeter(song, MeterEntry{1, 32, 11}));
    for (std::uint32_t t = 0; t < 6000; t += 7) {
        MeasureBeatTick mbt;
        ASSERT_TRUE(SplitTime(song, t, mbt));
        std::uint32_t back = 0;
        ASSERT_TRUE(ParseTime(song, mbt.measure, mbt.beat, mbt.tick, back));
        EXPECT_EQ(back, t) << mbt.measure << ":" << mbt.beat << ":" << mbt.tick;
        // A measure start reports 0, so only a nonzero count is followed. It must land on beat 1,
        // tick 0 of the next measure.
        if (mbt.ticksToNextMeasure != 0) {
            MeasureBeatTick next;
            ASSERT_TRUE(SplitTime(song, t + mbt.ticksToNextMeasure, next));
            EXPECT_EQ(next.measure, mbt.measure + 1) << t;
            EXPECT_EQ(next.beat, 1u);
            EXPECT_EQ(next.tick, 0u);
        }
    }
}

} // namespace
} // namespace sequencer::test
