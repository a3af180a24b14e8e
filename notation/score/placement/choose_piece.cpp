// Choosing the next written piece of a note: the longest length the font can
// show that fits before the bar line, found by the rule below.
#include "notation/score/model/measure_list.h"
#include "notation/score/placement/placement.h"
#include "notation/score/placement/placement_tables.h"

#include <algorithm>

namespace notation {

using namespace placement;

std::optional<Piece> ChoosePiece(Score& score, SymbolEntry& entry, std::uint32_t t,
                                 std::uint32_t remaining, bool subtractMode) {
    std::int32_t toBarEnd = 0;
    std::uint32_t measureLength = 0;
    if (!TicksToBarEnd(score, t, toBarEnd, measureLength)) {
        return std::nullopt;
    }
    // A time at or past the score's end has no bar to write into; the writer
    // appends measures before it gets there.
    if (remaining == 0 || toBarEnd <= 0) {
        score.Refuse();
        return std::nullopt;
    }
    std::int64_t v = std::min<std::int64_t>(remaining, toBarEnd);
    for (;;) {
        if (const auto w = FindWritableLength(v)) {
            const int offset = IsRestKind(entry.kind)
                                   ? kRestKindOffset
                                   : (IsCrossKind(entry.kind) ? kCrossKindOffset : 0);
            entry.kind = static_cast<std::int16_t>(w->baseKind + offset);
            entry.flags = (entry.flags & ~kLengthModifiers) | w->modifier;
            return Piece{w->ticks, w->classBit};
        }
        std::int64_t next = v;
        if (subtractMode) {
            next = v - 15;
        } else if (v % 30 != 0) {
            next = v % 60;
        } else {
            next = v % 60 == 0 ? 60 : 30;
        }
        if (next == v || next <= 0) {
            score.Refuse();
            return std::nullopt;
        }
        v = next;
    }
}

} // namespace notation
