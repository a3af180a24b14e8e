#pragma once
// Walking a staff's symbol list by time for placement: the entries standing at
// one time, and the entries at or before a time going backward. Each entry is
// copied out with its place, ordinal and absolute time, so the caller may
// touch the stores between steps (but not change the list while walking).
// Internal to placement.

#include "notation/score/list_position.h"
#include "notation/score/symbol_entry.h"
#include "notation/score/symbol_store.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace notation {
class Score;
}

namespace notation::placement {

struct TimedEntry {
    ListPosition at;
    std::uint32_t ordinal = 0;
    std::uint32_t time = 0;
    SymbolEntry entry;
};

// Every entry of the staff whose time is exactly t, in list order.
bool EntriesAt(Score& score, int staff, std::uint32_t t, std::vector<TimedEntry>& out);

// The entries whose time is at or before t, latest first.
class BackwardWalk {
public:
    BackwardWalk(Score& score, int staff, std::uint32_t t);
    // The next earlier entry; false at the list's start or on a page failure
    // (failed()).
    bool Next(TimedEntry& out);
    bool failed() const { return failed_; }

private:
    Score& score_;
    ListPosition at_;
    std::uint32_t ordinal_ = 0;
    std::uint32_t time_ = 0; // time of the entry before at_
    bool started_ = false;
    bool empty_ = false;
    bool failed_ = false;
    int staff_;
    std::uint32_t t_;
};

// Flags a collected chord note loses: everything its new layout decides again
// (ledger items, stem line, chord neighbours, head side, stem, arc side,
// accidental shown, sounding).
inline constexpr std::uint32_t kChordFlagsDecidedAgain = 0x1FF;

// Takes the notes of `kind` standing at t out of the staff (only those whose
// stem bit equals *stemFilter when given; no ties broken) and returns them as
// a chord buffer, highest key first, each key once, at most 29. Entries at t
// from index `firstNew` on (in list order) count as new; allNew tells whether
// every collected note was one of them.
bool CollectChordAt(Score& score, int staff, std::uint32_t t, int kind,
                    std::optional<bool> stemFilter, std::uint32_t firstNew,
                    std::vector<SymbolEntry>& collected, bool& allNew);

// Removes the entry with `ordinal` at time t (its ties unlinked first with
// breakTies).
bool DeleteAt(Score& score, int staff, std::uint32_t t, std::uint32_t ordinal, bool breakTies);

} // namespace notation::placement
