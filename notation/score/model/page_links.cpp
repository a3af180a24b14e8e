// Steps on the links between the pages of a score list.

#include "notation/score/model/page_links.h"

#include "notation/score/model/list_page.h"

namespace notation {

PageNumber InsertPageAfter(store::PageStore& store, PageNumber p, InitPage init,
                           PageNumber& oldNext) {
    std::uint8_t* page = store.GetPage(p);
    if (page == nullptr) {
        return 0;
    }
    oldNext = NextPage(page);
    const PageNumber n = store.freeHead();
    std::uint8_t* added = store.GetPage(n);
    if (added == nullptr) {
        return 0;
    }
    init(added, p, oldNext);
    page = store.GetPage(p);
    if (page == nullptr) {
        return 0;
    }
    SetNextPage(page, n);
    MarkPageDirty(page);
    if (oldNext != 0) {
        std::uint8_t* after = store.GetPage(oldNext);
        if (after == nullptr) {
            return 0;
        }
        SetPrevPage(after, n);
        MarkPageDirty(after);
    }
    return n;
}

bool GetPinnedPair(store::PageStore& store, PageNumber held, PageNumber other, PinnedPair& out) {
    out.held = store.GetPage(held);
    if (out.held == nullptr) {
        return false;
    }
    out.pin = store.PinCurrentPage();
    if (out.pin == 0) {
        return false;
    }
    out.other = store.GetPage(other);
    if (out.other == nullptr) {
        store.UnpinPage(out.pin);
        return false;
    }
    return true;
}

const std::uint8_t* CursorToPrevPage(store::PageStore& store, ListCursor& c,
                                     const std::uint8_t* page, PageSpanOf spanOf) {
    const PageNumber prev = PrevPage(page);
    const std::uint8_t* before = store.GetPage(prev);
    if (before == nullptr) {
        return nullptr;
    }
    c.page = prev;
    c.before -= EntryCount(before);
    c.startTime -= spanOf(before);
    return before;
}

const std::uint8_t* CursorToNextPage(store::PageStore& store, ListCursor& c,
                                     const std::uint8_t* page, PageSpanOf spanOf) {
    const PageNumber next = NextPage(page);
    // Read what the cursor needs from this page before the fetch: the fetch
    // may evict it. The cursor moves only once the next page is there, so a
    // failed fetch leaves it consistent.
    const std::uint32_t count = EntryCount(page);
    const std::uint32_t span = spanOf(page);
    const std::uint8_t* after = store.GetPage(next);
    if (after == nullptr) {
        return nullptr;
    }
    c.before += count;
    c.startTime += span;
    c.page = next;
    return after;
}

} // namespace notation
