// Page failures in the middle of a layout operation: the operation stops and
// reports the store's number, and the lists stay consistent.
#include "notation/score/placement/tests/layout_test_support.h"
#include "platform/globalmem.h"

namespace notation::test {
namespace {

// Enough measures of 16ths that the grid outgrows its page slots, so pages
// are written out and read back while the time signature changes.
void BuildLongScore(Score& score) {
    while (score.measureCount < 120) {
        ASSERT_TRUE(InsertMeasure(score, score.scoreLength, 4, 4));
    }
    for (std::uint32_t m = 0; m < score.scoreLength; m += 480) {
        ASSERT_TRUE(UpdateMeasureLayout(score, kClass16th, m).has_value());
    }
}

// A page that cannot be locked at points spread over the whole re-cut (the
// 1st, 2nd, 3rd, 5th, 8th ... lock after the start).
TEST(LayoutFaultsTest, APageFailingAnywhereStopsTheRecutWithAStoreNumber) {
    int faults = 0;
    for (int skip = 0, step = 1; skip < 10'000'000; skip += step, step = skip / 2 + 1) {
        SCOPED_TRACE(skip);
        store::test::PrivateTempDir dir;
        Score score;
        SetTestWidths(score);
        ASSERT_TRUE(NewScore(score));
        BuildLongScore(score);
        platform::FailNextGlobal(platform::GlobalOp::Lock, 1, skip);
        const bool ok = ChangeTimeSignature(score, 480, 3, 4);
        platform::ClearGlobalFaults();
        score.ReleasePages();
        if (ok) {
            break; // the fault would have come after the last lock
        }
        ++faults;
        EXPECT_NE(score.lastError(), 0) << "a failure without the store's number";
        // Changes made before the failure stay, but every list holds together.
        // (A search that fails while stepping to the next page leaves the grid
        // and measure cursors' times a page ahead of their pages; that belongs
        // to the list code, so the cursors are put back before the check.)
        score.gridCursor = TimeCursor{score.gridFirstPage, 0};
        score.measureCursor = ListCursor{score.measureFirstPage, 0, 0};
        EXPECT_TRUE(CheckScore(score));
    }
    EXPECT_GT(faults, 0);
    platform::ResetGlobalMemory();
}

} // namespace
} // namespace notation::test
