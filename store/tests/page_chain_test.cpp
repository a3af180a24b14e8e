// Page chains on both page layouts: every operation on a chain checked by the
// chain's own check and by walking it both ways, the exact link bytes, the
// check finding broken chains, pins, and page failures at each step of each
// operation.

#include "platform/le_bytes.h"
#include "platform/message_numbers.h"
#include "store/mem_notify.h"
#include "store/page_chain.h"
#include "store/page_store.h"
#include "store/tests/store_test_support.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace store {
namespace {

using platform::GlobalOp;
using test::LockCount;

struct Layout {
    const char* name;
    StoreParams params;
    LinkLayout links;
};

// The song store's pages (prevPage at 4, 16-bit numbers) and the score
// stores' (prevPage at 8, 32-bit numbers), with caches large enough that no
// page is evicted unless a test shrinks them.
const Layout kLayouts[] = {
    {"Song1024", kSongStoreParams, LinkLayout{4, 6}},
    {"Score2048", ScoreStoreParams(64), LinkLayout{8, 12}},
};

// Test names and failure messages name the layout.
void PrintTo(const Layout& layout, std::ostream* os) {
    *os << layout.name;
}

std::string LayoutName(const ::testing::TestParamInfo<Layout>& info) {
    return info.param.name;
}

using Pages = std::vector<PageNumber>;

class ChainTest : public ::testing::TestWithParam<Layout> {
protected:
    void SetUp() override {
        platform::ResetGlobalMemory();
        platform::ClearFileFaults();
        Remake(GetParam().params);
    }
    void TearDown() override {
        platform::ClearFileFaults();
        platform::ClearGlobalFaults();
        if (store_ != nullptr) {
            store_->DeleteStore();
        }
        store_.reset();
        platform::ResetGlobalMemory();
    }

    void Remake(const StoreParams& p) {
        if (store_ != nullptr) {
            store_->DeleteStore();
        }
        store_.reset();
        platform::GlobalNotify(NotifyProcFor(p.pageSize));
        store_ = std::make_unique<PageStore>(p);
        ASSERT_TRUE(store_->Create());
    }

    PageChain Chain() { return PageChain(*store_, GetParam().links); }

    // A chain of `count` pages, numbered 1..count in order.
    ChainEnds Build(PageNumber count) {
        ChainEnds ends;
        PageChain chain = Chain();
        for (PageNumber i = 0; i < count; ++i) {
            const PageNumber n = i == 0 ? chain.Start(ends) : chain.Append(ends);
            EXPECT_EQ(n, i + 1);
        }
        return ends;
    }

    Pages Forward(PageNumber from) {
        Pages pages;
        EXPECT_TRUE(Chain().WalkForward(from, pages));
        return pages;
    }
    Pages Back(PageNumber from) {
        Pages pages;
        EXPECT_TRUE(Chain().WalkBack(from, pages));
        return pages;
    }

    // The chain holds exactly `want`, in order: the check passes and the walks
    // from either end give the pages both ways.
    void ExpectChain(const ChainEnds& ends, const Pages& want) {
        std::string problem;
        EXPECT_TRUE(Chain().Check(ends, true, &problem)) << problem;
        EXPECT_EQ(ends.first, want.empty() ? 0 : want.front());
        EXPECT_EQ(ends.last, want.empty() ? 0 : want.back());
        EXPECT_EQ(Forward(ends.first), want);
        Pages back(want.rbegin(), want.rend());
        EXPECT_EQ(Back(ends.last), back);
    }

    std::unique_ptr<PageStore> store_;
    test::PrivateTempDir tmp_;
};

// ---- Operations --------------------------------------------------------------------------

struct OpCase {
    std::string name;
    PageNumber pages; // the chain 1..pages the operation starts from
    std::function<bool(PageChain&, ChainEnds&)> op;
    Pages want;
    PageNumber freeHead; // the store's freeHead afterwards
};

std::vector<OpCase> OperationCases() {
    std::vector<OpCase> cases = {
        {"start an empty chain",
         0,
         [](PageChain& c, ChainEnds& e) { return c.Start(e) == 1; },
         {1},
         2},
        {"append", 2, [](PageChain& c, ChainEnds& e) { return c.Append(e) == 3; }, {1, 2, 3}, 4},
        {"insert after the first",
         3,
         [](PageChain& c, ChainEnds& e) { return c.InsertAfter(1, e) == 4; },
         {1, 4, 2, 3},
         5},
        {"insert in the middle",
         3,
         [](PageChain& c, ChainEnds& e) { return c.InsertAfter(2, e) == 4; },
         {1, 2, 4, 3},
         5},
        {"insert after the last",
         3,
         [](PageChain& c, ChainEnds& e) { return c.InsertAfter(3, e) == 4; },
         {1, 2, 3, 4},
         5},
        {"insert after the only page",
         1,
         [](PageChain& c, ChainEnds& e) { return c.InsertAfter(1, e) == 2; },
         {1, 2},
         3},
        {"insert after a pinned middle page",
         3,
         [](PageChain& c, ChainEnds& e) {
             PagePin pin(c.store(), c.Fetch(2));
             return pin.held() && c.InsertAfterPinned(pin, e) == 4;
         },
         {1, 2, 4, 3},
         5},
        {"insert after a pinned last page",
         3,
         [](PageChain& c, ChainEnds& e) {
             PagePin pin(c.store(), c.Fetch(3));
             return c.InsertAfterPinned(pin, e) == 4;
         },
         {1, 2, 3, 4},
         5},
        {"first takes over the second",
         3,
         [](PageChain& c, ChainEnds& e) { return c.TakeOverNext(1, 2, e); },
         {1, 3},
         2},
        {"first takes over the last",
         2,
         [](PageChain& c, ChainEnds& e) { return c.TakeOverNext(1, 2, e); },
         {1},
         2},
        {"free the whole chain", 3, [](PageChain& c, ChainEnds& e) { return c.FreeAll(e); }, {}, 1},
        {"free a chain without pages",
         0,
         [](PageChain& c, ChainEnds& e) { return c.FreeAll(e); },
         {},
         1},
    };
    // Each way of taking a page out, at each place in the chain. The freed page
    // heads the free list; Unlink alone leaves it allocated.
    struct Way {
        const char* name;
        bool frees;
        bool (*op)(PageChain&, PageNumber, ChainEnds&);
    };
    const Way ways[] = {
        {"unlink", false,
         [](PageChain& c, PageNumber p, ChainEnds& e) {
             PageLinks was;
             return c.Unlink(p, e, was);
         }},
        {"unlink and free", true,
         [](PageChain& c, PageNumber p, ChainEnds& e) {
             PageLinks was;
             return c.UnlinkAndFree(p, e, was);
         }},
        {"free and unlink", true,
         [](PageChain& c, PageNumber p, ChainEnds& e) {
             PageLinks was;
             return c.FreeAndUnlink(p, e, was);
         }},
    };
    struct Place {
        const char* name;
        PageNumber pages;
        PageNumber page;
        Pages want;
    };
    const Place places[] = {
        {"the head", 3, 1, {2, 3}},
        {"a middle page", 3, 2, {1, 3}},
        {"the tail", 3, 3, {1, 2}},
        {"the only page", 1, 1, {}},
    };
    for (const Way& way : ways) {
        for (const Place& place : places) {
            const PageNumber page = place.page;
            const auto op = way.op;
            cases.push_back({std::string(way.name) + " " + place.name, place.pages,
                             [op, page](PageChain& c, ChainEnds& e) { return op(c, page, e); },
                             place.want, way.frees ? page : place.pages + 1});
        }
    }
    return cases;
}

TEST_P(ChainTest, EveryOperationLeavesAConsistentChainWalkableBothWays) {
    for (const OpCase& c : OperationCases()) {
        SCOPED_TRACE(c.name);
        Remake(GetParam().params);
        ChainEnds ends = Build(c.pages);
        store_->ReleasePage();
        PageChain chain = Chain();
        ASSERT_TRUE(c.op(chain, ends)) << "error " << store_->lastError();
        ExpectChain(ends, c.want);
        EXPECT_EQ(store_->freeHead(), c.freeHead);
        EXPECT_TRUE(store_->checkInvariants());
    }
}

// A page freed from a chain is the next one a chain takes, so freeing and
// linking decide the numbers pages get.
TEST_P(ChainTest, AFreedPageIsTheNextOneLinkedIn) {
    ChainEnds ends = Build(4);
    PageLinks was;
    PageChain chain = Chain();
    ASSERT_TRUE(chain.FreeAndUnlink(2, ends, was));
    EXPECT_EQ(was, (PageLinks{1, 3}));
    ASSERT_TRUE(chain.UnlinkAndFree(4, ends, was));
    EXPECT_EQ(chain.Append(ends), 4u);
    EXPECT_EQ(chain.InsertAfter(1, ends), 2u);
    EXPECT_EQ(chain.Append(ends), 5u);
    ExpectChain(ends, {1, 2, 3, 4, 5});
}

// The links sit where each layout keeps them, in its number width, and
// nothing else in the header changes.
TEST_P(ChainTest, LinksAreWrittenAtTheLayoutsOffsetsAndWidth) {
    const StoreParams& p = GetParam().params;
    const LinkLayout links = GetParam().links;
    ChainEnds ends = Build(2);
    PageChain chain = Chain();
    ASSERT_EQ(chain.InsertAfter(1, ends), 3u);
    const std::uint8_t* page = chain.Fetch(3);
    ASSERT_NE(page, nullptr);
    std::vector<std::uint8_t> want(p.pageSize, 0);
    auto put = [&](std::uint32_t at, PageNumber n) {
        if (p.numberSize == 2) {
            platform::StoreLE16(want.data() + at, static_cast<std::uint16_t>(n));
        } else {
            platform::StoreLE32(want.data() + at, n);
        }
    };
    put(0, 3);
    put(p.nextPageOffset, 2);
    put(links.prevOffset, 1);
    want[p.dirtyOffset] = 1;
    EXPECT_EQ(std::vector<std::uint8_t>(page, page + p.pageSize), want);
    EXPECT_EQ(chain.LinksOf(page), (PageLinks{1, 2}));
    EXPECT_EQ(chain.CountOf(page), 0u);
}

// ---- The check ---------------------------------------------------------------------------

TEST_P(ChainTest, TheCheckFindsEachKindOfBrokenChain) {
    const StoreParams& p = GetParam().params;
    const LinkLayout links = GetParam().links;
    struct Case {
        const char* name;
        std::uint32_t page;   // whose bytes are broken (0: none)
        std::uint32_t offset; // which field
        PageNumber value;
        ChainEnds ends;
        const char* problem;
    };
    const Case cases[] = {
        {"prevPage names another page", 3, links.prevOffset, 1, {1, 3}, "page 3: prevPage"},
        {"the first page has a page before it", 1, links.prevOffset, 3, {1, 3}, "page 1: prevPage"},
        {"a cycle", 3, p.nextPageOffset, 1, {1, 3}, "cycle"},
        {"a link past the store's pages",
         2,
         p.nextPageOffset,
         9,
         {1, 3},
         "page 9: not an allocated"},
        {"a page with another's number", 2, 0, 5, {1, 3}, "page 2: holds another"},
        {"the head names the wrong last page", 0, 0, 0, {1, 2}, "ends elsewhere"},
        {"a last page without a first", 0, 0, 0, {0, 2}, "empty chain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Remake(p);
        Build(3);
        if (c.page != 0) {
            std::uint8_t* page = store_->GetPage(c.page);
            ASSERT_NE(page, nullptr);
            if (p.numberSize == 2) {
                platform::StoreLE16(page + c.offset, static_cast<std::uint16_t>(c.value));
            } else {
                platform::StoreLE32(page + c.offset, c.value);
            }
            MarkDirty(p, page);
        }
        std::string problem;
        EXPECT_FALSE(Chain().Check(c.ends, true, &problem));
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
    // A link to the page the free list hands out next: the check stops there
    // rather than allocate it.
    Remake(p);
    ChainEnds ends = Build(4);
    PageLinks was;
    ASSERT_TRUE(Chain().UnlinkAndFree(4, ends, was));
    std::uint8_t* third = store_->GetPage(3);
    ASSERT_NE(third, nullptr);
    if (p.numberSize == 2) {
        platform::StoreLE16(third + p.nextPageOffset, 4);
    } else {
        platform::StoreLE32(third + p.nextPageOffset, 4);
    }
    std::string problem;
    EXPECT_FALSE(Chain().Check(ends, true, &problem));
    EXPECT_NE(problem.find("page 4: the head of the free list"), std::string::npos) << problem;
    EXPECT_EQ(store_->freeHead(), 4u);

    // A list that keeps no last page is not held to one.
    Remake(p);
    Build(3);
    EXPECT_TRUE(Chain().Check(ChainEnds{1, 2}, false));
}

// ---- Walking and pins --------------------------------------------------------------------

TEST_P(ChainTest, SeekSlotSkipsPagesWithoutTheSlot) {
    const StoreParams& p = GetParam().params;
    Build(3);
    const std::uint16_t counts[] = {2, 0, 3};
    for (PageNumber n = 1; n <= 3; ++n) {
        std::uint8_t* page = store_->GetPage(n);
        ASSERT_NE(page, nullptr);
        platform::StoreLE16(page + GetParam().links.countOffset, counts[n - 1]);
        MarkDirty(p, page);
    }
    struct Case {
        PageNumber from;
        std::uint32_t slot;
        PageNumber page; // 0: past the end
        std::uint32_t slotAfter;
    };
    const Case cases[] = {{1, 1, 1, 1}, {1, 2, 3, 0}, {3, 2, 3, 2}, {3, 3, 0, 0}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page " << c.from << " slot " << c.slot);
        PageNumber n = c.from;
        std::uint32_t slot = c.slot;
        bool failed = false;
        std::uint8_t* page = Chain().SeekSlot(n, slot, failed);
        EXPECT_FALSE(failed);
        EXPECT_EQ(n, c.page);
        EXPECT_EQ(page != nullptr, c.page != 0);
        if (c.page != 0) {
            EXPECT_EQ(slot, c.slotAfter);
            EXPECT_EQ(PageNumberOf(p, page), c.page);
        }
    }
}

// A pinned page keeps its block locked (and its address) while other pages
// come and go in a cache with room for two; the pin ends with its scope.
TEST_P(ChainTest, PinsHoldTheirPageUntilTheyGo) {
    StoreParams small = GetParam().params;
    small.slotCount = 2;
    Remake(small);
    Build(4);
    {
        PinnedPair pair(*store_);
        ASSERT_TRUE(pair.Fetch(1, 2));
        const HGLOBAL held = store_->blockOf(1);
        EXPECT_EQ(LockCount(held), 1u);
        ASSERT_NE(store_->GetPage(3), nullptr); // evicts 2, never the pinned 1
        ASSERT_NE(store_->GetPage(4), nullptr);
        EXPECT_EQ(store_->blockOf(1), held);
        EXPECT_EQ(PageNumberOf(small, pair.held()), 1u);
    }
    EXPECT_EQ(LockCount(store_->blockOf(1)), 0u);

    std::uint8_t* page = store_->GetPage(2);
    ASSERT_NE(page, nullptr);
    PagePin pin(*store_, page);
    EXPECT_TRUE(pin.held());
    EXPECT_EQ(pin.number(), 2u);
    EXPECT_EQ(LockCount(store_->blockOf(2)), 2u); // current page and pin
    pin.Release();
    EXPECT_EQ(LockCount(store_->blockOf(2)), 1u);
    pin.Release(); // a second release takes nothing more
    EXPECT_EQ(LockCount(store_->blockOf(2)), 1u);

    // A pin that cannot be taken leaves nothing pinned (a cache with room for
    // all, so that the only locks are the requests' and the pin's).
    Remake(GetParam().params);
    Build(4);
    store_->ReleasePage();
    PinnedPair pair(*store_);
    platform::FailNextGlobal(GlobalOp::Lock, 1, 1);
    EXPECT_FALSE(pair.Fetch(3, 4));
    EXPECT_EQ(store_->lastError(), msg::kLock);
    EXPECT_EQ(LockCount(store_->blockOf(3)), 1u); // the current page's own lock
}

// ---- Page failures -----------------------------------------------------------------------

// Each operation's page requests fail in turn (the store's lock fault: every
// request for a page that is not the current one locks once here). A failure
// is reported with 25 and stops the operation where it is: the requests before
// the point of no return leave a consistent chain, the later ones the partial
// state that the operation's order of steps gives, which the check finds and
// whose links are listed.
TEST_P(ChainTest, APageFailureAtEachStepIsReportedAndLeavesTheDocumentedChain) {
    using Links = std::vector<std::pair<PageNumber, PageLinks>>;
    struct Case {
        const char* name;
        PageNumber pages; // the chain 1..pages; a new page is 4
        std::function<bool(PageChain&, ChainEnds&)> op;
        int requests;   // lock requests the operation makes
        int consistent; // failures at requests below this leave the chain as it was
        std::vector<int> alsoConsistent; // later failures that still leave a chain
        std::map<int, Links> partial;    // the links after each other failure
    };
    const Case cases[] = {
        {"start", 0, [](PageChain& c, ChainEnds& e) { return c.Start(e) != 0; }, 1, 1, {}, {}},
        // last's nextPage is written before the new page is taken.
        {"append",
         3,
         [](PageChain& c, ChainEnds& e) { return c.Append(e) != 0; },
         2,
         1,
         {},
         {{1, Links{{2, {1, 3}}, {3, {2, 4}}}}}},
        // The new page is taken first; only the last request leaves oldNext
        // pointing back past it.
        {"insert after",
         3,
         [](PageChain& c, ChainEnds& e) { return c.InsertAfter(2, e) != 0; },
         4,
         3,
         {},
         {{3, Links{{2, {1, 4}}, {4, {2, 3}}, {3, {2, 0}}}}}},
        {"unlink",
         3,
         [](PageChain& c, ChainEnds& e) {
             PageLinks was;
             return c.Unlink(2, e, was);
         },
         3,
         2,
         {},
         {{2, Links{{1, {0, 3}}, {3, {2, 0}}}}}},
        // Failing to free leaves the page out of the chain, not on the list.
        {"unlink and free",
         3,
         [](PageChain& c, ChainEnds& e) {
             PageLinks was;
             return c.UnlinkAndFree(2, e, was);
         },
         4,
         2,
         {3},
         {{2, Links{{1, {0, 3}}, {3, {2, 0}}}}}},
        // The page is freed (its nextPage ends the free list) before its
        // neighbours are relinked, the next one first.
        {"free and unlink",
         3,
         [](PageChain& c, ChainEnds& e) {
             PageLinks was;
             return c.FreeAndUnlink(2, e, was);
         },
         3,
         1,
         {},
         {{1, Links{{1, {0, 2}}, {3, {2, 0}}}}, {2, Links{{1, {0, 2}}, {3, {1, 0}}}}}},
        // Pin, copy, relink the third page, free the second.
        {"take over next",
         3,
         [](PageChain& c, ChainEnds& e) { return c.TakeOverNext(1, 2, e); },
         5,
         3,
         {4},
         {{3, Links{{1, {0, 3}}, {3, {2, 0}}}}}},
    };
    for (const Case& c : cases) {
        for (int at = 0; at <= c.requests; ++at) {
            SCOPED_TRACE(testing::Message() << c.name << ", request " << at << " fails");
            Remake(GetParam().params);
            ChainEnds ends = Build(c.pages);
            store_->ReleasePage();
            platform::FailNextGlobal(GlobalOp::Lock, 1, at);
            PageChain chain = Chain();
            const bool done = c.op(chain, ends);
            platform::ClearGlobalFaults();
            if (at == c.requests) {
                // Every request went through: the operation has no more steps.
                EXPECT_TRUE(done);
                EXPECT_TRUE(chain.Check(ends, true));
                continue;
            }
            EXPECT_FALSE(done);
            EXPECT_EQ(store_->lastError(), msg::kLock);
            EXPECT_TRUE(store_->checkInvariants());
            const bool consistent = at < c.consistent || std::count(c.alsoConsistent.begin(),
                                                                    c.alsoConsistent.end(), at) > 0;
            EXPECT_EQ(chain.Check(ends, true), consistent);
            if (consistent) {
                continue;
            }
            ASSERT_EQ(c.partial.count(at), 1u);
            for (const auto& [n, links] : c.partial.at(at)) {
                const std::uint8_t* page = chain.Fetch(n);
                ASSERT_NE(page, nullptr);
                EXPECT_EQ(chain.LinksOf(page), links) << "page " << n;
            }
        }
    }
}

// A split after a pinned page relinks the page after it first: a failure
// there leaves everything as it was, a failure taking the new page leaves the
// old next page pointing back at it.
TEST_P(ChainTest, APinnedInsertStopsAtTheFailingRequest) {
    for (int at = 0; at < 2; ++at) {
        SCOPED_TRACE(testing::Message() << "request " << at << " fails");
        Remake(GetParam().params);
        ChainEnds ends = Build(3);
        PageChain chain = Chain();
        PagePin pin(*store_, chain.Fetch(2));
        ASSERT_TRUE(pin.held());
        platform::FailNextGlobal(GlobalOp::Lock, 1, at);
        EXPECT_EQ(chain.InsertAfterPinned(pin, ends), 0u);
        platform::ClearGlobalFaults();
        EXPECT_EQ(store_->lastError(), msg::kLock);
        EXPECT_EQ(chain.NextOf(pin.page()), 3u); // the pinned page is untouched
        const std::uint8_t* after = chain.Fetch(3);
        ASSERT_NE(after, nullptr);
        EXPECT_EQ(chain.PrevOf(after), at == 0 ? 2u : 4u);
    }
}

// A page that has to come back from the file and cannot be read stops an
// unlink with the read error, before anything changed.
TEST_P(ChainTest, AReadFailureReportsItsNumberAndChangesNoLink) {
    StoreParams small = GetParam().params;
    small.slotCount = 2;
    Remake(small);
    ChainEnds ends = Build(5); // pages 1..3 have been written back and evicted
    store_->ReleasePage();
    platform::InjectFileFault(store_->path(), platform::FileOp::Read, 1);
    PageLinks was;
    PageChain chain = Chain();
    EXPECT_FALSE(chain.UnlinkAndFree(2, ends, was));
    EXPECT_EQ(store_->lastError(), msg::kTempRead);
    EXPECT_EQ(platform::FiredFileFaults(), 1);
    platform::ClearFileFaults();
    ExpectChain(ends, {1, 2, 3, 4, 5});
    EXPECT_EQ(store_->freeHead(), 6u);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ChainTest, ::testing::ValuesIn(kLayouts), LayoutName);

} // namespace
} // namespace store
