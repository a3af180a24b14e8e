// Failures of the page stores under the score: the operation stops with the
// store's message number, and a reset that cannot make its files leaves none.

#include "notation/score/model/measure_list.h"
#include "platform/files.h"
#include "platform/globalmem.h"
#include "platform/message_numbers.h"
#include "score_test_support.h"

#include <filesystem>

namespace notation::test {
namespace {

class ScoreFaultsTest : public ::testing::Test {
protected:
    void TearDown() override {
        platform::ClearFileFaults();
        platform::ResetGlobalMemory();
    }
    store::test::PrivateTempDir tempDir;
};

TEST_F(ScoreFaultsTest, AResetThatCannotMakeAFileDeletesTheOthers) {
    Score score;
    // The fifth store's file cannot be created.
    platform::InjectFileFault(tempDir.dir(), platform::FileOp::Open, 1, platform::FaultKind::Fail,
                              platform::dos::kGeneralFailure, 4);
    EXPECT_FALSE(ResetScore(score));
    EXPECT_EQ(score.lastError(), msg::kTempFile);
    for (const auto& left : std::filesystem::recursive_directory_iterator(tempDir.dir())) {
        EXPECT_FALSE(left.is_regular_file()) << "left behind: " << left.path();
    }
    platform::ClearFileFaults();
    EXPECT_TRUE(NewScore(score)) << "a later reset makes them all";
}

TEST_F(ScoreFaultsTest, APageFailureStopsTheOperationWithTheStoresNumber) {
    Score score;
    ASSERT_TRUE(NewScore(score));
    // The next memory block (a new symbol page for staff 1) cannot be had.
    platform::FailNextGlobal(platform::GlobalOp::Alloc, 1);
    EXPECT_FALSE(InsertSymbol(score, 1, Note(1), GlyphItem(0, 0, 33), 0));
    EXPECT_EQ(score.lastError(), msg::kAlloc);
    EXPECT_EQ(score.staves[1].symbolCount, 0u);
    EXPECT_TRUE(CheckScore(score));
    EXPECT_TRUE(InsertSymbol(score, 1, Note(1), GlyphItem(0, 0, 33), 0));
}

// Each allocation in turn fails during a run of edits: every call either
// works or reports one of the stores' numbers, and nothing crashes.
TEST_F(ScoreFaultsTest, EveryAllocationFailingInTurnGivesAStoreNumber) {
    for (int skip = 0;; ++skip) {
        SCOPED_TRACE(skip);
        Score score;
        ASSERT_TRUE(NewScore(score));
        platform::FailNextGlobal(platform::GlobalOp::Alloc, 1, skip);
        bool failed = false;
        for (std::uint32_t i = 0; i < 300 && !failed; ++i) {
            const bool ok =
                InsertMeasure(score, score.scoreLength, 3, 4) &&
                InsertSymbol(score, static_cast<int>(i % 3), Note(1), DrawListOf(200), i * 360) &&
                (i % 50 != 49 || DeleteMeasure(score, i / 2));
            if (!ok) {
                failed = true;
                EXPECT_TRUE(score.lastError() == msg::kAlloc || score.lastError() == msg::kTempFile)
                    << score.lastError();
            }
        }
        platform::ClearGlobalFaults();
        if (!failed) {
            break; // the fault came after the last allocation
        }
    }
}

} // namespace
} // namespace notation::test
