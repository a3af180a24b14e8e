#pragma once
// The page of a score list that holds a given entry, as the operations on one
// entry get it before they read or change the entry.

#include "notation/score/model/list_position.h"
#include "store/page_store.h"

#include <cstdint>

namespace notation {

class Score;

// Page at.page of `store` when it loads and holds an entry at at.index;
// nullptr otherwise, with the reason recorded on `score` (Fail for a page
// failure, Refuse for a place past the page's last entry).
std::uint8_t* EntryPage(Score& score, store::PageStore& store, ListPosition at);

} // namespace notation
