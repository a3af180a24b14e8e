#pragma once
// A forward walk over one staff's symbol entries from a time on, giving each
// entry with its time and position, and the search for an entry of a given
// class standing at a time. The walk re-reads its page at every step, so the
// caller may rewrite the entry it stands on (WriteSymbol, EditDrawItem) between
// steps; inserting or deleting entries ends the walk's validity.

#include "notation/score/model/duration_table.h"
#include "notation/score/model/list_position.h"
#include "notation/score/model/symbol_entry.h"

#include <cstdint>

namespace notation {

class Score;

class StaffCursor {
public:
    StaffCursor(Score& score, int staff) : score_(score), staff_(staff) {}

    // Places the walk before the first entry whose time is later than t
    // (t = -1: the staff's first entry). False on a page failure.
    bool SeekAfter(std::int64_t t);
    // The next entry; false at the end or on a page failure (failed()).
    bool Next(SymbolEntry& entry);

    std::uint32_t time() const { return time_; }       // of the entry last given
    ListPosition at() const { return at_; }            // of the entry last given
    std::uint32_t ordinal() const { return ordinal_; } // of the entry last given
    bool failed() const { return failed_; }

private:
    Score& score_;
    int staff_;
    ListPosition at_;
    std::uint32_t time_ = 0;
    std::uint32_t ordinal_ = 0;
    bool started_ = false;
    bool ended_ = true;
    bool failed_ = false;
};

// The first entry of `symbolClass` standing exactly at t on the staff: `found`
// false when there is none.
bool FindEntryAt(Score& score, int staff, std::uint32_t t, SymbolClass symbolClass,
                 ListPosition& at, SymbolEntry& entry, bool& found);

} // namespace notation
