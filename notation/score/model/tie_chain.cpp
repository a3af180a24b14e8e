/*
 * Follows and breaks ties between notes of one staff's symbol list. SameLineNote steps entry by
 * entry with PrevSymbol or NextSymbol to the nearest note on a given line. TieChainDuration uses
 * it to walk back over kTiedFromPrevious to the head, then forward while kTiedToNext meets
 * kTiedFromPrevious, adding each note's modified duration. UnlinkPrevious and UnlinkNext clear the
 * flag pair and tie-arc item, then have RefreshHead store the new sums in the affected heads. Any
 * failed read, write or step returns false without undoing writes already made.
 */
#include "notation/score/model/tie_chain.h"

#include "notation/score/model/draw_list.h"
#include "notation/score/model/duration_table.h"
#include "notation/score/model/score.h"
#include "notation/score/model/symbol_entry.h"
#include "notation/score/model/symbol_store.h"

namespace notation {
namespace {

// Uses the modified duration from kind and flags, not the stored duration field, because heads
// store chain sums and continuations store 0.
std::uint32_t OwnDuration(const SymbolEntry& e) {
    return SymbolDuration(e.kind, e.flags);
}

// The nearest note before (after) `from` on the same line.
bool SameLineNote(Score& score, ListPosition from, std::int8_t line, bool forward,
                  ListPosition& out, SymbolEntry& entry, bool& found) {
    found = false;
    ListPosition at = from;
    for (;;) {
        bool moved = false;
        if (!(forward ? NextSymbol(score, at, moved) : PrevSymbol(score, at, moved))) {
            return false;
        }
        // No move means the list's start or end was reached. That is success with found left
        // false, not an error.
        if (!moved) {
            return true;
        }
        if (!ReadSymbol(score, at, entry)) {
            return false;
        }
        if (IsNoteKind(entry.kind) && entry.line == line) {
            out = at;
            found = true;
            return true;
        }
    }
}

// Stores the sum of the chain of the note at `at` in the chain's head.
bool RefreshHead(Score& score, ListPosition at) {
    ListPosition head;
    std::uint32_t sum = 0;
    // Works from any member of the chain, since TieChainDuration first walks back to the head.
    if (!TieChainDuration(score, at, head, sum)) {
        return false;
    }
    SymbolEntry e;
    if (!ReadSymbol(score, head, e)) {
        return false;
    }
    // The stored duration is 16 bits, so a chain sum above 0xFFFF is saturated rather than
    // wrapped.
    e.duration = static_cast<std::uint16_t>(sum > 0xFFFF ? 0xFFFF : sum);
    return WriteSymbol(score, head, e);
}

// Takes the tie arc item (8 above, 9 below, as the flags say) out of a note's
// DrawList and clears its tie-to-next bits.
bool DropTieToNext(Score& score, ListPosition at) {
    SymbolEntry e;
    if (!ReadSymbol(score, at, e)) {
        return false;
    }
    // The arc item to delete depends on kTieArcAbove, so this must run before those bits are
    // cleared.
    const std::uint16_t arc = (e.flags & kTieArcAbove) ? kTieArcAboveItem : kTieArcBelowItem;
    DrawEditResult done;
    if (!EditDrawItem(score, at, arc, DrawEdit::Delete, 0, done)) {
        return false;
    }
    // Re-reads the entry so the flag write starts from what EditDrawItem left, not from the copy
    // read before the item was deleted.
    if (!ReadSymbol(score, at, e)) {
        return false;
    }
    e.flags &= ~(kTieArcAbove | kTiedToNext);
    return WriteSymbol(score, at, e);
}

bool UnlinkPrevious(Score& score, ListPosition at) {
    SymbolEntry e;
    if (!ReadSymbol(score, at, e)) {
        return false;
    }
    if (!(e.flags & kTiedFromPrevious)) {
        return true;
    }
    e.flags &= ~kTiedFromPrevious;
    // The flag is written before RefreshHead so the entry counts as a head. In the tests,
    // unlinking tag 2 this way makes it hold 60 + 120 = 180.
    if (!WriteSymbol(score, at, e) || !RefreshHead(score, at)) {
        return false;
    }
    ListPosition before;
    SymbolEntry previous;
    bool found = false;
    if (!SameLineNote(score, at, e.line, false, before, previous, found)) {
        return false;
    }
    // Only a previous note that actually ties forward is changed; a dangling kTiedFromPrevious
    // just gets cleared.
    if (!found || !(previous.flags & kTiedToNext)) {
        return true;
    }
    // The earlier chain now ends at `before`, so its head is recomputed. Tag 1 drops from 360 to
    // its own 180.
    return DropTieToNext(score, before) && RefreshHead(score, before);
}

bool UnlinkNext(Score& score, ListPosition at) {
    SymbolEntry e;
    if (!ReadSymbol(score, at, e)) {
        return false;
    }
    if (!(e.flags & kTiedToNext)) {
        return true;
    }
    if (!DropTieToNext(score, at)) {
        return false;
    }
    // The entry's chain now ends with it: its head sounds that much (the entry
    // itself when it is the head).
    if (!RefreshHead(score, at)) {
        return false;
    }
    ListPosition after;
    SymbolEntry next;
    bool found = false;
    if (!SameLineNote(score, at, e.line, true, after, next, found)) {
        return false;
    }
    if (!found || !(next.flags & kTiedFromPrevious)) {
        return true;
    }
    next.flags &= ~kTiedFromPrevious;
    // The next note loses its link and is written before the refresh, so it becomes the head of
    // the rest. In the tests tag 3 gets 120.
    return WriteSymbol(score, after, next) && RefreshHead(score, after);
}

} // namespace

// If no earlier note exists on the line, the flagged entry itself is taken as the head. The
// forward walk stops at a next note without kTiedFromPrevious.
bool TieChainDuration(Score& score, ListPosition at, ListPosition& head, std::uint32_t& sum) {
    SymbolEntry e;
    if (!ReadSymbol(score, at, e)) {
        return false;
    }
    ListPosition current = at;
    while (e.flags & kTiedFromPrevious) {
        ListPosition before;
        SymbolEntry previous;
        bool found = false;
        if (!SameLineNote(score, current, e.line, false, before, previous, found)) {
            return false;
        }
        if (!found) {
            break;
        }
        current = before;
        e = previous;
    }
    head = current;
    // Example from the tests: the head's dotted quarter 180, plus 60 and 120, gives 360.
    sum = OwnDuration(e);
    while (e.flags & kTiedToNext) {
        ListPosition after;
        SymbolEntry next;
        bool found = false;
        if (!SameLineNote(score, current, e.line, true, after, next, found)) {
            return false;
        }
        if (!found || !(next.flags & kTiedFromPrevious)) {
            break;
        }
        sum += OwnDuration(next);
        current = after;
        e = next;
    }
    return true;
}

bool UnlinkTies(Score& score, ListPosition at, TieLink which) {
    // Previous and Both clear the backward link first, then Next and Both clear the forward one.
    if (which != TieLink::Next && !UnlinkPrevious(score, at)) {
        return false;
    }
    return which == TieLink::Previous || UnlinkNext(score, at);
}

} // namespace notation
