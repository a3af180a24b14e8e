// The import's two roundings: times onto the 30-tick grid and note lengths to
// the nine writable lengths.

#include "notation/score/import/score_import.h"

#include <gtest/gtest.h>

namespace notation {
namespace {

// QuantizeTime and ChooseWrittenLength are checked against tables of input and expected output. A
// time goes to the nearest multiple of 30, and a time exactly 15 past a multiple goes down: 45
// gives 30, and 46 gives 60. A duration goes to the nearer of the nine writable lengths, with a
// tie going to the shorter. Anything below 30 ends at 30, and anything above 480 ends at 480.
TEST(ImportQuantise, TimesGoToTheNearestSixteenthAndAnExactHalfGoesDown) {
    const struct {
        std::uint32_t in, out;
    } rows[] = {{0, 0},
                {14, 0},
                {15, 0},
                {16, 30},
                {29, 30},
                {45, 30},
                {46, 60},
                {479, 480},
                {465, 450},
                {466, 480},
                {4000000010u, 4000000020u}};
    for (const auto& r : rows) {
        EXPECT_EQ(QuantizeTime(r.in), r.out) << r.in;
    }
}

TEST(ImportQuantise, LengthsGoToTheNearerWritableLengthAndAHalfToTheShorter) {
    const struct {
        std::uint32_t duration;
        WrittenLength written;
    } rows[] = {
        {0, {30, 5, false}},
        {1, {30, 5, false}},
        {20, {30, 5, false}},
        {30, {30, 5, false}},
        {37, {30, 5, false}},
        {38, {45, 5, true}},
        {100, {90, 4, true}},
        {105, {90, 4, true}},
        {110, {120, 3, false}},
        {200, {180, 3, true}},
        {210, {180, 3, true}},
        {211, {240, 2, false}},
        {420, {360, 2, true}},
        {421, {480, 1, false}},
        {480, {480, 1, false}},
        {600, {480, 1, false}},
        {0xFFFFFFFFu, {480, 1, false}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.duration);
        // Ties go short: 210 lies midway between 180 and 240, so it must give the dotted 180 of
        // kind 3.
        const WrittenLength w = ChooseWrittenLength(r.duration);
        EXPECT_EQ(w.ticks, r.written.ticks);
        EXPECT_EQ(w.kind, r.written.kind);
        // The dotted bit follows from the length alone.
        EXPECT_EQ(w.dotted, w.ticks == 45 || w.ticks == 90 || w.ticks == 180 || w.ticks == 360);
    }
}

} // namespace
} // namespace notation
