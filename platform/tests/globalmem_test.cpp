/*
 * Exercises the global-memory calls through their public interface: allocation, nested locks,
 * flags, resizing, discarding, compaction, fault injection, reset, and the budget read from the
 * environment. The fixture resets the heap, sets a 4096-byte budget, clears the shared Notices
 * record and installs writeBackProc. That procedure acts like the page cache: it locks each block
 * it is asked about, copies the bytes out and answers yes or no. Tests that loop over cases call
 * SetUp() again at the top of each case, so every case starts from that same clean state.
 * fourPages fills the budget exactly, so any later allocation must make room by discarding.
 */
#include "platform/globalmem.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace platform {
namespace {

// Four pages of kPage bytes fill this budget exactly (4 × 1024 = 4096), so the discard tests can
// force room to be made with a single further request.
constexpr std::size_t kBudget = 4096;
constexpr DWORD kPage = 1024;
// What the page cache allocates its pages with.
constexpr UINT kPageFlags = GMEM_MOVEABLE | GMEM_DISCARDABLE | GMEM_ZEROINIT | GMEM_NOTIFY;
// Pins the combined flag value, so a change to any of the four constants breaks the build instead
// of quietly changing what the discard tests check.
static_assert(kPageFlags == 0x4142);

// What the notification procedure saw. The procedure does what the page cache
// does: lock the block, copy its bytes out (the write-back), unlock, answer.
struct Notices {
    // Every handle the procedure was called with, in call order; tests compare this with the
    // discard order they expect.
    std::vector<HGLOBAL> asked;
    // Bytes copied out under the lock, keyed by handle; a later call for the same handle
    // overwrites the earlier copy.
    std::map<HGLOBAL, std::vector<unsigned char>> written;
    // Handles for which the procedure answers 0; the tests expect such a block to be kept.
    std::set<HGLOBAL> refuse;
    // When set, the procedure returns still holding its own lock, so tests can check that a block
    // locked on return is kept.
    bool leaveLocked = false;
    // When set, the procedure calls GlobalAlloc in the middle of the notification and stores the
    // result in nestedAlloc.
    bool tryAllocating = false;
    // Starts nonzero, so reading 0 afterwards proves the nested allocation ran and failed, rather
    // than never ran.
    HGLOBAL nestedAlloc = 1;
    // Lets tests see the lock count the block has while the procedure holds it.
    UINT flagsWhileLocked = 0;
};
// Shared global, because the procedure gets only a handle and no context; SetUp replaces it with
// defaults before each case.
Notices notices;

// The handle is recorded before the lock is tried, so a block that cannot be locked still shows up
// as asked and gets answer 0. Otherwise the order is: record flags and bytes, optionally allocate,
// unlock unless leaveLocked is set, then answer 1 unless the handle is refused.
BOOL writeBackProc(HGLOBAL block) {
    notices.asked.push_back(block);
    const auto* bytes = static_cast<const unsigned char*>(GlobalLock(block));
    if (bytes == nullptr) {
        return 0;
    }
    // Read while the procedure's own lock is held, so for an unlocked page the tests expect
    // GMEM_DISCARDABLE | 1.
    notices.flagsWhileLocked = GlobalFlags(block);
    // Copies exactly GlobalSize bytes, so the saved copy has the block's current size.
    notices.written[block].assign(bytes, bytes + GlobalSize(block));
    if (notices.tryAllocating) {
        notices.nestedAlloc = GlobalAlloc(GMEM_MOVEABLE, 16);
    }
    if (!notices.leaveLocked) {
        GlobalUnlock(block);
    }
    return notices.refuse.contains(block) ? 0 : 1;
}

// Tests GMEM_DISCARDED as a single bit, so the lock count and GMEM_DISCARDABLE sharing the same
// flags word do not affect the answer.
bool isDiscarded(HGLOBAL h) {
    return (GlobalFlags(h) & GMEM_DISCARDED) != 0;
}

void fill(HGLOBAL h, unsigned char value) {
    void* p = GlobalLock(h);
    // ASSERT in a void helper returns only from fill; the calling test goes on but is marked
    // failed.
    ASSERT_NE(p, nullptr);
    // Fills the whole block by its current size, not a length chosen by the caller.
    std::memset(p, value, GlobalSize(h));
    GlobalUnlock(h);
}

// True when the block's first `bytes` bytes all equal `value`.
bool holds(HGLOBAL h, unsigned char value, std::size_t bytes) {
    // A block that cannot be locked, such as a discarded one, gives false even when bytes is 0.
    const auto* p = static_cast<const unsigned char*>(GlobalLock(h));
    if (p == nullptr) {
        return false;
    }
    // Compares only the first `bytes` bytes, so a block larger than the checked range passes on
    // its prefix alone.
    const bool same = std::all_of(p, p + bytes, [value](unsigned char c) { return c == value; });
    GlobalUnlock(h);
    return same;
}

// The block's bytes, read under a lock; empty when it cannot be locked.
std::vector<unsigned char> contents(HGLOBAL h) {
    // Returns an empty vector when the lock fails, which tests can tell apart from a block that
    // holds zeros.
    const auto* p = static_cast<const unsigned char*>(GlobalLock(h));
    if (p == nullptr) {
        return {};
    }
    // Copies by GlobalSize, so a test can compare the whole block, growth included, against one
    // expected vector.
    std::vector<unsigned char> out(p, p + GlobalSize(h));
    GlobalUnlock(h);
    return out;
}

// Leaves freed heap memory full of 0xAA so zero-initialisation is really tested.
void dirtyTheHeap() {
    // Each block is freed before the next is made, and the largest equals the whole budget, so
    // callers run this before allocating anything else.
    for (const DWORD size : {1u, 100u, 1000u, 2000u, 3000u, 4096u}) {
        const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
        ASSERT_NE(h, 0u);
        fill(h, 0xAA);
        // GlobalFree answers 0 on success throughout these tests.
        ASSERT_EQ(GlobalFree(h), 0u);
    }
}

// Gives each test an empty heap, the fixed budget and the recording procedure, and supplies the
// four-page setup the discard tests share.
class GlobalMemTest : public ::testing::Test {
protected:
    // The reset comes first because a reset removes the procedure and restores the default budget,
    // which would undo anything installed before it.
    void SetUp() override {
        ResetGlobalMemory();
        SetGlobalMemoryBudget(kBudget);
        // Cleared before the procedure is installed, so no notice from an earlier case or test
        // carries over.
        notices = Notices{};
        GlobalNotify(writeBackProc);
    }
    // Frees everything, so blocks a test leaves behind cannot affect the next test's counts.
    void TearDown() override { ResetGlobalMemory(); }

    // Fills the budget with four pages holding 1, 2, 3, 4, allocated in that order.
    std::vector<HGLOBAL> fourPages() {
        // fill locks and unlocks each page as it goes, which counts as a use, so the
        // least-recently-locked order after this loop is 0, 1, 2, 3.
        std::vector<HGLOBAL> pages;
        for (unsigned char i = 1; i <= 4; ++i) {
            const HGLOBAL h = GlobalAlloc(kPageFlags, kPage);
            EXPECT_NE(h, 0u);
            fill(h, i);
            pages.push_back(h);
        }
        // Confirms the budget is exactly full, so the next request cannot fit without a discard.
        EXPECT_EQ(GlobalMemoryInUse(), kBudget);
        return pages;
    }
};

// ---- Basics -------------------------------------------------------------------

TEST_F(GlobalMemTest, AllocLockUnlockFree) {
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 100);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(GlobalSize(h), 100u);
    // A moveable, non-discardable, unlocked block reads 0, so the lock count can be read straight
    // from the flags below.
    EXPECT_EQ(GlobalFlags(h), 0u);
    EXPECT_EQ(GlobalMemoryInUse(), 100u);
    EXPECT_EQ(GlobalBlockCount(), 1u);

    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x5A, 100);
    // One lock reads 1 and two read 2, and both locks return the same pointer.
    EXPECT_EQ(GlobalFlags(h), 1u);
    EXPECT_EQ(GlobalLock(h), p) << "a second lock sees the same memory";
    EXPECT_EQ(GlobalFlags(h), 2u);
    // GlobalUnlock answers nonzero while locks remain and 0 once the count reaches zero; it also
    // answers 0 on a block that is already unlocked.
    EXPECT_NE(GlobalUnlock(h), 0) << "still locked once";
    EXPECT_EQ(GlobalUnlock(h), 0);
    EXPECT_EQ(GlobalUnlock(h), 0) << "unlocking an unlocked block";
    EXPECT_EQ(GlobalFlags(h), 0u) << "and it changed nothing";
    EXPECT_TRUE(holds(h, 0x5A, 100));

    // Fixed blocks count toward the total too: 100 + 10 = 110.
    const HGLOBAL other = GlobalAlloc(GMEM_FIXED, 10);
    ASSERT_NE(other, 0u);
    EXPECT_NE(other, h);
    EXPECT_EQ(GlobalMemoryInUse(), 110u);

    // Freeing returns 0, makes the handle invalid and takes its bytes out of the total: 110 − 100
    // = 10.
    EXPECT_EQ(GlobalFree(h), 0u);
    EXPECT_EQ(GlobalFlags(h), GMEM_INVALID_HANDLE);
    EXPECT_EQ(GlobalMemoryInUse(), 10u);
    EXPECT_EQ(GlobalBlockCount(), 1u);
}

TEST_F(GlobalMemTest, FlagsReportDiscardableButNeverTheNotifyBit) {
    struct Case {
        UINT allocFlags;
        UINT expected;
    };
    // Fixed blocks never report GMEM_DISCARDABLE, even when asked for, and no case ever reports
    // the notify bit.
    const Case cases[] = {
        {GMEM_FIXED, 0},
        {GMEM_MOVEABLE, 0},
        {GMEM_MOVEABLE | GMEM_DISCARDABLE, GMEM_DISCARDABLE},
        // GMEM_NOTIFY shares its value with GMEM_DISCARDED; a fresh page must
        // not look discarded to the page cache.
        {kPageFlags, GMEM_DISCARDABLE},
        {GMEM_FIXED | GMEM_DISCARDABLE, 0},
    };
    // Each case locks twice, to check that the count of 2 is ORed in next to the reported flag,
    // e.g. kPageFlags gives GMEM_DISCARDABLE | 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allocFlags);
        const HGLOBAL h = GlobalAlloc(c.allocFlags, 16);
        ASSERT_NE(h, 0u);
        EXPECT_EQ(GlobalFlags(h), c.expected);
        ASSERT_NE(GlobalLock(h), nullptr);
        ASSERT_NE(GlobalLock(h), nullptr);
        EXPECT_EQ(GlobalFlags(h), c.expected | 2u);
        EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 2u);
        GlobalUnlock(h);
        GlobalUnlock(h);
        EXPECT_EQ(GlobalFree(h), 0u);
    }
}

// The heap is dirtied before any other allocation, while the whole budget is free for the
// 4096-byte case.
TEST_F(GlobalMemTest, ZeroInitZeroesFreshMemory) {
    dirtyTheHeap();
    struct Case {
        UINT flags;
        DWORD bytes;
    };
    // Covers a fixed block, a moveable block and a page the size of the whole budget.
    const Case cases[] = {
        {GMEM_ZEROINIT, 1}, {GMEM_MOVEABLE | GMEM_ZEROINIT, 1000}, {kPageFlags, 4096}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const HGLOBAL h = GlobalAlloc(c.flags, c.bytes);
        ASSERT_NE(h, 0u);
        EXPECT_TRUE(holds(h, 0, c.bytes));
        GlobalFree(h);
    }
}

// A zero-byte moveable request succeeds as a discarded handle of size 0 that uses no budget and
// cannot be locked.
TEST_F(GlobalMemTest, ZeroBytesGiveADiscardedMoveableBlock) {
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 0);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(GlobalFlags(h), GMEM_DISCARDED);
    EXPECT_EQ(GlobalSize(h), 0u);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalFlags(h) & GMEM_LOCKCOUNT, 0u) << "a failed lock is not counted";
    EXPECT_EQ(GlobalMemoryInUse(), 0u);

    // Resizing brings the block back under the same handle, no longer discarded, and the test
    // expects all 64 bytes to read as zero.
    EXPECT_EQ(GlobalReAlloc(h, 64, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalFlags(h), 0u);
    EXPECT_TRUE(holds(h, 0, 64));

    // Only the moveable handle is counted; the failed fixed request adds nothing.
    EXPECT_EQ(GlobalAlloc(GMEM_FIXED, 0), 0u) << "a fixed block cannot start discarded";
    EXPECT_EQ(GlobalBlockCount(), 1u);
}

// 255 is the highest lock count; the first lock sets the pointer that every later lock must
// return.
TEST_F(GlobalMemTest, LocksNestTo255) {
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 8);
    void* const first = GlobalLock(h);
    ASSERT_NE(first, nullptr);
    for (int i = 2; i <= 255; ++i) {
        ASSERT_EQ(GlobalLock(h), first) << i;
    }
    EXPECT_EQ(GlobalFlags(h), GMEM_DISCARDABLE | 255u);
    // The 256th lock returns null and leaves the count at 255 instead of wrapping it to 0.
    EXPECT_EQ(GlobalLock(h), nullptr) << "the 256th lock fails";
    EXPECT_EQ(GlobalFlags(h), GMEM_DISCARDABLE | 255u) << "and does not wrap the count";
    // 254 unlocks leave one lock, and each answers nonzero; the last unlock reaches 0 and answers
    // 0.
    for (int i = 254; i >= 1; --i) {
        ASSERT_NE(GlobalUnlock(h), 0) << i;
    }
    EXPECT_EQ(GlobalUnlock(h), 0);
    EXPECT_EQ(GlobalFlags(h), GMEM_DISCARDABLE);
}

// GlobalFree on a locked block fails by returning the handle itself, and the block stays counted
// until it is unlocked.
TEST_F(GlobalMemTest, LockedBlockIsNotFreed) {
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_NE(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(GlobalBlockCount(), 1u);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalFree(h), 0u);
    EXPECT_EQ(GlobalBlockCount(), 0u);
}

// ---- Handles ------------------------------------------------------------------

TEST_F(GlobalMemTest, UnknownHandlesAreRejectedEverywhere) {
    // stale is freed before reused is made, so a handle scheme that reused records without telling
    // old handles apart would make stale valid again.
    const HGLOBAL live = GlobalAlloc(kPageFlags, 32);
    const HGLOBAL stale = GlobalAlloc(kPageFlags, 32);
    ASSERT_EQ(GlobalFree(stale), 0u);
    const HGLOBAL reused = GlobalAlloc(kPageFlags, 32); // likely takes stale's record
    ASSERT_NE(reused, 0u);
    fill(live, 7);

    // Covers the null handle, a freed handle, the live handle with high bits changed in two ways,
    // and two other values; none of them may reach a block.
    const HGLOBAL bad[] = {0u, stale, live + (1u << 16), live | 0x80000000u, 0xFFFFu, 5000u};
    for (const HGLOBAL h : bad) {
        SCOPED_TRACE(h);
        EXPECT_EQ(GlobalFlags(h), GMEM_INVALID_HANDLE);
        EXPECT_EQ(GlobalLock(h), nullptr);
        EXPECT_EQ(GlobalUnlock(h), 0);
        EXPECT_EQ(GlobalSize(h), 0u);
        EXPECT_EQ(GlobalReAlloc(h, 64, GMEM_MOVEABLE), 0u);
        EXPECT_EQ(GlobalReAlloc(h, 0, GMEM_MOVEABLE), 0u);
        EXPECT_EQ(GlobalDiscard(h), 0u);
        EXPECT_FALSE(DiscardBlockNow(h));
        // A bad handle given to GlobalFree comes back unchanged, the same failure answer as for a
        // locked block.
        EXPECT_EQ(GlobalFree(h), h);
    }
    // Only live and reused remain, live still holds 7s, and none of the bad calls reached the
    // procedure.
    EXPECT_EQ(GlobalBlockCount(), 2u);
    EXPECT_TRUE(holds(live, 7, 32));
    EXPECT_FALSE(isDiscarded(reused));
    EXPECT_TRUE(notices.asked.empty());
}

// Each of 2000 allocate-and-free cycles must give a handle never seen before and below 0x80000000,
// and a freed handle must read as invalid straight away.
TEST_F(GlobalMemTest, HandlesAreSmallAndNotReusedSoon) {
    std::set<HGLOBAL> seen;
    for (int i = 0; i < 2000; ++i) {
        const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
        ASSERT_NE(h, 0u);
        ASSERT_LT(h, 0x80000000u);
        ASSERT_TRUE(seen.insert(h).second) << "handle " << h << " came back after " << i;
        ASSERT_EQ(GlobalFree(h), 0u);
        ASSERT_EQ(GlobalFlags(h), GMEM_INVALID_HANDLE);
    }
    const HGLOBAL before = GlobalAlloc(GMEM_MOVEABLE, 4);
    // The reset frees `before`, and the next allocation must not hand out that same value again.
    ResetGlobalMemory();
    const HGLOBAL after = GlobalAlloc(GMEM_MOVEABLE, 4);
    EXPECT_NE(after, before) << "a reset must not revive old handles";
    EXPECT_EQ(GlobalFlags(before), GMEM_INVALID_HANDLE);
}

// ---- Discarding to make room ----------------------------------------------------

TEST_F(GlobalMemTest, BudgetDiscardsLeastRecentlyLockedFirstAfterAsking) {
    // Each case touches some pages in order and then makes one request; expectedAsked lists the
    // pages the procedure must be asked about, in that order.
    struct Case {
        const char* name;
        std::vector<int> touch; // pages locked and unlocked, in order
        DWORD request;
        std::vector<int> expectedAsked;
    };
    // Worked case: touching 2, 0, 3, 1 after fill's 0, 1, 2, 3 leaves 2 least recent and then 0,
    // and a 2048-byte request needs both. With 3, 2, 1 touched, page 0 is oldest, and even a
    // 1-byte request costs a whole page because the budget is full.
    const Case cases[] = {
        {"oldest allocation goes", {}, kPage, {0}},
        {"touched pages move back", {0, 1}, kPage, {2}},
        {"two pages for a double request", {2, 0, 3, 1}, 2 * kPage, {2, 0}},
        {"a small request still takes a page", {3, 2, 1}, 1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs again so each case starts with an empty heap, fresh notices and the procedure
        // installed; the fixture ran it only once before the test body.
        SetUp();
        const std::vector<HGLOBAL> pages = fourPages();
        for (const int i : c.touch) {
            ASSERT_NE(GlobalLock(pages[i]), nullptr);
            GlobalUnlock(pages[i]);
        }
        const HGLOBAL fresh = GlobalAlloc(kPageFlags, c.request);
        ASSERT_NE(fresh, 0u);

        std::vector<HGLOBAL> expected;
        for (const int i : c.expectedAsked) {
            expected.push_back(pages[i]);
        }
        // Compares the exact order of the calls, not just which pages were asked about.
        EXPECT_EQ(notices.asked, expected);
        for (int i = 0; i < 4; ++i) {
            const bool gone =
                std::find(expected.begin(), expected.end(), pages[i]) != expected.end();
            EXPECT_EQ(isDiscarded(pages[i]), gone) << "page " << i;
            // Page i was filled with i + 1, so the saved copy must be kPage bytes of that value.
            if (gone) {
                // The procedure saw the page's contents before they went.
                EXPECT_EQ(notices.written[pages[i]], std::vector<unsigned char>(kPage, i + 1));
                EXPECT_EQ(GlobalLock(pages[i]), nullptr);
                EXPECT_EQ(GlobalSize(pages[i]), 0u);
            } else {
                EXPECT_TRUE(holds(pages[i], static_cast<unsigned char>(i + 1), kPage));
            }
        }
        EXPECT_LE(GlobalMemoryInUse(), kBudget);
        // Four pages plus the new block make five, because a discarded handle is still counted.
        EXPECT_EQ(GlobalBlockCount(), 5u) << "discarded handles stay valid";
    }
}

TEST_F(GlobalMemTest, RefusedAndLockedPagesAreSkipped) {
    const std::vector<HGLOBAL> pages = fourPages();
    notices.refuse = {pages[0]};
    ASSERT_NE(GlobalLock(pages[1]), nullptr);

    // The walk asks page 0, which refuses and is kept, skips page 1 without asking because it is
    // locked, then asks page 2, which goes.
    ASSERT_NE(GlobalAlloc(kPageFlags, kPage), 0u);
    EXPECT_EQ(notices.asked, (std::vector<HGLOBAL>{pages[0], pages[2]}))
        << "a locked page is not even asked about";
    EXPECT_FALSE(isDiscarded(pages[0]));
    EXPECT_TRUE(holds(pages[0], 1, kPage));
    // pages[1] still holds the single lock taken above.
    EXPECT_EQ(GlobalFlags(pages[1]), GMEM_DISCARDABLE | 1u);
    EXPECT_TRUE(isDiscarded(pages[2]));
    EXPECT_FALSE(isDiscarded(pages[3]));
}

// The four kPage blocks fill the budget, so the next request must displace one of them.
TEST_F(GlobalMemTest, OnlyDiscardableBlocksGoAndOnlyNotifyBlocksAreAsked) {
    const HGLOBAL plain = GlobalAlloc(GMEM_MOVEABLE, kPage);
    const HGLOBAL silent = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, kPage);
    const HGLOBAL fixedBlock = GlobalAlloc(GMEM_FIXED | GMEM_DISCARDABLE, kPage);
    const HGLOBAL page = GlobalAlloc(kPageFlags, kPage);

    // silent is discardable without GMEM_NOTIFY and is older than page, so it goes first without
    // any call; plain and fixedBlock are never taken.
    ASSERT_NE(GlobalAlloc(GMEM_MOVEABLE, kPage), 0u);
    EXPECT_TRUE(notices.asked.empty());
    EXPECT_TRUE(isDiscarded(silent));
    EXPECT_FALSE(isDiscarded(plain));
    EXPECT_FALSE(isDiscarded(fixedBlock));
    EXPECT_FALSE(isDiscarded(page));

    // Now only page is left to discard; it is asked and goes, after which nothing discardable
    // remains and even 1 byte cannot fit.
    ASSERT_NE(GlobalAlloc(GMEM_MOVEABLE, kPage), 0u);
    EXPECT_EQ(notices.asked, std::vector<HGLOBAL>{page});
    EXPECT_TRUE(isDiscarded(page));
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 1), 0u) << "nothing discardable is left";
}

TEST_F(GlobalMemTest, FailedAllocationDiscardsNothingWhenRoomCannotBeMade) {
    struct Case {
        const char* name;
        int locked; // the first `locked` pages are locked
        bool refuseAll;
        DWORD request;
        std::vector<int> expectedAsked;
    };
    // With three pages locked, only 1024 bytes could be freed against a 2048 request; kBudget + 1
    // cannot fit even in an empty heap. In both cases nothing is asked. When every page refuses,
    // all four are asked but none goes.
    const Case cases[] = {
        {"too few unlocked pages", 3, false, 2 * kPage, {}},
        {"larger than the budget", 0, false, kBudget + 1, {}},
        {"every page refuses", 0, true, kPage, {0, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::vector<HGLOBAL> pages = fourPages();
        if (c.refuseAll) {
            notices.refuse = std::set<HGLOBAL>(pages.begin(), pages.end());
        }
        for (int i = 0; i < c.locked; ++i) {
            ASSERT_NE(GlobalLock(pages[i]), nullptr);
        }
        // A failed request must leave every page in place, with the counts and total unchanged.
        EXPECT_EQ(GlobalAlloc(kPageFlags, c.request), 0u);
        std::vector<HGLOBAL> expected;
        for (const int i : c.expectedAsked) {
            expected.push_back(pages[i]);
        }
        EXPECT_EQ(notices.asked, expected);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FALSE(isDiscarded(pages[i])) << i;
        }
        EXPECT_EQ(GlobalBlockCount(), 4u);
        EXPECT_EQ(GlobalMemoryInUse(), kBudget);
    }
}

// ---- The notification procedure -------------------------------------------------

TEST_F(GlobalMemTest, ProcedureLocksAndReadsItsBlock) {
    const HGLOBAL h = GlobalAlloc(kPageFlags, 300);
    auto* p = static_cast<unsigned char*>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    // Writes i × 7 cut to a byte, so each offset has a value that can be checked, e.g. offset 40
    // holds 280 − 256 = 24.
    for (int i = 0; i < 300; ++i) {
        p[i] = static_cast<unsigned char>(i * 7);
    }
    GlobalUnlock(h);

    // The procedure answers 1 and unlocks, so the block is discarded and the call reports true.
    EXPECT_TRUE(DiscardBlockNow(h));
    ASSERT_EQ(notices.asked, std::vector<HGLOBAL>{h});
    // During the call the block is discardable and holds exactly the procedure's one lock.
    EXPECT_EQ(notices.flagsWhileLocked, GMEM_DISCARDABLE | 1u);
    const std::vector<unsigned char>& seen = notices.written[h];
    ASSERT_EQ(seen.size(), 300u);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(seen[i], static_cast<unsigned char>(i * 7)) << i;
    }
    // Afterwards both GMEM_DISCARDABLE and GMEM_DISCARDED are set, and the 300 bytes have left the
    // total.
    EXPECT_EQ(GlobalFlags(h), GMEM_DISCARDABLE | GMEM_DISCARDED);
    EXPECT_EQ(GlobalMemoryInUse(), 0u);
}

// The procedure answers 1 but keeps a lock, so the block must stay, still holding that one lock
// and its bytes.
TEST_F(GlobalMemTest, BlockLeftLockedByTheProcedureIsKept) {
    const std::vector<HGLOBAL> pages = fourPages();
    notices.leaveLocked = true;
    EXPECT_FALSE(DiscardBlockNow(pages[0]));
    EXPECT_EQ(GlobalFlags(pages[0]), GMEM_DISCARDABLE | 1u);
    EXPECT_TRUE(holds(pages[0], 1, kPage));

    // Making room walks on to the next page instead.
    notices.leaveLocked = false;
    // pages[0] is still locked by the procedure, so this allocation asks only pages[1]; the first
    // entry in asked comes from DiscardBlockNow above.
    ASSERT_NE(GlobalAlloc(kPageFlags, kPage), 0u);
    EXPECT_EQ(notices.asked, (std::vector<HGLOBAL>{pages[0], pages[1]}));
    EXPECT_TRUE(isDiscarded(pages[1]));
}

TEST_F(GlobalMemTest, ProcedureCannotAllocate) {
    // The procedure's 16 bytes would fit the budget; they are refused because
    // the procedure runs in the middle of a discard.
    const HGLOBAL page = GlobalAlloc(kPageFlags, kPage);
    notices.tryAllocating = true;
    // nestedAlloc reading 0 shows the nested call ran and was refused; the block count stays at 1.
    EXPECT_TRUE(DiscardBlockNow(page));
    EXPECT_EQ(notices.nestedAlloc, 0u);
    EXPECT_EQ(GlobalBlockCount(), 1u);

    // Sets the marker back to nonzero, so the refusal during the second discard is seen fresh.
    notices.nestedAlloc = 1;
    // With the page at 1024 and then a 2048 block, 1024 bytes stay free, so the next 2048-byte
    // request has to discard the page.
    ASSERT_EQ(GlobalReAlloc(page, kPage, GMEM_MOVEABLE), page);
    ASSERT_NE(GlobalAlloc(GMEM_MOVEABLE, 2 * kPage), 0u);
    ASSERT_NE(GlobalAlloc(kPageFlags, 2 * kPage), 0u) << "makes room by discarding the page";
    EXPECT_EQ(notices.asked, (std::vector<HGLOBAL>{page, page}));
    EXPECT_EQ(notices.nestedAlloc, 0u);
    // The discarded page, the moveable 2048 block and the new 2048 page make three.
    EXPECT_EQ(GlobalBlockCount(), 3u);
    EXPECT_LE(GlobalMemoryInUse(), kBudget);
}

// Locked and non-discardable blocks are kept without being asked; with no procedure installed, a
// discardable block goes without any call.
TEST_F(GlobalMemTest, DiscardBlockNow) {
    struct Case {
        const char* name;
        UINT flags;
        bool lock;
        bool refuse;
        bool noProcedure;
        bool expected;
        bool expectAsked;
    };
    const Case cases[] = {
        {"page is asked and goes", kPageFlags, false, false, false, true, true},
        {"refused page stays", kPageFlags, false, true, false, false, true},
        {"locked page stays unasked", kPageFlags, true, false, false, false, false},
        {"not discardable", GMEM_MOVEABLE | GMEM_NOTIFY, false, false, false, false, false},
        {"no procedure installed", kPageFlags, false, false, true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        if (c.noProcedure) {
            // Clearing the procedure after SetUp affects only this case; the next SetUp installs
            // it again.
            GlobalNotify(nullptr);
        }
        const HGLOBAL h = GlobalAlloc(c.flags, 64);
        fill(h, 9);
        if (c.lock) {
            // The lock result is ignored; the block simply stays locked for the rest of the case.
            GlobalLock(h);
        }
        if (c.refuse) {
            notices.refuse = {h};
        }
        EXPECT_EQ(DiscardBlockNow(h), c.expected);
        EXPECT_EQ(isDiscarded(h), c.expected);
        EXPECT_EQ(notices.asked.size(), c.expectAsked ? 1u : 0u);
        // A kept block must still hold its 64 bytes of 9.
        if (!c.expected) {
            EXPECT_TRUE(holds(h, 9, 64));
        }
    }
}

// GlobalDiscard and a 0-byte moveable GlobalReAlloc are run through the same checks: both discard
// without calling the procedure.
TEST_F(GlobalMemTest, OwnerDiscardsDoNotAskTheProcedure) {
    using Discard = HGLOBAL (*)(HGLOBAL);
    const Discard ways[] = {
        [](HGLOBAL h) { return GlobalDiscard(h); },
        [](HGLOBAL h) { return GlobalReAlloc(h, 0, GMEM_MOVEABLE); },
    };
    for (const Discard discard : ways) {
        SetUp();
        const HGLOBAL h = GlobalAlloc(kPageFlags, 64);
        const HGLOBAL plain = GlobalAlloc(GMEM_MOVEABLE, 64);
        const HGLOBAL fixedBlock = GlobalAlloc(GMEM_FIXED, 64);

        ASSERT_NE(GlobalLock(h), nullptr);
        // Failure is reported as 0, while success below returns the handle.
        EXPECT_EQ(discard(h), 0u) << "a locked block cannot be discarded";
        EXPECT_FALSE(isDiscarded(h));
        GlobalUnlock(h);

        EXPECT_EQ(discard(h), h);
        EXPECT_TRUE(isDiscarded(h));
        EXPECT_EQ(discard(h), h) << "discarding twice is harmless";
        // The owner may discard a moveable block that is not discardable, but not a fixed one.
        EXPECT_EQ(discard(plain), plain) << "the owner may discard any moveable block";
        EXPECT_EQ(discard(fixedBlock), 0u);
        EXPECT_FALSE(isDiscarded(fixedBlock));
        EXPECT_TRUE(notices.asked.empty());
        // Only the 64-byte fixed block still uses memory, since h and plain were discarded.
        EXPECT_EQ(GlobalMemoryInUse(), 64u);
    }
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 64);
    // Without GMEM_MOVEABLE a 0-byte resize fails, and the block keeps its bytes.
    EXPECT_EQ(GlobalReAlloc(h, 0, 0), 0u) << "0 bytes without GMEM_MOVEABLE";
    EXPECT_FALSE(isDiscarded(h));
}

// ---- GlobalReAlloc ------------------------------------------------------------

TEST_F(GlobalMemTest, ReAllocKeepsContentsAndZeroesGrowth) {
    struct Case {
        UINT allocFlags;
        UINT reallocFlags;
        bool zeroTail;
    };
    // Growth is zeroed when either the allocation or the resize asked for GMEM_ZEROINIT; the case
    // with neither checks only the kept prefix. A fixed block may grow when the resize passes
    // GMEM_MOVEABLE.
    const Case cases[] = {
        {GMEM_MOVEABLE | GMEM_ZEROINIT, GMEM_MOVEABLE, true},
        {GMEM_MOVEABLE, GMEM_MOVEABLE | GMEM_ZEROINIT, true},
        {GMEM_MOVEABLE, GMEM_MOVEABLE, false},
        {GMEM_FIXED | GMEM_ZEROINIT, GMEM_MOVEABLE, true},
    };
    for (const Case& c : cases) {
        // Packs both flag words into one number for the trace message.
        SCOPED_TRACE(c.allocFlags * 0x1000 + c.reallocFlags);
        SetUp();
        dirtyTheHeap();
        const HGLOBAL h = GlobalAlloc(c.allocFlags, 100);
        fill(h, 0x33);
        // Growing from 100 to 3000 keeps the same handle and adds 2900 bytes to the total.
        ASSERT_EQ(GlobalReAlloc(h, 3000, c.reallocFlags), h);
        EXPECT_EQ(GlobalSize(h), 3000u);
        EXPECT_EQ(GlobalMemoryInUse(), 3000u);
        const auto* p = static_cast<const unsigned char*>(GlobalLock(h));
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(std::all_of(p, p + 100, [](unsigned char b) { return b == 0x33; }));
        if (c.zeroTail) {
            EXPECT_TRUE(std::all_of(p + 100, p + 3000, [](unsigned char b) { return b == 0; }));
        }
        GlobalUnlock(h);

        // Shrinking to 10 keeps the first 10 bytes, and the total falls to 10.
        ASSERT_EQ(GlobalReAlloc(h, 10, c.reallocFlags), h);
        EXPECT_EQ(GlobalSize(h), 10u);
        EXPECT_EQ(GlobalMemoryInUse(), 10u);
        EXPECT_TRUE(holds(h, 0x33, 10));
    }
}

TEST_F(GlobalMemTest, ReAllocOfDiscardedPageGivesZeroedMemoryOfTheNewSize) {
    dirtyTheHeap();
    const HGLOBAL page = GlobalAlloc(kPageFlags, kPage);
    fill(page, 0xAB);
    ASSERT_TRUE(DiscardBlockNow(page));

    // The page's allocation flags include GMEM_ZEROINIT but this resize does not; the page must
    // still come back zeroed, discardable, not discarded, and 2000 bytes long.
    ASSERT_EQ(GlobalReAlloc(page, 2000, GMEM_MOVEABLE), page);
    EXPECT_EQ(GlobalFlags(page), GMEM_DISCARDABLE);
    EXPECT_EQ(GlobalSize(page), 2000u);
    EXPECT_EQ(GlobalMemoryInUse(), 2000u);
    EXPECT_TRUE(holds(page, 0, 2000));

    // Zeroing asked for by the call, not the allocation.
    const HGLOBAL plain = GlobalAlloc(GMEM_MOVEABLE | GMEM_DISCARDABLE, 500);
    fill(plain, 0xAB);
    ASSERT_EQ(GlobalDiscard(plain), plain);
    ASSERT_EQ(GlobalReAlloc(plain, 700, GMEM_MOVEABLE | GMEM_ZEROINIT), plain);
    EXPECT_TRUE(holds(plain, 0, 700));
}

TEST_F(GlobalMemTest, ReAllocMakesRoomFromOthersOrFailsUnchanged) {
    const std::vector<HGLOBAL> pages = fourPages();
    // pages[0] is the least recently locked, but it is the one growing.
    ASSERT_EQ(GlobalReAlloc(pages[0], 2 * kPage, GMEM_MOVEABLE), pages[0]);
    // Growing pages[0] by 1024 needs one page of room; pages[0] itself is not a candidate, so the
    // least recent other page, pages[1], is asked.
    EXPECT_EQ(notices.asked, std::vector<HGLOBAL>{pages[1]});
    EXPECT_TRUE(isDiscarded(pages[1]));
    // The expected bytes are 1024 ones followed by 1024 zeros.
    std::vector<unsigned char> expected(2 * kPage, 0);
    std::fill_n(expected.begin(), kPage, 1);
    EXPECT_EQ(contents(pages[0]), expected) << "contents kept, growth zeroed";
    // 2048 + 1024 + 1024 = 4096, with pages[1] discarded.
    EXPECT_EQ(GlobalMemoryInUse(), kBudget);

    // Growing past what can be freed fails and leaves the page as it was.
    notices.asked.clear();
    // Growing to 4096 would need both pages[2] and pages[3] gone; pages[2] is locked, so the
    // request fails before asking anything.
    ASSERT_NE(GlobalLock(pages[2]), nullptr);
    EXPECT_EQ(GlobalReAlloc(pages[0], 4 * kPage, GMEM_MOVEABLE), 0u);
    EXPECT_TRUE(notices.asked.empty());
    EXPECT_EQ(GlobalSize(pages[0]), 2 * kPage);
    EXPECT_TRUE(holds(pages[0], 1, kPage));
    EXPECT_FALSE(isDiscarded(pages[3]));

    // Bringing a discarded page back also makes room; pages[3] has gone
    // longest without a lock.
    GlobalUnlock(pages[2]);
    // pages[0] was locked by contents and holds above, and pages[2] was just unlocked, so pages[3]
    // is the least recent.
    ASSERT_EQ(GlobalReAlloc(pages[1], kPage, GMEM_MOVEABLE), pages[1]);
    EXPECT_EQ(notices.asked, std::vector<HGLOBAL>{pages[3]});
    EXPECT_EQ(contents(pages[0]), expected);
}

TEST_F(GlobalMemTest, LockedBlockGrowsInPlaceOnlyUnlessAllowedToMove) {
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 100);
    fill(h, 0x44);
    void* const p = GlobalLock(h);
    ASSERT_NE(p, nullptr);

    // Flags of 0 forbid moving, and the block still holds the lock taken above.
    EXPECT_EQ(GlobalReAlloc(h, 200, 0), 0u) << "would move under the lock holder";
    EXPECT_EQ(GlobalSize(h), 100u);
    // A shrink succeeds in place even while the block is locked.
    EXPECT_EQ(GlobalReAlloc(h, 50, 0), h);
    EXPECT_EQ(GlobalLock(h), p) << "a shrink keeps a locked block where it is";
    GlobalUnlock(h);
    // The unlocked block grows back to 100 without being allowed to move, and GMEM_ZEROINIT asks
    // for the regrown bytes to be zero.
    EXPECT_EQ(GlobalReAlloc(h, 100, GMEM_ZEROINIT), h) << "its old room is still there";
    EXPECT_EQ(GlobalLock(h), p);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalMemoryInUse(), 100u);

    // The block still holds one lock from the start; GMEM_MOVEABLE lets it grow to 200 anyway.
    EXPECT_EQ(GlobalReAlloc(h, 200, GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalSize(h), 200u);
    EXPECT_EQ(GlobalFlags(h), 1u) << "the lock survives the move";
    GlobalUnlock(h);
    std::vector<unsigned char> bytes = contents(h);
    ASSERT_EQ(bytes.size(), 200u);
    // Only the first 100 bytes are checked, because the growth to 200 did not ask for zeroing.
    bytes.erase(bytes.begin() + 100, bytes.end());
    // Bytes 50..99 were zeroed when the block grew back in place.
    std::vector<unsigned char> expected(100, 0);
    std::fill_n(expected.begin(), 50, 0x44);
    EXPECT_EQ(bytes, expected);

    const HGLOBAL fixedBlock = GlobalAlloc(GMEM_FIXED, 10);
    // A fixed block follows the same rule: it grows only when GMEM_MOVEABLE allows a move.
    EXPECT_EQ(GlobalReAlloc(fixedBlock, 20, 0), 0u);
    EXPECT_EQ(GlobalReAlloc(fixedBlock, 20, GMEM_MOVEABLE), fixedBlock);
}

TEST_F(GlobalMemTest, ModifyChangesOnlyTheDiscardableFlag) {
    const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 100);
    fill(h, 0x21);
    // Under GMEM_MODIFY the size is not used: 0 here neither discards nor resizes, and 5000 below
    // neither grows nor fails against the budget.
    ASSERT_EQ(GlobalReAlloc(h, 0, GMEM_MODIFY | GMEM_DISCARDABLE), h);
    EXPECT_EQ(GlobalFlags(h), GMEM_DISCARDABLE);
    EXPECT_EQ(GlobalSize(h), 100u);
    EXPECT_TRUE(DiscardBlockNow(h));

    // Passing GMEM_MOVEABLE without GMEM_DISCARDABLE under GMEM_MODIFY clears the discardable flag
    // and leaves the discarded state alone.
    ASSERT_EQ(GlobalReAlloc(h, 5000, GMEM_MODIFY | GMEM_MOVEABLE), h);
    EXPECT_EQ(GlobalFlags(h), GMEM_DISCARDED) << "still discarded, no longer discardable";
    ASSERT_EQ(GlobalReAlloc(h, 100, GMEM_MOVEABLE), h);
    // Brought back to 100 bytes and no longer discardable, so DiscardBlockNow keeps it.
    EXPECT_FALSE(DiscardBlockNow(h));

    const HGLOBAL fixedBlock = GlobalAlloc(GMEM_FIXED, 10);
    // A fixed block cannot be made discardable, and its flags stay 0.
    EXPECT_EQ(GlobalReAlloc(fixedBlock, 0, GMEM_MODIFY | GMEM_DISCARDABLE), 0u);
    EXPECT_EQ(GlobalFlags(fixedBlock), 0u);
}

// ---- GlobalCompact --------------------------------------------------------------

TEST_F(GlobalMemTest, GlobalCompactDiscardsAsNeededAndReportsTheLargestBlock) {
    const std::vector<HGLOBAL> pages = fourPages();
    ASSERT_NE(GlobalLock(pages[3]), nullptr);

    // GlobalCompact(0) frees nothing and reports 0, because the budget is full.
    EXPECT_EQ(GlobalCompact(0), 0u);
    EXPECT_TRUE(notices.asked.empty());

    // 1000 bytes are wanted, so only the least recent page, pages[0], goes, and the 1024 bytes
    // then free are reported.
    EXPECT_EQ(GlobalCompact(1000), kPage);
    EXPECT_EQ(notices.asked, std::vector<HGLOBAL>{pages[0]});

    // A request no heap could meet discards every unlocked page, 0 to 2, and reports 4096 − 1024 =
    // 3072, since pages[3] stays locked.
    EXPECT_EQ(GlobalCompact(0xFFFFFFFFu), kBudget - kPage);
    EXPECT_EQ(notices.asked, (std::vector<HGLOBAL>{pages[0], pages[1], pages[2]}));
    EXPECT_FALSE(isDiscarded(pages[3]));

    // The figure is one an allocation can really have.
    EXPECT_NE(GlobalAlloc(GMEM_MOVEABLE, kBudget - kPage), 0u);
    EXPECT_EQ(GlobalCompact(0), 0u);

    // With 3072 + 1024 in use against a 1024 budget, the report is 0.
    SetGlobalMemoryBudget(kPage);
    EXPECT_EQ(GlobalCompact(0), 0u) << "over budget reports nothing free";
}

// ---- Fault hooks and reset --------------------------------------------------------

TEST_F(GlobalMemTest, FailNextGlobalFailsTheChosenCalls) {
    struct Case {
        GlobalOp op;
        int count;
        int skip;
        std::string expected; // per call: S succeeds, F fails
    };
    // count calls fail after skip calls have succeeded; each string spells out five calls. For
    // example {Alloc, 2, 1} gives one success, two failures, then successes: SFFSS. A count of 0
    // fails nothing.
    const Case cases[] = {
        {GlobalOp::Alloc, 1, 0, "FSSSS"},   {GlobalOp::Alloc, 2, 1, "SFFSS"},
        {GlobalOp::ReAlloc, 3, 0, "FFFSS"}, {GlobalOp::ReAlloc, 1, 3, "SSSFS"},
        {GlobalOp::Lock, 1, 2, "SSFSS"},    {GlobalOp::Lock, 0, 0, "SSSSS"},
    };
    for (const Case& c : cases) {
        // Packs op, count and skip into one number for the trace message.
        SCOPED_TRACE(static_cast<int>(c.op) * 100 + c.count * 10 + c.skip);
        SetUp();
        // h is made before the faults are set, so this allocation is not counted against them.
        const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
        FailNextGlobal(c.op, c.count, c.skip);
        std::string got;
        for (DWORD i = 0; i < c.expected.size(); ++i) {
            // Count and size are taken before each call, so a failed call can be shown to change
            // nothing.
            const std::size_t blocks = GlobalBlockCount();
            const DWORD size = GlobalSize(h);
            bool ok = false;
            switch (c.op) {
            case GlobalOp::Alloc:
                ok = GlobalAlloc(GMEM_MOVEABLE, 16) != 0;
                EXPECT_EQ(GlobalBlockCount(), blocks + (ok ? 1 : 0));
                break;
            case GlobalOp::ReAlloc:
                // Each call asks for a new size, 32 + 16 × i, so every success shows a change,
                // e.g. call 3 asks for 80.
                ok = GlobalReAlloc(h, 32 + 16 * i, GMEM_MOVEABLE) != 0;
                EXPECT_EQ(GlobalSize(h), ok ? 32 + 16 * i : size);
                break;
            case GlobalOp::Lock:
                ok = GlobalLock(h) != nullptr;
                // The unlock runs either way; an unlock on an unlocked block changes nothing.
                EXPECT_EQ(GlobalFlags(h), ok ? 1u : 0u);
                GlobalUnlock(h);
                break;
            }
            got += ok ? 'S' : 'F';
        }
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(GlobalMemTest, FaultsCountOnlyCallsThatWouldOtherwiseWork) {
    const std::vector<HGLOBAL> pages = fourPages();
    FailNextGlobal(GlobalOp::Alloc, 1);
    // The fault fails the allocation before any room is made, so no page is asked about or lost.
    EXPECT_EQ(GlobalAlloc(kPageFlags, kPage), 0u);
    EXPECT_TRUE(notices.asked.empty()) << "a faulted allocation discards nothing";
    EXPECT_FALSE(isDiscarded(pages[0]));

    ASSERT_TRUE(DiscardBlockNow(pages[0]));
    FailNextGlobal(GlobalOp::Lock, 1);
    // Locking a discarded page or handle 0 would fail anyway, so neither uses up the fault; the
    // next valid lock does.
    EXPECT_EQ(GlobalLock(pages[0]), nullptr);
    EXPECT_EQ(GlobalLock(0), nullptr);
    EXPECT_EQ(GlobalLock(pages[1]), nullptr) << "the fault was still pending";
    EXPECT_NE(GlobalLock(pages[1]), nullptr);
    GlobalUnlock(pages[1]);

    FailNextGlobal(GlobalOp::ReAlloc, 1);
    // GlobalDiscard leaves the ReAlloc fault pending; the next ReAlloc fails, and the one after
    // brings the page back.
    EXPECT_EQ(GlobalDiscard(pages[2]), pages[2]) << "GlobalDiscard is not a ReAlloc";
    EXPECT_EQ(GlobalReAlloc(pages[2], kPage, GMEM_MOVEABLE), 0u) << "the fault was still pending";
    EXPECT_EQ(GlobalReAlloc(pages[2], kPage, GMEM_MOVEABLE), pages[2]);

    // Both kinds of fault are pending, and ClearGlobalFaults drops them together, so the next
    // calls succeed.
    FailNextGlobal(GlobalOp::Alloc, 3);
    FailNextGlobal(GlobalOp::Lock, 3);
    ClearGlobalFaults();
    EXPECT_NE(GlobalAlloc(GMEM_MOVEABLE, 1), 0u);
    EXPECT_NE(GlobalLock(pages[3]), nullptr);
    GlobalUnlock(pages[3]);
}

TEST_F(GlobalMemTest, ResetFreesEverythingAndRestoresDefaults) {
    fourPages();
    // Five pending allocation faults must not survive the reset.
    FailNextGlobal(GlobalOp::Alloc, 5);
    ResetGlobalMemory();
    EXPECT_EQ(GlobalBlockCount(), 0u);
    EXPECT_EQ(GlobalMemoryInUse(), 0u);
    // Skipped when the budget variable is set for the whole run, because that value then becomes
    // the default.
    if (std::getenv("SONAVEL_GLOBALMEM_BUDGET") == nullptr) {
        EXPECT_EQ(GlobalMemoryBudget(), kDefaultGlobalBudget);
    }
    const HGLOBAL h = GlobalAlloc(kPageFlags, kPage);
    ASSERT_NE(h, 0u) << "faults cleared";
    // The reset removed the procedure, so the page is discarded without any call.
    EXPECT_TRUE(DiscardBlockNow(h));
    EXPECT_TRUE(notices.asked.empty()) << "procedure removed";
}

// The budget from the environment is read once, at first use, so each case runs
// in a fresh copy of this program.
TEST(GlobalMemBudgetDeathTest, EnvironmentSetsTheDefaultBudget) {
    // The threadsafe style runs each death test in a fresh run of the program, so the child reads
    // the environment at its first use of the budget.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* value;
        std::size_t expected;
    };
    // Only a plain positive decimal is taken; text, zero and a number with a suffix all leave
    // kDefaultGlobalBudget.
    const Case cases[] = {
        {"12345", 12345},
        {"junk", kDefaultGlobalBudget},
        {"0", kDefaultGlobalBudget},
        {"4096k", kDefaultGlobalBudget},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The child sets the variable before it first reads the budget, then sets 7 and resets. It
        // exits with 0 only when both readings equal the expected value, so a reset must go back
        // to the environment's figure, not 7.
        EXPECT_EXIT(
            {
                setenv("SONAVEL_GLOBALMEM_BUDGET", c.value, 1);
                const bool first = GlobalMemoryBudget() == c.expected;
                SetGlobalMemoryBudget(7);
                ResetGlobalMemory();
                std::exit(first && GlobalMemoryBudget() == c.expected ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

} // namespace
} // namespace platform
