#include "notation/score/model/list_cursor_steps.h"

#include "notation/score/model/list_page.h"

namespace notation {

const std::uint8_t* CursorToPrevPage(store::PageStore& store, ListCursor& c,
                                     const std::uint8_t* page, PageSpanOf spanOf) {
    store::PageChain chain = ListChain(store);
    const PageNumber prev = chain.PrevOf(page);
    const std::uint8_t* before = chain.Fetch(prev);
    if (before == nullptr) {
        return nullptr;
    }
    c.page = prev;
    c.before -= chain.CountOf(before);
    c.startTime -= spanOf(before);
    return before;
}

const std::uint8_t* CursorToNextPage(store::PageStore& store, ListCursor& c,
                                     const std::uint8_t* page, PageSpanOf spanOf) {
    store::PageChain chain = ListChain(store);
    const PageNumber next = chain.NextOf(page);
    // Read what the cursor needs from this page before the fetch: the fetch
    // may evict it. The cursor moves only once the next page is there, so a
    // failed fetch leaves it consistent.
    const std::uint32_t count = chain.CountOf(page);
    const std::uint32_t span = spanOf(page);
    const std::uint8_t* after = chain.Fetch(next);
    if (after == nullptr) {
        return nullptr;
    }
    c.before += count;
    c.startTime += span;
    c.page = next;
    return after;
}

} // namespace notation
