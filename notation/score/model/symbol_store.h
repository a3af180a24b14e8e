#pragma once
// A staff's symbol list: SymbolEntries with their DrawLists in a chain of
// SymbolStore pages (nextPage/prevPage, head firstPage, tail lastPage).
//
// Page layout: entries at the top, entry i at 2012 - 36 * i; their DrawLists at
// the bottom from offset 26 upward, in entry order, each entry's drawOffset
// counted from 26. Free bytes = 2022 - used - 36 * entryCount. An entry's time
// is the page's start time plus the deltas of the page's entries up to it; a
// page's start time is the time of the last entry of the pages before it, and
// its span the sum of its deltas. Pages are never empty: a page that loses its
// last entry is freed, carrying its span into the next page.
//
// The staff's symbolCursor (page, entries before it, its start time) makes
// searches near the last one read one page. Every operation here keeps it
// right. Operations leave one SymbolStore page current; callers re-fetch.
//
// Staves are slots 0-63 of the StaffTable. Failures: Score::lastError().

#include "notation/score/model/list_position.h"
#include "notation/score/model/symbol_entry.h"

#include <array>
#include <cstdint>
#include <span>

namespace notation {

class Score;

struct SymbolFind {
    ListPosition at;              // the first entry later than the time asked
    std::uint32_t ordinal = 0;    // its number in the staff's list
    std::uint32_t timeBefore = 0; // time of the last entry at or before the time (0: none)
};

// The first entry whose time is later than t (t may be -1: the list's first
// entry). A position with index == entryCount lies past the last entry and
// comes only on the last page; an empty list gives page 0. Moves the cursor.
bool FindSymbol(Score& score, int staff, std::int64_t t, SymbolFind& out);

// The entry with the given ordinal, reached from FindSymbol(t - 1) by stepping
// entry by entry; t is a time at or near the entry's (only a starting point).
// An ordinal at or past symbolCount gives the place after the last entry.
bool SeekSymbol(Score& score, int staff, std::uint32_t t, std::uint32_t ordinal, ListPosition& at);

// Inserts `entry` at time t after every entry of time <= t, with `drawList`
// as its DrawList (drawLength = its size; itemCount and the other fields as
// given). Full pages split (the last half of their entries moves to a new page
// after them), or, at the end of a full last page, a new page follows. The
// next entry's delta shrinks so every later time stays. The grid column at t
// gets refCount + 1 (callers place a column there first; none: no count).
// Refused when drawList is longer than 250 bytes.
bool InsertSymbol(Score& score, int staff, const SymbolEntry& entry,
                  std::span<const std::uint8_t> drawList, std::uint32_t t);

// Removes the entry at `at`, whose ordinal and time t the caller knows (from
// FindSymbol/SeekSymbol). With breakTies its ties are unlinked first
// (UnlinkTies both). The grid column at t gets refCount - 1. Every later time
// stays: the entry's delta moves into the next entry. A place past a page's
// last entry names no entry and is refused.
bool DeleteSymbol(Score& score, int staff, ListPosition at, std::uint32_t ordinal, std::uint32_t t,
                  bool breakTies);

// Moves the entry at `at` and every later entry of the staff by `ticks`
// (negative: earlier, at most back to the entry before): its delta and its
// page's span change. For commands that open or close time in a staff.
bool ShiftSymbolTimes(Score& score, int staff, ListPosition at, std::int64_t ticks);

// The fixed part of the entry at `at`, and when `drawList` is given its
// DrawList (drawLength bytes, at most 250, copied into the buffer).
using DrawListBuffer = std::array<std::uint8_t, 256>;
bool ReadSymbol(Score& score, ListPosition at, SymbolEntry& entry,
                DrawListBuffer* drawList = nullptr);

// Rewrites the fixed part of the entry at `at` from `entry`, except delta,
// itemCount, drawLength and drawOffset, which belong to the list and stay.
bool WriteSymbol(Score& score, ListPosition at, const SymbolEntry& entry);

// Steps to the next (previous) entry of the staff, across pages. `moved` is
// false, with `at` unchanged, at the end (start) of the list. A position past
// a page's last entry steps to the next page's first entry.
bool NextSymbol(Score& score, ListPosition& at, bool& moved);
bool PrevSymbol(Score& score, ListPosition& at, bool& moved);

} // namespace notation
