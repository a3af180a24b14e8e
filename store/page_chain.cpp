// Page chains: the only writer of nextPage and prevPage in list pages.
//
// Each operation is a fixed sequence of page requests, kept exactly as the
// lists did it before they shared this code: the requests decide which pages
// the cache takes and evicts and which page the free list hands out next, and
// so the page numbers that songs and scores get. Every write goes to the
// address of the request just made (or to a pinned page), never to an address
// from before another request.

#include "store/page_chain.h"

#include "platform/le_bytes.h"

#include <cassert>
#include <cstring>

namespace store {

// Reads a 2-byte link when the store's numberSize is 2 and a 4-byte link otherwise, little-endian,
// at `offset` from the page start.
PageNumber PageChain::ReadLink(const std::uint8_t* page, std::uint32_t offset) const {
    const std::uint8_t* at = page + offset;
    return store_.params().numberSize == 2 ? platform::LoadLE16(at) : platform::LoadLE32(at);
}

// Only writes the bytes; marking the page dirty is left to each caller. With numberSize 2 the
// number is cut to 16 bits.
void PageChain::WriteLink(std::uint8_t* page, std::uint32_t offset, PageNumber to) const {
    std::uint8_t* at = page + offset;
    if (store_.params().numberSize == 2) {
        platform::StoreLE16(at, static_cast<std::uint16_t>(to));
    } else {
        platform::StoreLE32(at, to);
    }
}

PageNumber PageChain::NextOf(const std::uint8_t* page) const {
    return ReadLink(page, store_.params().nextPageOffset);
}

PageNumber PageChain::PrevOf(const std::uint8_t* page) const {
    return ReadLink(page, layout_.prevOffset);
}

PageLinks PageChain::LinksOf(const std::uint8_t* page) const {
    return PageLinks{PrevOf(page), NextOf(page)};
}

// The record count is 16 bits whatever the store's number width.
std::uint32_t PageChain::CountOf(const std::uint8_t* page) const {
    return platform::LoadLE16(page + layout_.countOffset);
}

// The fetch makes page n the store's current page, so any address the caller got from an earlier
// request is stale once this returns.
std::uint8_t* PageChain::SetLink(PageNumber n, std::uint32_t offset, PageNumber to) {
    std::uint8_t* page = store_.GetPage(n);
    if (page != nullptr) {
        WriteLink(page, offset, to);
        MarkDirty(store_.params(), page);
    }
    return page;
}

// ---- Walking ----------------------------------------------------------------------------

std::uint8_t* PageChain::SeekSlot(PageNumber& n, std::uint32_t& slot, bool& failed) {
    // An empty chain, or a walk that already ran off the end, returns nullptr without setting
    // `failed`.
    if (n == 0) {
        return nullptr;
    }
    std::uint8_t* page = store_.GetPage(n);
    if (page == nullptr) {
        failed = true;
        return nullptr;
    }
    // A page with no records is passed over too. For example, slot 7 on a page of 5 records moves
    // to the next page with slot 0; if that page holds 4 records, it is returned with slot 0.
    while (slot >= CountOf(page)) {
        n = NextOf(page);
        slot = 0;
        if (n == 0) {
            return nullptr;
        }
        page = store_.GetPage(n);
        if (page == nullptr) {
            failed = true;
            return nullptr;
        }
    }
    return page;
}

bool PageChain::Walk(PageNumber from, std::uint32_t offset, std::vector<PageNumber>& pages) {
    // `pages` is emptied first, so after a false return it holds only the pages walked before the
    // stop.
    pages.clear();
    // A chain visits each page once, so more steps than pages is a cycle.
    for (PageNumber n = from; n != 0;) {
        // Asking for freeHead would allocate it: it is no chain's page.
        if (pages.size() >= store_.pageCount() || n == store_.freeHead()) {
            return false;
        }
        // Each request moves the current page on, so only the link read on the next line is used
        // from this address.
        const std::uint8_t* page = store_.GetPage(n);
        if (page == nullptr) {
            return false;
        }
        pages.push_back(n);
        // The same loop serves both directions: `offset` is nextPage for WalkForward and prevPage
        // for WalkBack.
        n = ReadLink(page, offset);
    }
    return true;
}

bool PageChain::WalkForward(PageNumber from, std::vector<PageNumber>& pages) {
    return Walk(from, store_.params().nextPageOffset, pages);
}

bool PageChain::WalkBack(PageNumber from, std::vector<PageNumber>& pages) {
    return Walk(from, layout_.prevOffset, pages);
}

// ---- Changing the links -----------------------------------------------------------------

PageNumber PageChain::Start(ChainEnds& ends, PageInit init) {
    // Requesting freeHead allocates it, so the request itself takes the new page from the free
    // list.
    const PageNumber n = store_.freeHead();
    std::uint8_t* page = store_.GetPage(n);
    if (page == nullptr) {
        return 0;
    }
    // Both links are written before `init` runs, so `init` sees a page whose links are already
    // set.
    WriteLink(page, layout_.prevOffset, 0);
    WriteLink(page, store_.params().nextPageOffset, 0);
    MarkDirty(store_.params(), page);
    if (init != nullptr) {
        init(page);
    }
    // `ends` changes only after the page is in hand, so a failure leaves it untouched.
    ends = ChainEnds{n, n};
    return n;
}

PageNumber PageChain::Append(ChainEnds& ends) {
    const PageNumber last = ends.last;
    const PageNumber fresh = store_.freeHead();
    if (SetLink(last, store_.params().nextPageOffset, fresh) == nullptr) {
        return 0;
    }
    // The address of `last` returned by SetLink is not touched after this request; the new page is
    // taken only after last already names it.
    std::uint8_t* added = store_.GetPage(fresh);
    if (added == nullptr) {
        return 0;
    }
    WriteLink(added, layout_.prevOffset, last);
    WriteLink(added, store_.params().nextPageOffset, 0);
    MarkDirty(store_.params(), added);
    ends.last = fresh;
    return fresh;
}

PageNumber PageChain::InsertAfter(PageNumber p, ChainEnds& ends, PageInit init) {
    const std::uint8_t* page = store_.GetPage(p);
    if (page == nullptr) {
        return 0;
    }
    // Only oldNext is taken from p now, because requesting the new page on the next lines makes
    // this address stale.
    const PageNumber oldNext = NextOf(page);
    const PageNumber fresh = store_.freeHead();
    std::uint8_t* added = store_.GetPage(fresh);
    if (added == nullptr) {
        return 0;
    }
    WriteLink(added, layout_.prevOffset, p);
    WriteLink(added, store_.params().nextPageOffset, oldNext);
    MarkDirty(store_.params(), added);
    if (init != nullptr) {
        init(added);
    }
    // p is fetched again here because the request for the new page invalidated the address from
    // the first fetch.
    if (SetLink(p, store_.params().nextPageOffset, fresh) == nullptr) {
        return 0;
    }
    // No oldNext means p was the chain's last page, so the new page becomes last.
    if (oldNext == 0) {
        ends.last = fresh;
    } else if (SetLink(oldNext, layout_.prevOffset, fresh) == nullptr) {
        return 0;
    }
    return fresh;
}

PageNumber PageChain::InsertAfterPinned(PagePin& full, ChainEnds& ends) {
    // full's address survives the requests below because its block is pinned; oldNext is read
    // before any of them.
    const PageNumber oldNext = NextOf(full.page());
    const PageNumber fresh = store_.freeHead();
    if (oldNext == 0) {
        ends.last = fresh;
    } else if (SetLink(oldNext, layout_.prevOffset, fresh) == nullptr) {
        return 0;
    }
    std::uint8_t* added = store_.GetPage(fresh);
    if (added == nullptr) {
        return 0;
    }
    WriteLink(added, layout_.prevOffset, full.number());
    WriteLink(added, store_.params().nextPageOffset, oldNext);
    MarkDirty(store_.params(), added);
    // Writing through full's address after other requests is allowed only because the pin keeps
    // its block locked.
    WriteLink(full.page(), store_.params().nextPageOffset, fresh);
    MarkDirty(store_.params(), full.page());
    return fresh;
}

bool PageChain::Unlink(PageNumber p, ChainEnds& ends, PageLinks& was) {
    const std::uint8_t* page = store_.GetPage(p);
    if (page == nullptr) {
        return false;
    }
    // `was` keeps p's links before its neighbours are rewritten; p's own links are left as they
    // were.
    was = LinksOf(page);
    if (was.prev == 0) {
        ends.first = was.next;
    } else if (SetLink(was.prev, store_.params().nextPageOffset, was.next) == nullptr) {
        return false;
    }
    if (was.next == 0) {
        ends.last = was.prev;
    } else if (SetLink(was.next, layout_.prevOffset, was.prev) == nullptr) {
        return false;
    }
    return true;
}

bool PageChain::UnlinkAndFree(PageNumber p, ChainEnds& ends, PageLinks& was) {
    // Free runs only when Unlink succeeded, so a page still linked into the chain is never freed.
    return Unlink(p, ends, was) && Free(p);
}

bool PageChain::FreeAndUnlink(PageNumber p, ChainEnds& ends, PageLinks& was) {
    const std::uint8_t* page = store_.GetPage(p);
    if (page == nullptr) {
        return false;
    }
    // Freeing rewrites p's nextPage, so its links are read first.
    was = LinksOf(page);
    if (!store_.FreePage(p)) {
        return false;
    }
    // For example, freeing 5 from 3<->5<->8 sets 8's prevPage to 3 and then 3's nextPage to 8.
    // Freeing the only page leaves ends {0, 0}.
    if (was.next != 0) {
        if (SetLink(was.next, layout_.prevOffset, was.prev) == nullptr) {
            return false;
        }
        if (was.prev == 0) {
            ends.first = was.next;
        }
    } else {
        ends.last = was.prev;
        if (was.prev == 0) {
            ends.first = 0;
        }
    }
    // prev is fetched last, which is why it is the current page afterwards when it exists.
    return was.prev == 0 || SetLink(was.prev, store_.params().nextPageOffset, was.next) != nullptr;
}

bool PageChain::TakeOverNext(PageNumber first, PageNumber second, ChainEnds& ends) {
    PageNumber after = 0;
    {
        // The pair lives only in this block, so the pin on `second` is gone before the requests
        // that follow.
        PinnedPair pair(store_);
        // `second` is the pinned page and `first` the one loaded beside it, so second's address
        // stays valid while first is fetched.
        if (!pair.Fetch(second, first)) {
            return false;
        }
        std::uint8_t* target = pair.other();
        // The copy brings second's nextPage and record count along; only the page number and
        // prevPage are then set for first.
        std::memcpy(target, pair.held(), store_.params().pageSize);
        SetPageNumber(store_.params(), target, first);
        WriteLink(target, layout_.prevOffset, 0);
        MarkDirty(store_.params(), target);
        // `after` comes from the copied page, so it is the page that followed `second`.
        after = NextOf(target);
    }
    if (after == 0) {
        ends.last = first;
    } else if (SetLink(after, layout_.prevOffset, first) == nullptr) {
        return false;
    }
    // second is freed last, once its content lives in first and no link names it.
    return store_.FreePage(second);
}

bool PageChain::FreeAll(ChainEnds& ends) {
    if (ends.first == 0) {
        return true;
    }
    // FreeChain is given both ends, which is why ends.last must be right.
    if (!store_.FreeChain(ends.first, ends.last)) {
        return false;
    }
    ends = ChainEnds{};
    return true;
}

// ---- Checking ---------------------------------------------------------------------------

bool PageChain::Check(const ChainEnds& ends, bool checkLast, std::string* problem) {
    // Always returns false, so each check can return broken(...) directly.
    auto broken = [&](PageNumber at, const char* what) {
        if (problem != nullptr) {
            *problem = "page " + std::to_string(at) + ": " + what;
        }
        return false;
    };
    if (ends.first == 0) {
        // A chain with no first page is fine unless checkLast is set and it still names a last
        // page.
        return checkLast && ends.last != 0 ? broken(ends.last, "last page of an empty chain")
                                           : true;
    }
    PageNumber prev = 0;
    std::uint32_t steps = 0;
    for (PageNumber n = ends.first; n != 0;) {
        // Allocated pages are numbered 1 through pageCount.
        if (n > store_.pageCount()) {
            return broken(n, "not an allocated page");
        }
        // Asking for freeHead would allocate it.
        if (n == store_.freeHead()) {
            return broken(n, "the head of the free list");
        }
        // More pages than the store has: some page came twice.
        if (++steps > store_.pageCount()) {
            return broken(n, "the chain runs in a cycle");
        }
        const std::uint8_t* page = store_.GetPage(n);
        if (page == nullptr) {
            return broken(n, "cannot be fetched");
        }
        if (PageNumberOf(store_.params(), page) != n) {
            return broken(n, "holds another page's number");
        }
        // prev starts at 0, so the first page's prevPage must be 0.
        if (PrevOf(page) != prev) {
            return broken(n, "prevPage does not name the page before it");
        }
        prev = n;
        n = NextOf(page);
    }
    // When the loop ends, prev is the last page walked.
    if (checkLast && prev != ends.last) {
        return broken(prev, "the chain ends elsewhere than its last page");
    }
    return true;
}

// ---- Pins -------------------------------------------------------------------------------

PagePin::PagePin(PageStore& store, std::uint8_t* current)
    : store_(store), page_(current), number_(PageNumberOf(store.params(), current)),
      block_(store.PinCurrentPage()) {
    // Pinning locks the current page's block: any other address would stay
    // unpinned while the pin claims it.
    assert(store.currentPage() == number_);
}

void PagePin::Release() {
    store_.UnpinPage(block_);
    // Zeroing block_ makes held() report false after a release.
    block_ = 0;
}

bool PinnedPair::Fetch(PageNumber held, PageNumber other) {
    // Any earlier pin is dropped first, so one pair can be fetched again.
    Release();
    held_ = store_.GetPage(held);
    if (held_ == nullptr) {
        return false;
    }
    // PinCurrentPage locks the current page, so it must come right after `held` is fetched and
    // before `other` is.
    pin_ = store_.PinCurrentPage();
    if (pin_ == 0) {
        return false;
    }
    other_ = store_.GetPage(other);
    if (other_ == nullptr) {
        // The pin is released on this failure so that nothing stays pinned.
        Release();
        return false;
    }
    return true;
}

void PinnedPair::Release() {
    store_.UnpinPage(pin_);
    pin_ = 0;
}

} // namespace store
