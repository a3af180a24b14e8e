// The paged record store: allocation and the free list, the cache (current page,
// pins, eviction, discards), failures and their cleanup, reset and delete. Each
// behaviour runs on both page layouts where the layout matters.

#include "platform/message_numbers.h"
#include "store/mem_notify.h"
#include "store/page_store.h"
#include "store/tests/store_test_support.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace store {
namespace {

using platform::FaultKind;
using platform::FileOp;
using platform::GlobalOp;
using test::BlockDiscarded;
using test::BlockPage;
using test::FilePage;
using test::Fill;
using test::HasFill;
using test::kPayload;
using test::LockCount;
using test::ReadFileBytes;

// One entry per page layout; each TEST_P runs once per entry, and LayoutName turns the name into
// the test's suffix.
struct Layout {
    const char* name;
    StoreParams params;
};

// The two page layouts, with the slot counts of a real store of each kind.
const Layout kLayouts[] = {
    {"Song1024", kSongStoreParams},
    {"Score2048", ScoreStoreParams(10)},
};

// Small caches of both layouts, for eviction without hundreds of pages.
StoreParams Small(const StoreParams& p, std::uint32_t slots) {
    // Only the slot count changes, so page size and header offsets stay those of the layout.
    StoreParams small = p;
    small.slotCount = slots;
    return small;
}

// The check starts at kPayload, so the header bytes (page number, next link, dirty flag) are
// ignored. A page with its number set and no data still counts as zero.
bool PayloadZero(const StoreParams& p, const std::uint8_t* page) {
    for (std::uint32_t i = kPayload; i < p.pageSize; ++i) {
        if (page[i] != 0) {
            return false;
        }
    }
    return true;
}

class StoreTest : public ::testing::Test {
protected:
    // Global memory and file faults are shared by every test, so each test starts with no blocks
    // counted and no fault armed.
    void SetUp() override {
        platform::ResetGlobalMemory();
        platform::ClearFileFaults();
    }
    // Runs even after a failed assertion, so a fault that never fired cannot carry over into the
    // next test.
    void TearDown() override {
        platform::ClearFileFaults();
        platform::ResetGlobalMemory();
    }

    // A created store whose page size's procedure is the program's, as at start.
    static std::unique_ptr<PageStore> Make(const StoreParams& p) {
        // The notification procedure is registered before the store exists, so the discards in
        // later tests go through it. Those tests rely on it writing a dirty page back before its
        // block goes.
        platform::GlobalNotify(NotifyProcFor(p.pageSize));
        auto store = std::make_unique<PageStore>(p);
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(store->Create());
        return store;
    }

    // Allocates `count` pages, filling page n with seed n.
    static void AllocFilled(PageStore& s, PageNumber count) {
        // Each request is for freeHead, which allocates: on a fresh store pages 1 to count are
        // appended, and freed pages are taken first in list order. The seed is cast to a byte, so
        // page 257 gets the same fill as page 1.
        for (PageNumber i = 0; i < count; ++i) {
            const PageNumber n = s.freeHead();
            std::uint8_t* page = s.GetPage(n);
            // A fatal assertion here returns only from this helper; the calling test carries on.
            ASSERT_NE(page, nullptr) << "page " << n << " error " << s.lastError();
            Fill(s.params(), page, static_cast<std::uint8_t>(n));
        }
    }

    // The page as the cache holds it, without going through the store.
    static std::vector<std::uint8_t> Cached(PageStore& s, PageNumber n) {
        // Reads the block directly rather than calling GetPage, so the current page, lock counts,
        // free list and eviction cursor stay untouched.
        const auto page = BlockPage(s.blockOf(n), s.params().pageSize);
        EXPECT_TRUE(page.has_value()) << "page " << n << " is not in memory";
        // A zero page stands in after a failed expectation, so callers can still take .data().
        return page.value_or(std::vector<std::uint8_t>(s.params().pageSize, 0));
    }

    // Reads the whole file and slices out page n.
    static std::vector<std::uint8_t> OnDisk(PageStore& s, PageNumber n) {
        return FilePage(ReadFileBytes(s.path()), n, s.params().pageSize);
    }

    // The store's file is expected under this directory, as CreateMakesAnEmptyTemporaryFile
    // checks.
    test::PrivateTempDir tmp_;
};

class LayoutTest : public StoreTest, public ::testing::WithParamInterface<Layout> {
protected:
    const StoreParams& P() const { return GetParam().params; }
};

std::string LayoutName(const ::testing::TestParamInfo<Layout>& info) {
    return info.param.name;
}

// ---- Header fields ----------------------------------------------------------------

TEST_P(LayoutTest, HeaderFieldsSitAtTheirOffsets) {
    // The expected bytes show both fields stored low byte first: 0x0102 becomes 0x02 then 0x01 at
    // offset 0, and 0x0304 goes to nextPageOffset the same way. Comparing whole pages shows that
    // no byte outside the three fields was touched.
    std::vector<std::uint8_t> page(P().pageSize, 0);
    SetPageNumber(P(), page.data(), 0x0102);
    SetNextPage(P(), page.data(), 0x0304);
    // A zeroed page reads as clean, so the dirty flag must be a plain byte at dirtyOffset and not
    // a value that has to be set up first.
    EXPECT_FALSE(IsDirty(P(), page.data()));
    MarkDirty(P(), page.data());

    std::vector<std::uint8_t> expected(P().pageSize, 0);
    expected[0] = 0x02;
    expected[1] = 0x01;
    expected[P().nextPageOffset] = 0x04;
    expected[P().nextPageOffset + 1] = 0x03;
    expected[P().dirtyOffset] = 1;
    EXPECT_EQ(page, expected);
    EXPECT_EQ(PageNumberOf(P(), page.data()), 0x0102u);
    EXPECT_EQ(NextPageOf(P(), page.data()), 0x0304u);
    EXPECT_TRUE(IsDirty(P(), page.data()));
}

TEST(PageHeader, NumberWidthFollowsTheLayout) {
    // The 0xEE background shows any byte a write reaches outside its own field.
    std::vector<std::uint8_t> page(2048, 0xEE);
    // The song layout keeps only the low 16 bits, so 0x12345 reads back as 0x2345.
    SetPageNumber(kSongStoreParams, page.data(), 0x12345);
    EXPECT_EQ(PageNumberOf(kSongStoreParams, page.data()), 0x2345u);
    EXPECT_EQ(page[2], 0xEE) << "a 16-bit number must not spill into nextPage";
    const StoreParams score = ScoreStoreParams(10);
    SetPageNumber(score, page.data(), 0x12345678);
    EXPECT_EQ(PageNumberOf(score, page.data()), 0x12345678u);
    EXPECT_EQ(MaxPageNumber(kSongStoreParams), 0xFFFFu);
    // The score layout's highest page number is below what its 32-bit field could hold, so the
    // field width is not what limits it.
    EXPECT_EQ(MaxPageNumber(score), 1048575u);
}

// ---- Creating and allocating ------------------------------------------------------------

TEST_P(LayoutTest, CreateMakesAnEmptyTemporaryFile) {
    auto s = Make(P());
    EXPECT_TRUE(std::filesystem::exists(s->path()));
    EXPECT_EQ(std::filesystem::file_size(s->path()), 0u);
    EXPECT_NE(std::filesystem::path(s->path()).filename().string().find(P().prefix),
              std::string::npos);
    // rfind at position 0 is a prefix test: the path must start with the temporary directory.
    EXPECT_EQ(s->path().rfind(tmp_.dir(), 0), 0u) << "the file belongs in $TMPDIR";
    EXPECT_EQ(s->pageCount(), 0u);
    // Page numbers start at 1; 0 is never a valid page, and a next link of 0 ends the free list.
    EXPECT_EQ(s->freeHead(), 1u);
    EXPECT_EQ(s->fileSize(), 0u);
}

// The fault is armed by name before any store exists, so the open inside Create is the one that
// fails.
TEST_F(StoreTest, CreateFailureIsError15) {
    platform::InjectFileFault("RCT", FileOp::Open, 1);
    PageStore s(kSongStoreParams);
    EXPECT_FALSE(s.Create());
    EXPECT_EQ(s.lastError(), msg::kTempFile);
    // A store whose Create failed refuses page requests and keeps reporting the same error.
    EXPECT_EQ(s.GetPage(1), nullptr);
    EXPECT_EQ(s.lastError(), msg::kTempFile);
}

TEST_P(LayoutTest, AllocatingOnAnEmptyStoreAppendsPageOneThenTwo) {
    auto s = Make(P());
    // With the free list empty, freeHead is always pageCount + 1, so asking for it appends a page.
    for (PageNumber n : {1u, 2u}) {
        ASSERT_EQ(s->freeHead(), n);
        std::uint8_t* page = s->GetPage(n);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(PageNumberOf(P(), page), n);
        EXPECT_TRUE(PayloadZero(P(), page));
        // Its file copy is the same zero page, so there is nothing to write back.
        EXPECT_FALSE(IsDirty(P(), page));
        EXPECT_EQ(s->pageCount(), n);
        EXPECT_EQ(s->freeHead(), n + 1);
        // The file grows by one page per allocation; for example, the song layout's second page
        // makes it 2048 bytes.
        EXPECT_EQ(s->fileSize(), n * P().pageSize);
        // A newly allocated page becomes the current page.
        EXPECT_EQ(s->currentPage(), n);

        const auto file = ReadFileBytes(s->path());
        ASSERT_EQ(file.size(), n * P().pageSize);
        const auto onDisk = FilePage(file, n, P().pageSize);
        EXPECT_EQ(PageNumberOf(P(), onDisk.data()), n);
        EXPECT_TRUE(PayloadZero(P(), onDisk.data()));
    }
}

// Requests that must fail with 38 and leave everything as it was, the current
// page included.
TEST_P(LayoutTest, BadPageNumbersFailWith38AndChangeNothing) {
    struct Case {
        const char* what;
        std::function<PageNumber(PageStore&)> page;
    };
    const Case cases[] = {
        {"page 0", [](PageStore&) { return 0u; }},
        {"beyond pageCount, not freeHead", [](PageStore& s) { return s.pageCount() + 2; }},
        {"pageCount + 1 while the free list holds a page",
         [](PageStore& s) {
             // Freeing page 2 puts it at the head, so pageCount + 1 (4) is no longer freeHead.
             // Freeing also drops the current page, so page 1 is asked for again to restore it.
             EXPECT_TRUE(s.FreePage(2));
             EXPECT_NE(s.freeHead(), s.pageCount() + 1);
             EXPECT_TRUE(s.GetPage(1) != nullptr);
             return s.pageCount() + 1;
         }},
        {"above the highest number", [](PageStore& s) { return MaxPageNumber(s.params()) + 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh store per case keeps one case's frees from changing the next.
        auto s = Make(P());
        AllocFilled(*s, 3);
        // Page 1 is made current so the checks below can show a failed request left it current and
        // locked once.
        ASSERT_NE(s->GetPage(1), nullptr);
        // Called after page 1 is current, because the third case changes the store; the snapshots
        // below are taken after it.
        const PageNumber n = c.page(*s);
        const PageNumber head = s->freeHead();
        const auto fileBefore = ReadFileBytes(s->path());
        const HGLOBAL current = s->blockOf(1);

        EXPECT_EQ(s->GetPage(n), nullptr);
        EXPECT_EQ(s->lastError(), msg::kNullPage);
        EXPECT_EQ(s->currentPage(), 1u);
        // Still one lock: the failed request neither released nor locked the current page again.
        EXPECT_EQ(LockCount(current), 1u);
        EXPECT_EQ(s->freeHead(), head);
        EXPECT_EQ(s->pageCount(), 3u);
        // The file is byte for byte the same, so nothing was written back or appended.
        EXPECT_EQ(ReadFileBytes(s->path()), fileBefore);
        EXPECT_TRUE(s->checkInvariants());
    }
}

// ---- The free list ------------------------------------------------------------------------

// Freeing page 5 while the list is empty, then taking it back, with page 5 in each
// place a page can be when it is asked for again.
TEST_P(LayoutTest, FreedPageFiveComesBackClearedAndDirty) {
    enum class Where { Cached, Discarded, Evicted };
    struct Case {
        const char* what;
        Where where;
    };
    for (const Case& c : {Case{"cached", Where::Cached}, Case{"discarded", Where::Discarded},
                          Case{"evicted", Where::Evicted}}) {
        SCOPED_TRACE(c.what);
        // Three slots: after six pages, slot 0 holds page 4, slot 1 page 5, slot 2
        // page 6, and evictCursor is back at slot 0.
        auto s = Make(Small(P(), 3));
        AllocFilled(*s, 6);
        // The free list must start empty, so freeing page 5 gives it a next link of 0.
        ASSERT_EQ(s->freeHead(), s->pageCount() + 1);

        // FreePage pushes the page onto the head and leaves no current page (0).
        ASSERT_TRUE(s->FreePage(5));
        EXPECT_EQ(s->freeHead(), 5u);
        EXPECT_EQ(s->currentPage(), 0u);
        const auto freed = Cached(*s, 5);
        EXPECT_EQ(NextPageOf(P(), freed.data()), 0u);
        // The freed page is dirty in the cache, so its new next link reaches the file when it is
        // written back.
        EXPECT_TRUE(IsDirty(P(), freed.data()));

        if (c.where == Where::Discarded) {
            // Discarding a dirty block writes it back first, so page 5 must then be read from the
            // file.
            ASSERT_TRUE(platform::DiscardBlockNow(s->blockOf(5)));
        } else if (c.where == Where::Evicted) {
            // With the cursor at slot 0, pages 1 and 2 take slots 0 and 1, evicting pages 4 and 5.
            // The eviction writes page 5's link of 0 to the file.
            ASSERT_NE(s->GetPage(1), nullptr);
            ASSERT_NE(s->GetPage(2), nullptr);
            ASSERT_FALSE(s->isCached(5));
            EXPECT_EQ(NextPageOf(P(), OnDisk(*s, 5).data()), 0u);
        }
        // All three paths must give the same page: payload cleared, dirty, next link 0. freeHead
        // goes back to pageCount + 1, which is 7.
        std::uint8_t* page = s->GetPage(5);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(PageNumberOf(P(), page), 5u);
        EXPECT_TRUE(PayloadZero(P(), page));
        EXPECT_EQ(NextPageOf(P(), page), 0u);
        EXPECT_TRUE(IsDirty(P(), page));
        EXPECT_EQ(s->freeHead(), s->pageCount() + 1);
        EXPECT_EQ(s->pageCount(), 6u);
        // The file stays at six pages.
        EXPECT_EQ(s->fileSize(), 6 * P().pageSize) << "a freed page is reused, not appended";
    }
}

TEST_P(LayoutTest, FreeChainLinksOntoTheList) {
    struct Case {
        const char* what;
        bool listHoldsNine;
        std::vector<PageNumber> expectedOrder;
    };
    const Case cases[] = {
        {"list holds page 9", true, {2, 4, 6, 9, 11}},
        {"list empty", false, {2, 4, 6, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = Make(P());
        AllocFilled(*s, 10);
        if (c.listHoldsNine) {
            ASSERT_TRUE(s->FreePage(9));
        } else {
            // Page 9 is not freed; page 10 stands in for the list's end instead.
            ASSERT_TRUE(s->FreePage(10));
            ASSERT_NE(s->GetPage(10), nullptr); // allocated again: the list is empty
        }
        // The chain 2 -> 4 -> 6, as a track holds its pages.
        const PageNumber chain[] = {2, 4, 6};
        // FreeChain is given only the first and last page; the pages in between are found through
        // each page's own next link. So the links are set, and marked dirty, before the call.
        for (std::size_t i = 0; i < 3; ++i) {
            std::uint8_t* page = s->GetPage(chain[i]);
            ASSERT_NE(page, nullptr);
            SetNextPage(P(), page, i < 2 ? chain[i + 1] : 0);
            MarkDirty(P(), page);
        }
        ASSERT_TRUE(s->FreeChain(2, 6));
        EXPECT_EQ(s->freeHead(), 2u);
        // The chain's last page now points at the old head: 9, or 0 when the list was empty.
        EXPECT_EQ(NextPageOf(P(), Cached(*s, 6).data()), c.listHoldsNine ? 9u : 0u);

        // Each allocation takes the head and follows its next link. The payload comes back cleared
        // even though every page was filled.
        for (const PageNumber expected : c.expectedOrder) {
            ASSERT_EQ(s->freeHead(), expected);
            std::uint8_t* page = s->GetPage(expected);
            ASSERT_NE(page, nullptr);
            EXPECT_TRUE(PayloadZero(P(), page));
            EXPECT_EQ(PageNumberOf(P(), page), expected);
        }
        // Ten pages plus the one appended after the list ran out.
        EXPECT_EQ(s->pageCount(), 11u);
    }
}

// The chain's first page was current when it was freed; asking for it must take
// it off the list rather than return the page as it was.
TEST_P(LayoutTest, AskingForTheCurrentPageWhenItIsFreeHeadAllocates) {
    auto s = Make(P());
    AllocFilled(*s, 4);
    std::uint8_t* page = s->GetPage(2);
    ASSERT_NE(page, nullptr);
    // A one-page chain: page 2's own link ends it.
    SetNextPage(P(), page, 0);
    ASSERT_TRUE(s->FreeChain(2, 2));
    // Unlike FreePage, FreeChain leaves the page current.
    ASSERT_EQ(s->currentPage(), 2u);

    // The request must take page 2 off the list rather than hand back the current pointer. So the
    // page comes back cleared and dirty, and freeHead moves on to 5.
    std::uint8_t* again = s->GetPage(2);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(PayloadZero(P(), again));
    EXPECT_TRUE(IsDirty(P(), again));
    EXPECT_EQ(s->freeHead(), 5u);
    // Taking the current page off the list does not lock it a second time.
    EXPECT_EQ(LockCount(s->blockOf(2)), 1u);
}

TEST_P(LayoutTest, FreeListSurvivesEvictionAndDiscard) {
    // Three slots: the freed pages leave the cache before they are reused, so
    // the list must come back from the file.
    auto s = Make(Small(P(), 3));
    AllocFilled(*s, 8);
    // Each free pushes onto the head, so the list reads 1 -> 7 -> 3.
    ASSERT_TRUE(s->FreePage(3));
    ASSERT_TRUE(s->FreePage(7));
    ASSERT_TRUE(s->FreePage(1));
    // Touching five other pages through three slots evicts the freed pages; eviction writes their
    // dirty links to the file.
    for (PageNumber n : {2u, 4u, 5u, 6u, 8u}) {
        ASSERT_NE(s->GetPage(n), nullptr);
    }
    // No page is left current, so no block stays locked through the discards below.
    s->ReleasePage();
    for (PageNumber n = 1; n <= 8; ++n) {
        // blockOf gives 0 for a page with no block, and those pages are skipped.
        if (const HGLOBAL block = s->blockOf(n)) {
            ASSERT_TRUE(platform::DiscardBlockNow(block));
        }
    }
    // The list is read back from the file as 1, 7, 3; after that, page 9 is appended.
    for (PageNumber expected : {1u, 7u, 3u, 9u}) {
        ASSERT_EQ(s->freeHead(), expected);
        std::uint8_t* page = s->GetPage(expected);
        ASSERT_NE(page, nullptr) << s->lastError();
        EXPECT_TRUE(PayloadZero(P(), page));
        EXPECT_EQ(PageNumberOf(P(), page), expected);
    }
    // The other pages kept their data because each was written back before its block was
    // discarded.
    for (PageNumber n : {2u, 4u, 5u, 6u, 8u}) {
        std::uint8_t* page = s->GetPage(n);
        ASSERT_NE(page, nullptr);
        EXPECT_TRUE(HasFill(P(), page, static_cast<std::uint8_t>(n))) << "page " << n;
    }
}

TEST_F(StoreTest, FreeingRefusesPagesThatAreNotAllocated) {
    auto s = Make(kSongStoreParams);
    AllocFilled(*s, 4);
    // The list is now just page 3, with a next link of 0.
    ASSERT_TRUE(s->FreePage(3));
    struct Case {
        const char* what;
        std::function<bool(PageStore&)> call;
    };
    const Case cases[] = {
        {"FreePage of freeHead again", [](PageStore& st) { return st.FreePage(3); }},
        {"FreePage beyond the file", [](PageStore& st) { return st.FreePage(9); }},
        {"FreePage of page 0", [](PageStore& st) { return st.FreePage(0); }},
        {"FreeChain starting at freeHead", [](PageStore& st) { return st.FreeChain(3, 3); }},
        {"FreeChain beyond the file", [](PageStore& st) { return st.FreeChain(1, 9); }},
    };
    // One store serves every case, so each case also checks that the refusals before it left
    // nothing behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(c.call(*s));
        EXPECT_EQ(s->lastError(), msg::kNullPage);
        EXPECT_EQ(s->freeHead(), 3u);
        // Cached reads page 3 without GetPage, which would take it off the list. Its link is still
        // 0, so freeing it again was refused.
        EXPECT_EQ(NextPageOf(kSongStoreParams, Cached(*s, 3).data()), 0u);
    }
}

// ---- The cache ------------------------------------------------------------------------------

TEST_P(LayoutTest, CurrentPageIsLockedOnceAndReleased) {
    auto s = Make(P());
    AllocFilled(*s, 2);
    std::uint8_t* first = s->GetPage(1);
    ASSERT_NE(first, nullptr);
    // Asking for the current page again returns the same pointer.
    EXPECT_EQ(s->GetPage(1), first);
    EXPECT_EQ(LockCount(s->blockOf(1)), 1u) << "asking again takes no second lock";
    ASSERT_NE(s->GetPage(2), nullptr);
    // Moving to another page drops the lock on the previous one.
    EXPECT_EQ(LockCount(s->blockOf(1)), 0u);
    EXPECT_EQ(LockCount(s->blockOf(2)), 1u);
    s->ReleasePage();
    EXPECT_EQ(LockCount(s->blockOf(2)), 0u);
    EXPECT_EQ(s->currentPage(), 0u);
    // With no current page there is nothing to pin, and 0 comes back.
    EXPECT_EQ(s->PinCurrentPage(), 0u);
}

TEST_F(StoreTest, EvictionWithAllFiveHundredSlotsUsed) {
    struct Case {
        const char* what;
        bool pinPageOne;
        PageNumber victim;
    };
    for (const Case& c :
         {Case{"first slot taken", false, 1}, Case{"pinned slot passed by", true, 2}}) {
        SCOPED_TRACE(c.what);
        auto s = Make(kSongStoreParams);
        AllocFilled(*s, 500);
        // 0 means no pin was taken.
        HGLOBAL pin = 0;
        if (c.pinPageOne) {
            ASSERT_NE(s->GetPage(1), nullptr);
            // The pin is a second lock, so page 1 stays locked after page 501 becomes current.
            pin = s->PinCurrentPage();
            ASSERT_NE(pin, 0u);
        }
        const auto fileBefore = ReadFileBytes(s->path());
        // The file still holds the victim's zero page from allocation; its fill exists only in
        // memory until it is evicted.
        EXPECT_FALSE(HasFill(kSongStoreParams, FilePage(fileBefore, c.victim, 1024).data(),
                             static_cast<std::uint8_t>(c.victim)));
        // After 500 allocations through 500 slots, the cursor has wrapped back to 0.
        ASSERT_EQ(s->evictCursor(), 0u);

        // Page 501 takes the slot at the cursor (slot 0, page 1) unless that slot is pinned; then
        // it passes on to slot 1 (page 2). The cursor ends just past the victim, so page v in slot
        // v - 1 leaves it at v.
        ASSERT_NE(s->GetPage(501), nullptr);
        EXPECT_FALSE(s->isCached(c.victim));
        EXPECT_EQ(s->evictCursor(), c.victim);
        // The dirty victim went to its own place before its block was reused.
        const auto written = OnDisk(*s, c.victim);
        EXPECT_TRUE(HasFill(kSongStoreParams, written.data(), static_cast<std::uint8_t>(c.victim)));
        EXPECT_EQ(PageNumberOf(kSongStoreParams, written.data()), c.victim);
        EXPECT_FALSE(IsDirty(kSongStoreParams, written.data()));
        // Still 500 blocks: the victim's block was reused, not added to.
        EXPECT_EQ(platform::GlobalBlockCount(), 500u);

        // The victim reloads its fill from the file, evicting another page in turn.
        std::uint8_t* back = s->GetPage(c.victim);
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(HasFill(kSongStoreParams, back, static_cast<std::uint8_t>(c.victim)));
        if (pin != 0) {
            EXPECT_TRUE(s->isCached(1));
            // Drops the extra lock taken by the pin.
            s->UnpinPage(pin);
        }
        EXPECT_TRUE(s->checkInvariants());
    }
}

TEST_P(LayoutTest, PinnedPageKeepsItsAddressThroughEvictions) {
    auto s = Make(Small(P(), 2));
    AllocFilled(*s, 4);
    std::uint8_t* pinned = s->GetPage(1);
    ASSERT_NE(pinned, nullptr);
    const HGLOBAL pin = s->PinCurrentPage();
    // The pin handle is the page's own block.
    ASSERT_EQ(pin, s->blockOf(1));
    for (PageNumber n : {2u, 3u, 4u, 5u}) {
        // When n is 5, freeHead (5) is appended. Two slots and four more pages mean every eviction
        // has to pass over page 1's pinned slot.
        std::uint8_t* page = s->GetPage(n == 5 ? s->freeHead() : n);
        ASSERT_NE(page, nullptr);
    }
    EXPECT_EQ(s->blockOf(1), pin);
    // The old pointer is still valid and holds page 1's data, because the pinned block never
    // moved.
    EXPECT_TRUE(HasFill(P(), pinned, 1));
    // Written through the old pointer; the value must survive the requests below and come back on
    // reload.
    Fill(P(), pinned, 77);
    // A second unpin must not take the page's last lock while it is current.
    ASSERT_EQ(s->GetPage(1), pinned);
    s->UnpinPage(pin);
    s->UnpinPage(pin);
    // After two unpins one lock is left: the surplus unpin did not take the current page's lock.
    EXPECT_EQ(LockCount(pin), 1u);
    s->ReleasePage();
    EXPECT_EQ(LockCount(pin), 0u);
    // Two other pages pass through the two-slot cache, so page 1's 77 must survive whatever they
    // evict.
    ASSERT_NE(s->GetPage(2), nullptr);
    ASSERT_NE(s->GetPage(3), nullptr);
    std::uint8_t* back = s->GetPage(1);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(HasFill(P(), back, 77));
}

TEST_F(StoreTest, EverySlotPinnedIsError26) {
    auto s = Make(Small(kSongStoreParams, 2));
    AllocFilled(*s, 2);
    std::vector<HGLOBAL> pins;
    for (PageNumber n : {1u, 2u}) {
        ASSERT_NE(s->GetPage(n), nullptr);
        pins.push_back(s->PinCurrentPage());
    }
    // Both slots are pinned, so no slot can be freed for page 3. The request fails, and neither
    // freeHead nor pageCount moves.
    EXPECT_EQ(s->GetPage(3), nullptr);
    EXPECT_EQ(s->lastError(), msg::kTooManyHangingNotes);
    EXPECT_EQ(s->freeHead(), 3u);
    EXPECT_EQ(s->pageCount(), 2u);
    for (const HGLOBAL pin : pins) {
        s->UnpinPage(pin);
    }
    // With the pins gone, the same request succeeds.
    EXPECT_NE(s->GetPage(3), nullptr);
}

// A page the memory manager discards while dirty is written first and comes back
// exactly, whether the discard was forced or made room within the budget.
TEST_P(LayoutTest, DiscardedDirtyPageIsWrittenFirstAndReloadsExactly) {
    for (const bool byBudget : {false, true}) {
        SCOPED_TRACE(byBudget ? "budget makes room" : "discarded now");
        // Reset inside the loop because the second pass sets a memory budget; each pass also gets
        // fresh block counts.
        platform::ResetGlobalMemory();
        auto s = Make(P());
        AllocFilled(*s, 3);
        // No page is left current, so page 1's block is not locked.
        s->ReleasePage();
        const HGLOBAL block = s->blockOf(1);
        // One block's size, so the budget can be set in whole blocks.
        const std::uint32_t blockBytes = platform::GlobalSize(block);
        if (byBudget) {
            // Room for three blocks: the fourth page pushes out the least recently
            // locked one, page 1.
            platform::SetGlobalMemoryBudget(3 * blockBytes);
            ASSERT_NE(s->GetPage(4), nullptr);
        } else {
            ASSERT_TRUE(platform::DiscardBlockNow(block));
        }
        // The block is discarded but its handle stays in the slot, and the next request reloads
        // into it.
        ASSERT_TRUE(BlockDiscarded(block));
        ASSERT_EQ(s->blockOf(1), block) << "the slot keeps its discarded block";
        const auto written = OnDisk(*s, 1);
        EXPECT_TRUE(HasFill(P(), written.data(), 1));
        // The copy written to the file has its dirty flag cleared.
        EXPECT_FALSE(IsDirty(P(), written.data()));

        std::uint8_t* back = s->GetPage(1);
        ASSERT_NE(back, nullptr) << s->lastError();
        // The reloaded page matches the file copy byte for byte, header included, so it comes back
        // clean.
        EXPECT_EQ(std::vector<std::uint8_t>(back, back + P().pageSize), written);
        EXPECT_EQ(s->blockOf(1), block);
        // The budget pass appended page 4.
        EXPECT_EQ(s->pageCount(), byBudget ? 4u : 3u);
    }
}

TEST_P(LayoutTest, RefusedWriteBackKeepsThePageCachedAndDirty) {
    auto s = Make(P());
    AllocFilled(*s, 2);
    s->ReleasePage();
    const HGLOBAL block = s->blockOf(1);
    // The open fault makes the write-back before the discard fail.
    platform::InjectFileFault(s->path(), FileOp::Open, 1);
    // A failed write-back refuses the discard, and the block stays.
    EXPECT_FALSE(platform::DiscardBlockNow(block));
    EXPECT_EQ(platform::FiredFileFaults(), 1);
    EXPECT_FALSE(BlockDiscarded(block));
    const auto cached = Cached(*s, 1);
    EXPECT_TRUE(IsDirty(P(), cached.data()));
    EXPECT_TRUE(HasFill(P(), cached.data(), 1));

    // Served from memory: a read of the file would fail.
    platform::InjectFileFault(s->path(), FileOp::Read, 1);
    std::uint8_t* page = s->GetPage(1);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(HasFill(P(), page, 1));
    EXPECT_TRUE(IsDirty(P(), page));
}

// An eviction whose write-back is refused fails with 21 and keeps the victim; the
// next request moves on to the next slot.
TEST_P(LayoutTest, RefusedEvictionIsError21AndKeepsTheVictim) {
    struct Case {
        const char* what;
        FileOp op;
        FaultKind kind;
    };
    const Case cases[] = {
        {"cannot open", FileOp::Open, FaultKind::Fail},
        {"seek lands short", FileOp::Seek, FaultKind::Short},
        {"write fails", FileOp::Write, FaultKind::Fail},
        {"write comes short", FileOp::Write, FaultKind::Short},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two slots, three pages: slot 0 holds page 3, slot 1 page 2, and the
        // cursor points at slot 1, so the victim is page 2 (not at offset 0,
        // where a short seek would still land right).
        platform::ClearFileFaults();
        auto s = Make(Small(P(), 2));
        AllocFilled(*s, 3);
        ASSERT_EQ(s->evictCursor(), 1u);
        const HGLOBAL victim = s->blockOf(2);
        // The fault fires once, so the retry below runs without it.
        platform::InjectFileFault(s->path(), c.op, 1, c.kind);

        // For all four faults the eviction reports kTempWrite, a short seek included; a failed
        // load instead reports kTempSeek.
        EXPECT_EQ(s->GetPage(4), nullptr);
        EXPECT_EQ(s->lastError(), msg::kTempWrite);
        EXPECT_EQ(platform::FiredFileFaults(), 1);
        EXPECT_EQ(s->blockOf(2), victim);
        const auto kept = Cached(*s, 2);
        EXPECT_TRUE(IsDirty(P(), kept.data()));
        EXPECT_TRUE(HasFill(P(), kept.data(), 2));
        // Nothing was allocated: freeHead is still 4.
        EXPECT_EQ(s->freeHead(), 4u);
        // The cursor has moved past the refused victim to slot 0, so the next request takes page
        // 3's slot.
        EXPECT_EQ(s->evictCursor(), 0u);
        EXPECT_TRUE(s->checkInvariants());

        // Page 3 is evicted from slot 0, and page 2 keeps its block.
        ASSERT_NE(s->GetPage(4), nullptr) << "the next slot is taken instead";
        EXPECT_EQ(s->blockOf(2), victim);
        EXPECT_FALSE(s->isCached(3));
        // All three pages come back with their fills; page 3 got its fill from the write-back on
        // eviction.
        for (PageNumber n : {1u, 2u, 3u}) {
            std::uint8_t* page = s->GetPage(n);
            ASSERT_NE(page, nullptr);
            EXPECT_TRUE(HasFill(P(), page, static_cast<std::uint8_t>(n))) << "page " << n;
        }
    }
}

TEST_P(LayoutTest, CachedPageThatCannotBeLockedStaysCached) {
    auto s = Make(P());
    AllocFilled(*s, 2);
    const HGLOBAL block = s->blockOf(1);
    // Only the next lock fails.
    platform::FailNextGlobal(GlobalOp::Lock, 1);
    EXPECT_EQ(s->GetPage(1), nullptr);
    EXPECT_EQ(s->lastError(), msg::kLock);
    EXPECT_EQ(s->blockOf(1), block);
    // The previous current page was dropped even though the request failed.
    EXPECT_EQ(s->currentPage(), 0u);
    std::uint8_t* page = s->GetPage(1);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(HasFill(P(), page, 1));
    // The failure neither cleared the page nor reloaded it, so it is still dirty.
    EXPECT_TRUE(IsDirty(P(), page));
}

// ---- Failures and their cleanup -------------------------------------------------------------

// Every failure after a slot was chosen leaves that slot empty, frees its block,
// changes no counter, and the same request succeeds once the fault is gone.
TEST_P(LayoutTest, FailedLoadLeavesTheSlotEmpty) {
    enum class Target { NewPage, DiscardedPage, EvictionLoad, EvictionClear };
    struct Case {
        const char* what;
        Target target;
        // File faults are matched by path, so the arming function is given the store's path.
        std::function<void(const std::string&)> arm;
        WORD error;
    };
    const Case cases[] = {
        {"allocation", Target::NewPage, [](auto&) { platform::FailNextGlobal(GlobalOp::Alloc, 1); },
         msg::kAlloc},
        {"lock for loading", Target::NewPage,
         [](auto&) { platform::FailNextGlobal(GlobalOp::Lock, 1); }, msg::kLock},
        {"reopen", Target::NewPage,
         [](auto& path) { platform::InjectFileFault(path, FileOp::Open, 1); }, msg::kTempFile},
        {"seek fails", Target::NewPage,
         [](auto& path) { platform::InjectFileFault(path, FileOp::Seek, 1); }, msg::kTempSeek},
        {"seek short", Target::NewPage,
         [](auto& path) { platform::InjectFileFault(path, FileOp::Seek, 1, FaultKind::Short); },
         msg::kTempSeek},
        {"append fails", Target::NewPage,
         [](auto& path) { platform::InjectFileFault(path, FileOp::Write, 1); }, msg::kTempWrite},
        {"append short", Target::NewPage,
         [](auto& path) { platform::InjectFileFault(path, FileOp::Write, 1, FaultKind::Short); },
         msg::kTempWrite},
        {"reallocation", Target::DiscardedPage,
         [](auto&) { platform::FailNextGlobal(GlobalOp::ReAlloc, 1); }, msg::kReAlloc},
        {"read fails", Target::DiscardedPage,
         [](auto& path) { platform::InjectFileFault(path, FileOp::Read, 1); }, msg::kTempRead},
        {"read short", Target::DiscardedPage,
         [](auto& path) { platform::InjectFileFault(path, FileOp::Read, 1, FaultKind::Short); },
         msg::kTempRead},
        {"read after eviction", Target::EvictionLoad,
         [](auto& path) { platform::InjectFileFault(path, FileOp::Read, 1); }, msg::kTempRead},
        // The write-back locks once; the clearing lock is the second.
        {"lock for clearing the victim", Target::EvictionClear,
         [](auto&) { platform::FailNextGlobal(GlobalOp::Lock, 1, 1); }, msg::kLock},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Memory is reset so the block count checked below counts only this case's blocks.
        platform::ResetGlobalMemory();
        const bool eviction = c.target == Target::EvictionLoad || c.target == Target::EvictionClear;
        // Four slots leave one free for a new page; three make the fourth page evict.
        auto s = Make(Small(P(), c.target == Target::NewPage ? 4 : 3));
        AllocFilled(*s, 3);
        // The default request is freeHead, which is 4: a new page to append.
        PageNumber asked = s->freeHead();
        if (c.target == Target::DiscardedPage) {
            // Page 2 is discarded, so asking for it needs a reallocation and a read.
            asked = 2;
            s->ReleasePage();
            ASSERT_TRUE(platform::DiscardBlockNow(s->blockOf(2)));
        } else if (eviction) {
            // Page 4 takes slot 0 from page 1; page 1 then needs slot 1 (page 2).
            AllocFilled(*s, 1);
            asked = 1;
        }
        // Snapshots taken before the fault, to show the failure changed no counter.
        const PageNumber head = s->freeHead();
        const PageNumber count = s->pageCount();
        const std::uint32_t size = s->fileSize();
        // Armed after setup, so the fault hits the request under test and not the allocations
        // before it.
        c.arm(s->path());

        EXPECT_EQ(s->GetPage(asked), nullptr);
        EXPECT_EQ(s->lastError(), c.error);
        // Faults are cleared before the checks and the retry, which must then run clean.
        platform::ClearFileFaults();
        platform::ClearGlobalFaults();
        EXPECT_FALSE(s->isCached(asked));
        EXPECT_EQ(s->currentPage(), 0u);
        EXPECT_EQ(s->freeHead(), head);
        EXPECT_EQ(s->pageCount(), count);
        EXPECT_EQ(s->fileSize(), size);
        EXPECT_TRUE(s->checkInvariants());
        // No block outlives its slot.
        std::size_t cached = 0;
        for (PageNumber n = 1; n <= s->pageCount(); ++n) {
            cached += s->isCached(n) ? 1 : 0;
        }
        // One block per cached page: the failed slot's block was freed, not left behind.
        EXPECT_EQ(platform::GlobalBlockCount(), cached);
        if (eviction) {
            // The victim (page 2) was written before its block went.
            EXPECT_FALSE(s->isCached(2));
            EXPECT_TRUE(HasFill(P(), OnDisk(*s, 2).data(), 2));
        }

        std::uint8_t* page = s->GetPage(asked);
        ASSERT_NE(page, nullptr) << "retry failed with " << s->lastError();
        EXPECT_EQ(PageNumberOf(P(), page), asked);
        if (c.target == Target::NewPage) {
            EXPECT_TRUE(PayloadZero(P(), page));
            // The failed append left no partial page; the retry appended exactly one, so asking
            // for page 4 gives a four-page file.
            EXPECT_EQ(std::filesystem::file_size(s->path()), asked * P().pageSize);
        } else {
            EXPECT_TRUE(HasFill(P(), page, static_cast<std::uint8_t>(asked)));
        }
        // The pages that were there before are intact.
        for (PageNumber n = 1; n <= count; ++n) {
            std::uint8_t* other = s->GetPage(n);
            ASSERT_NE(other, nullptr);
            EXPECT_TRUE(HasFill(P(), other, static_cast<std::uint8_t>(n))) << "page " << n;
        }
    }
}

// ---- Reset and delete -------------------------------------------------------------------------

TEST_P(LayoutTest, ResetStoreWritesNothingBackAndTruncates) {
    auto s = Make(Small(P(), 4));
    AllocFilled(*s, 6);
    // The free list and the pin make sure reset has real state to clear.
    ASSERT_TRUE(s->FreePage(2));
    ASSERT_NE(s->GetPage(5), nullptr);
    const HGLOBAL pin = s->PinCurrentPage();
    ASSERT_NE(pin, 0u);
    const std::string path = s->path();
    // Any write-back would trip this.
    platform::InjectFileFault(path, FileOp::Write, 1000);

    ASSERT_TRUE(s->ResetStore());
    // No fault fired: reset wrote back none of the dirty pages.
    EXPECT_EQ(platform::FiredFileFaults(), 0);
    platform::ClearFileFaults();
    EXPECT_EQ(s->path(), path);
    // The same file is kept but truncated to zero.
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
    EXPECT_EQ(s->pageCount(), 0u);
    EXPECT_EQ(s->freeHead(), 1u);
    EXPECT_EQ(s->fileSize(), 0u);
    EXPECT_EQ(s->currentPage(), 0u);
    // Every block is freed, the pinned one included.
    EXPECT_EQ(platform::GlobalBlockCount(), 0u);

    std::uint8_t* page = s->GetPage(1);
    ASSERT_NE(page, nullptr);
    // The new page 1 is zero although the old page 1 was filled.
    EXPECT_TRUE(PayloadZero(P(), page));
    EXPECT_EQ(s->pageCount(), 1u);
}

TEST_F(StoreTest, ResetStoreCreatesTheFileOnFirstUseAndReportsError15) {
    // This store is never Created; ResetStore must make the file itself.
    PageStore s(kSongStoreParams);
    platform::GlobalNotify(R3MEMNOTIFYPROC);
    ASSERT_TRUE(s.ResetStore());
    EXPECT_TRUE(std::filesystem::exists(s.path()));
    AllocFilled(s, 3);

    platform::InjectFileFault(s.path(), FileOp::Open, 1);
    // A failed reopen during reset reports kTempFile.
    EXPECT_FALSE(s.ResetStore());
    EXPECT_EQ(s.lastError(), msg::kTempFile);
    // The cache is empty and the counters start over, so the store stays usable:
    // new pages are appended from the start of the file again.
    EXPECT_EQ(s.pageCount(), 0u);
    std::uint8_t* page = s.GetPage(1);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(PayloadZero(kSongStoreParams, page));
    // The file copy is zero too: the page was appended at offset 0.
    EXPECT_TRUE(PayloadZero(kSongStoreParams, OnDisk(s, 1).data()));
}

TEST_F(StoreTest, DeleteStoreRemovesTheFileAndTheBlocks) {
    auto s = Make(kSongStoreParams);
    AllocFilled(*s, 3);
    const std::string path = s->path();
    s->DeleteStore();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(platform::GlobalBlockCount(), 0u);
    // After delete, requests fail as they do on a store whose Create failed.
    EXPECT_EQ(s->GetPage(1), nullptr);
    EXPECT_EQ(s->lastError(), msg::kTempFile);
}

TEST_F(StoreTest, DestroyingAStoreFreesItsBlocksAndKeepsTheFile) {
    std::string path;
    {
        auto s = Make(kSongStoreParams);
        AllocFilled(*s, 3);
        ASSERT_NE(s->GetPage(2), nullptr);
        // The pin is left in place: destruction must free pinned blocks too.
        ASSERT_NE(s->PinCurrentPage(), 0u);
        path = s->path();
    }
    EXPECT_EQ(platform::GlobalBlockCount(), 0u);
    // Destruction keeps the file, unlike DeleteStore.
    EXPECT_TRUE(std::filesystem::exists(path));
}

// Every TEST_P above runs once for each layout in kLayouts.
INSTANTIATE_TEST_SUITE_P(Layouts, LayoutTest, ::testing::ValuesIn(kLayouts), LayoutName);

} // namespace
} // namespace store
