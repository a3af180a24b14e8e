// The record buffer: its two views, pages appended past the end, eviction that
// passes by stuck pages, failures, and clearing.

#include "platform/message_numbers.h"
#include "store/mem_notify.h"
#include "store/page_store.h"
#include "store/tests/store_test_support.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <string>

namespace store {
namespace {

using platform::FaultKind;
using platform::FileOp;
using platform::GlobalOp;
using test::BlockPage;
using test::FilePage;
using test::LockCount;
using test::ReadFileBytes;

// P names the record buffer's parameters, so the fill helpers, PageNumberOf and IsDirty all read
// pages in the layout the buffer uses.
constexpr const StoreParams& P = kRecordBufferParams;

// The shared page contents, in the record buffer's layout.
void Fill(std::uint8_t* page, std::uint8_t seed) {
    test::Fill(P, page, seed);
}

// Compares a page with what Fill wrote for the same seed; the tests use it to tell a kept page
// from a fresh one.
bool HasFill(const std::uint8_t* page, std::uint8_t seed) {
    return test::HasFill(P, page, seed);
}

// Each test gets cleared memory and file faults, the notify procedure, and a freshly created
// buffer.
class RecordBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::ResetGlobalMemory();
        platform::ClearFileFaults();
        // The notify procedure is installed before the buffer is created; the discard and eviction
        // tests rely on it writing dirty pages back to the file.
        platform::GlobalNotify(R3MEMNOTIFYPROC);
        ASSERT_TRUE(buffer_.CreateRecordBuffer());
    }
    void TearDown() override {
        // The buffer is cleared before global memory is reset, so it gives up its own blocks
        // first.
        buffer_.ClearRecordBuffer();
        platform::ClearFileFaults();
        platform::ResetGlobalMemory();
    }

    // Pages 1..count through view 1, page n filled with seed n, view 1 released.
    void FillPages(PageNumber count) {
        // Past-the-end pages are appended, so filling pages 1 to 50 grows the file to 50 * 1024
        // bytes.
        for (PageNumber n = 1; n <= count; ++n) {
            std::uint8_t* page = buffer_.GetBufferPage(1, n);
            ASSERT_NE(page, nullptr) << "page " << n << " error " << buffer_.lastError();
            Fill(page, static_cast<std::uint8_t>(n));
        }
        // A view locks only the page it last fetched, so releasing view 1 leaves every filled page
        // unlocked and evictable.
        buffer_.ReleaseBufferView(1);
    }

    // Declared before buffer_, so it is constructed before the buffer and destroyed after it.
    test::PrivateTempDir tmp_;
    RecordBuffer buffer_;
};

// Creation leaves an empty file (size 0) but reports highest page 1, and the file name contains
// "RCR"; the fault armed below on that same "RCR" name makes a second buffer's open fail with
// kTempFile.
TEST_F(RecordBufferTest, CreateStartsAtPageOne) {
    EXPECT_EQ(buffer_.highestPage(), 1u);
    EXPECT_EQ(buffer_.fileSize(), 0u);
    EXPECT_TRUE(std::filesystem::exists(buffer_.path()));
    EXPECT_NE(std::filesystem::path(buffer_.path()).filename().string().find("RCR"),
              std::string::npos);

    RecordBuffer other;
    platform::InjectFileFault("RCR", FileOp::Open, 1);
    EXPECT_FALSE(other.CreateRecordBuffer());
    EXPECT_EQ(other.lastError(), msg::kTempFile);
}

// Asking a view again for the page it holds returns the same address without a second lock.
TEST_F(RecordBufferTest, TwoViewsHoldTheirOwnPages) {
    std::uint8_t* one = buffer_.GetBufferPage(1, 1);
    std::uint8_t* two = buffer_.GetBufferPage(2, 2);
    ASSERT_NE(one, nullptr);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(buffer_.GetBufferPage(1, 1), one);
    EXPECT_EQ(LockCount(buffer_.blockOf(1)), 1u);
    EXPECT_EQ(LockCount(buffer_.blockOf(2)), 1u);

    // Both views on one page: two locks, released one by one.
    ASSERT_EQ(buffer_.GetBufferPage(1, 2), two);
    EXPECT_EQ(LockCount(buffer_.blockOf(1)), 0u);
    EXPECT_EQ(LockCount(buffer_.blockOf(2)), 2u);
    buffer_.ReleaseBufferView(2);
    EXPECT_EQ(LockCount(buffer_.blockOf(2)), 1u);
    buffer_.ReleaseBufferView(1);
    EXPECT_EQ(LockCount(buffer_.blockOf(2)), 0u);
    EXPECT_TRUE(buffer_.checkInvariants());
}

// The view must be 1 or 2 and the page 1 to 0xFFFF; any other request returns null with kNullPage
// and appends nothing.
TEST_F(RecordBufferTest, BadRequestsAreError38) {
    struct Case {
        const char* what;
        int view;
        PageNumber page;
    };
    for (const Case& c : {Case{"view 0", 0, 1}, Case{"view 3", 3, 1}, Case{"page 0", 1, 0},
                          Case{"page past 16 bits", 1, 0x10000}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(buffer_.GetBufferPage(c.view, c.page), nullptr);
        EXPECT_EQ(buffer_.lastError(), msg::kNullPage);
    }
    EXPECT_EQ(buffer_.fileSize(), 0u);
}

// A page past the end is appended at its own place; the pages skipped over read
// back as zero pages carrying their own numbers, so their write-back lands at
// their own places too.
TEST_F(RecordBufferTest, PagePastTheEndIsAppended) {
    // Page 5 on an empty file extends it to 5 * 1024 = 5120 bytes at once; the new page carries
    // number 5 and starts clean.
    std::uint8_t* five = buffer_.GetBufferPage(1, 5);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(PageNumberOf(P, five), 5u);
    EXPECT_FALSE(IsDirty(P, five));
    EXPECT_EQ(buffer_.fileSize(), 5 * 1024u);
    EXPECT_EQ(buffer_.highestPage(), 5u);
    EXPECT_EQ(std::filesystem::file_size(buffer_.path()), 5 * 1024u);

    // Page 3 lies in the skipped range: it reads as a zero page numbered 3, and highestPage stays
    // 5.
    std::uint8_t* three = buffer_.GetBufferPage(2, 3);
    ASSERT_NE(three, nullptr);
    EXPECT_EQ(PageNumberOf(P, three), 3u) << "a hole must not keep number 0";
    EXPECT_EQ(buffer_.highestPage(), 5u);
    Fill(three, 3);
    buffer_.ReleaseBufferView(2);
    // Discarding the block writes page 3 back at its own place; the file keeps its 5120 bytes, and
    // asking again reloads the fill from the file.
    ASSERT_TRUE(platform::DiscardBlockNow(buffer_.blockOf(3)));

    const auto file = ReadFileBytes(buffer_.path());
    EXPECT_EQ(file.size(), 5 * 1024u);
    EXPECT_TRUE(HasFill(FilePage(file, 3, 1024).data(), 3));
    std::uint8_t* back = buffer_.GetBufferPage(2, 3);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(HasFill(back, 3));
}

// Fifty pages fill every slot with the cursor at slot 0, so page 51 needs a victim: page 1's
// write-back fails, and page 2 in slot 1 is written out and evicted instead.
TEST_F(RecordBufferTest, EvictionPassesByPagesThatCannotBeWritten) {
    FillPages(50);
    ASSERT_EQ(buffer_.evictCursor(), 0u);
    // Page 1's write-back cannot open the file; page 2 is the victim instead.
    platform::InjectFileFault(buffer_.path(), FileOp::Open, 1);
    std::uint8_t* page = buffer_.GetBufferPage(2, 51);
    ASSERT_NE(page, nullptr) << buffer_.lastError();
    EXPECT_EQ(platform::FiredFileFaults(), 1);
    // The cursor ends one past the victim's slot: it started at 0 and the victim was slot 1.
    EXPECT_EQ(buffer_.evictCursor(), 2u);
    EXPECT_TRUE(buffer_.isCached(1));
    EXPECT_FALSE(buffer_.isCached(2));
    const auto kept = BlockPage(buffer_.blockOf(1), 1024);
    ASSERT_TRUE(kept.has_value());
    EXPECT_TRUE(IsDirty(P, kept->data()));
    EXPECT_TRUE(HasFill(kept->data(), 1));
    EXPECT_TRUE(HasFill(FilePage(ReadFileBytes(buffer_.path()), 2, 1024).data(), 2));
    EXPECT_EQ(buffer_.highestPage(), 51u);
}

// One full pass over the slots, then 26; nothing is lost and nothing moves.
TEST_F(RecordBufferTest, NoVictimAfterOneFullPassIsError26) {
    struct Case {
        const char* what;
        bool viewHoldsPageOne;
        int writeBacksTried;
    };
    for (const Case& c :
         {Case{"all unwritable", false, 50}, Case{"one locked, the rest unwritable", true, 49}}) {
        SCOPED_TRACE(c.what);
        // Each case starts from a new take, so the second case does not see pages left by the
        // first.
        buffer_.ClearRecordBuffer();
        ASSERT_TRUE(buffer_.CreateRecordBuffer());
        FillPages(50);
        if (c.viewHoldsPageOne) {
            ASSERT_NE(buffer_.GetBufferPage(1, 1), nullptr);
        }
        const std::uint32_t cursor = buffer_.evictCursor();
        const auto fileBefore = ReadFileBytes(buffer_.path());
        platform::ClearFileFaults();
        // 1000 failing opens is more than one pass can use, so every write-back in the pass fails.
        platform::InjectFileFault(buffer_.path(), FileOp::Open, 1000);

        EXPECT_EQ(buffer_.GetBufferPage(2, 51), nullptr);
        EXPECT_EQ(buffer_.lastError(), msg::kTooManyHangingNotes);
        EXPECT_EQ(platform::FiredFileFaults(), c.writeBacksTried);
        EXPECT_EQ(buffer_.evictCursor(), cursor);
        EXPECT_EQ(buffer_.fileSize(), 50 * 1024u);
        EXPECT_EQ(buffer_.highestPage(), 50u);
        platform::ClearFileFaults();
        EXPECT_EQ(ReadFileBytes(buffer_.path()), fileBefore);
        // This frees page 1 again in the second case, so the read-back loop and the final request
        // can use it.
        buffer_.ReleaseBufferView(1);

        for (PageNumber n = 1; n <= 50; ++n) {
            const auto page = BlockPage(buffer_.blockOf(n), 1024);
            ASSERT_TRUE(page.has_value()) << "page " << n;
            EXPECT_TRUE(IsDirty(P, page->data()));
            EXPECT_TRUE(HasFill(page->data(), static_cast<std::uint8_t>(n))) << "page " << n;
        }
        // With the faults cleared, the same request finds a victim at once.
        ASSERT_NE(buffer_.GetBufferPage(2, 51), nullptr);
    }
}

// One step of loading fails in each case. The slot must end empty, with the counters unchanged and
// the invariants holding. A retry must then succeed and leave every other page intact.
TEST_F(RecordBufferTest, FailedLoadLeavesTheSlotEmpty) {
    struct Case {
        const char* what;
        bool full; // the request has to evict
        PageNumber asked;
        std::function<void(const std::string&)> arm;
        WORD error;
    };
    // The cases that are not full ask for page 3 beyond two pages, so they take the append path.
    // The full cases must evict first.
    const Case cases[] = {
        {"allocation", false, 3, [](auto&) { platform::FailNextGlobal(GlobalOp::Alloc, 1); },
         msg::kAlloc},
        {"reopen", false, 3, [](auto& path) { platform::InjectFileFault(path, FileOp::Open, 1); },
         msg::kTempFile},
        {"append", false, 3,
         [](auto& path) { platform::InjectFileFault(path, FileOp::Write, 1, FaultKind::Short); },
         msg::kTempWrite},
        {"seek", false, 3, [](auto& path) { platform::InjectFileFault(path, FileOp::Seek, 1); },
         msg::kTempSeek},
        {"read after eviction", true, 1,
         [](auto& path) { platform::InjectFileFault(path, FileOp::Read, 1); }, msg::kTempRead},
        {"clearing the victim", true, 51,
         [](auto&) { platform::FailNextGlobal(GlobalOp::Lock, 1, 1); }, msg::kLock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        buffer_.ClearRecordBuffer();
        // Each case also resets memory and reinstalls the notify procedure, because a case may
        // leave blocks or global faults behind.
        platform::ResetGlobalMemory();
        platform::GlobalNotify(R3MEMNOTIFYPROC);
        ASSERT_TRUE(buffer_.CreateRecordBuffer());
        FillPages(c.full ? 50 : 2);
        // This only happens in the read case.
        if (c.full && c.asked == 1) {
            // Page 51 pushes page 1 out of slot 0; asking for page 1 again evicts page 2.
            ASSERT_NE(buffer_.GetBufferPage(1, 51), nullptr);
            buffer_.ReleaseBufferView(1);
        }
        const std::uint32_t size = buffer_.fileSize();
        const PageNumber highest = buffer_.highestPage();
        c.arm(buffer_.path());

        EXPECT_EQ(buffer_.GetBufferPage(2, c.asked), nullptr);
        EXPECT_EQ(buffer_.lastError(), c.error);
        platform::ClearFileFaults();
        platform::ClearGlobalFaults();
        EXPECT_FALSE(buffer_.isCached(c.asked));
        EXPECT_EQ(buffer_.fileSize(), size);
        EXPECT_EQ(buffer_.highestPage(), highest);
        EXPECT_TRUE(buffer_.checkInvariants());

        std::uint8_t* page = buffer_.GetBufferPage(2, c.asked);
        ASSERT_NE(page, nullptr) << buffer_.lastError();
        EXPECT_EQ(PageNumberOf(P, page), c.asked);
        // Only page 1, reloaded from the file, has a fill to check; page 51 and the appended page
        // 3 are new.
        if (c.asked <= 50 && c.full) {
            EXPECT_TRUE(HasFill(page, static_cast<std::uint8_t>(c.asked)));
        }
        buffer_.ReleaseBufferView(2);
        for (PageNumber n = 1; n <= (c.full ? 50u : 2u); ++n) {
            std::uint8_t* other = buffer_.GetBufferPage(1, n);
            ASSERT_NE(other, nullptr);
            EXPECT_TRUE(HasFill(other, static_cast<std::uint8_t>(n))) << "page " << n;
        }
    }
}

// Views still hold pages 4 and 7, and writes are armed to fail.
TEST_F(RecordBufferTest, ClearRecordBufferFreesEverythingAndDeletesTheFile) {
    FillPages(60);
    ASSERT_NE(buffer_.GetBufferPage(1, 4), nullptr);
    ASSERT_NE(buffer_.GetBufferPage(2, 7), nullptr);
    const std::string path = buffer_.path();
    platform::InjectFileFault(path, FileOp::Write, 1000);

    buffer_.ClearRecordBuffer();
    // Clearing attempts no write-back, deletes the file and frees every block. Requests then fail
    // with kTempFile until the buffer is created again.
    EXPECT_EQ(platform::FiredFileFaults(), 0) << "nothing is written back";
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(buffer_.highestPage(), 0u);
    EXPECT_EQ(buffer_.fileSize(), 0u);
    EXPECT_EQ(platform::GlobalBlockCount(), 0u);
    EXPECT_EQ(buffer_.GetBufferPage(1, 1), nullptr);
    EXPECT_EQ(buffer_.lastError(), msg::kTempFile);

    // A new take starts from nothing: no page of the old one answers.
    platform::ClearFileFaults();
    ASSERT_TRUE(buffer_.CreateRecordBuffer());
    std::uint8_t* page = buffer_.GetBufferPage(1, 4);
    ASSERT_NE(page, nullptr);
    // The new take's page 4 does not carry the old fill.
    EXPECT_FALSE(HasFill(page, 4));
}

// Creating again deletes the old file and moves to a new path. Asking for page 2 on the new empty
// take appends it, so highestPage becomes 2.
TEST_F(RecordBufferTest, CreatingAgainDropsTheOldTake) {
    FillPages(3);
    const std::string old = buffer_.path();
    ASSERT_TRUE(buffer_.CreateRecordBuffer());
    EXPECT_FALSE(std::filesystem::exists(old));
    EXPECT_NE(buffer_.path(), old);
    std::uint8_t* page = buffer_.GetBufferPage(1, 2);
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(HasFill(page, 2));
    EXPECT_EQ(buffer_.highestPage(), 2u);
}

} // namespace
} // namespace store
