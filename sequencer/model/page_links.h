#pragma once
// Steps along a chain of song-store pages linked through nextPage and prevPage,
// shared by a track's event pages and the three map chains. Each returns the
// page it fetched (the store's current page) or nullptr on a page failure, with
// the reason in the store's lastError().

#include "sequencer/model/event_record.h"
#include "store/page_store.h"

#include <cstdint>

namespace sequencer {

// Fetches page n and points its prevPage (nextPage) at `to`; the page is marked
// dirty.
std::uint8_t* RelinkPrev(store::PageStore& store, PageNumber n, PageNumber to);
std::uint8_t* RelinkNext(store::PageStore& store, PageNumber n, PageNumber to);

// The page holding record `slot` of page n or of a page after it: while the slot
// lies past the page's records, n moves on along nextPage and the slot starts
// again at 0. Returns nullptr without a failure when the chain ends first (n is
// then 0, as it may be on entry); a page failure sets `failed`.
std::uint8_t* PageHoldingSlot(store::PageStore& store, PageNumber& n, std::uint32_t& slot,
                              bool& failed);

} // namespace sequencer
