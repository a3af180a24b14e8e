#pragma once
// Filling lists from a file: records arrive in list order and are appended at
// the end of the list, pages filled completely (fixed records to capacity,
// symbol pages until the next entry and its DrawList no longer fit) with no
// searching. Heads, cursors, counts and page sums are kept as the records go
// in: an appender on a list that already has records continues after its
// last one. Nothing is checked about the order of times; the grid, measures
// and tempo marks must start at time 0 to make a sound score.
//
// Counts: measures add to measureCount and scoreLength, columns to
// columnCount, tempo marks to tempoCount, staff marks to the staff's count.
// staffCount is the caller's.

#include "notation/score/model/fixed_record_list.h"
#include "notation/score/model/symbol_entry.h"

#include <cstdint>
#include <span>

namespace notation {

class Score;

class RecordAppender {
public:
    RecordAppender(Score& score, ScoreList list, int staff = 0);
    // Appends one record of the list's size (the span's first recordSize bytes).
    // A span mark's unused bytes are stored as they come.
    bool Append(std::span<const std::uint8_t> record);

private:
    Score& score_;
    FixedListRef ref_;
    const FixedLayout& layout_;
    PageNumber last_ = 0; // the list's last page once found
    int staff_;
};

class SymbolAppender {
public:
    SymbolAppender(Score& score, int staff);
    // Appends a 36-byte entry (delta from the staff's previous entry) and its
    // DrawList (entry's drawLength bytes); drawOffset is set here. Refused
    // (lastError 0) when drawList is longer than 250 bytes or its size differs
    // from the entry's drawLength.
    bool Append(std::span<const std::uint8_t, 36> entry, std::span<const std::uint8_t> drawList);

private:
    Score& score_;
    int staff_;
};

} // namespace notation
