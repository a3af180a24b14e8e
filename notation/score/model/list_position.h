#pragma once
// Places in the score's lists and the cursors the lists keep.

#include "store/page_store.h"

#include <cstdint>

namespace notation {

using store::PageNumber;

// A record in a list: its page and its index in the page. An index equal to
// the page's entryCount means "after the last record of that page"; searches
// give it only on a list's last page. page 0: the list has no page.
struct ListPosition {
    PageNumber page = 0;
    std::uint32_t index = 0;
    friend bool operator==(const ListPosition&, const ListPosition&) = default;
};

// Cursor of the symbol lists and of the measure list: a page of the list, the
// number of records in the pages before it and the page's start time (symbols:
// the time of the last entry before the page; measures: the start of its first
// measure). page 0: not set (the list has no page).
struct ListCursor {
    PageNumber page = 0;
    std::uint32_t before = 0;
    std::uint32_t startTime = 0;
    friend bool operator==(const ListCursor&, const ListCursor&) = default;
};

// Cursor of the grid (a page and its start time: the time of the last column
// before it) and of the tempo list (a page and the time of its first mark).
struct TimeCursor {
    PageNumber page = 0;
    std::uint32_t time = 0;
    friend bool operator==(const TimeCursor&, const TimeCursor&) = default;
};

} // namespace notation
