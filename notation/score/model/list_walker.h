#pragma once
// Reading whole lists in order, with absolute times: what the score file's
// writer, playback and the checks walk. A walker copies each record out of its
// page, so the caller may make other store requests between calls (but must
// not change the list while walking it).

#include "notation/score/model/fixed_record_list.h"
#include "notation/score/model/list_position.h"
#include "notation/score/model/symbol_entry.h"
#include "notation/score/model/symbol_store.h"

#include <array>
#include <cstdint>

namespace notation {

class Score;

struct WalkedRecord {
    RecordBytes bytes{};    // the record's first recordSize bytes
    std::uint32_t size = 0; // recordSize
    std::uint32_t time = 0; // measures: start; columns: absolute time; marks: their time
    ListPosition at;
    std::uint32_t ordinal = 0;
};

// One fixed-record list: the measures, the grid, the tempo marks, or a staff's
// clef, key or span marks.
class RecordWalker {
public:
    RecordWalker(Score& score, ScoreList list, int staff = 0);
    // The next record; false at the end or on a page failure (failed()).
    bool Next(WalkedRecord& out);
    bool failed() const { return failed_; }

private:
    Score& score_;
    ScoreList list_;
    const FixedLayout& layout_;
    PageNumber page_;
    std::uint32_t index_ = 0;
    std::uint32_t ordinal_ = 0;
    std::uint32_t time_ = 0; // running start or delta sum
    bool failed_ = false;
};

struct WalkedSymbol {
    std::array<std::uint8_t, 36> bytes{}; // as in the page (drawOffset included)
    SymbolEntry entry;
    DrawListBuffer drawList{}; // entry.drawLength bytes
    std::uint32_t time = 0;
    ListPosition at;
    std::uint32_t ordinal = 0;
};

// One staff's symbols in list order.
class SymbolWalker {
public:
    SymbolWalker(Score& score, int staff);
    bool Next(WalkedSymbol& out);
    bool failed() const { return failed_; }

private:
    Score& score_;
    PageNumber page_;
    std::uint32_t index_ = 0;
    std::uint32_t ordinal_ = 0;
    std::uint32_t time_ = 0;
    bool failed_ = false;
};

} // namespace notation
