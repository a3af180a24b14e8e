// Reordering the entries of one time so that those of one kind come first
// (a program change or a dynamic is then met before the notes it governs).
#include "notation/score/model/list_page.h"
#include "notation/score/model/score.h"
#include "notation/score/placement/score_marks.h"
#include "notation/score/placement/staff_cursor.h"
#include "notation/score/model/symbol_store.h"

#include <span>

namespace notation {

bool MoveToFront(Score& score, int staff, std::uint32_t t, int kind) {
    if (staff < 0 || staff >= kMaxStaves) {
        return score.Refuse();
    }
    // How many entries stand at t, and the ordinal of the first.
    StaffCursor cursor(score, staff);
    if (!cursor.SeekAfter(std::int64_t{t} - 1)) {
        return false;
    }
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    SymbolEntry e;
    while (cursor.Next(e) && cursor.time() == t) {
        if (count == 0) {
            first = cursor.ordinal();
        }
        ++count;
    }
    if (cursor.failed()) {
        return false;
    }
    // Each entry of another kind is taken out and inserted again after every
    // entry of its time; those of `kind` stay in front, in their order.
    std::uint32_t kept = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        ListPosition at;
        if (!SeekSymbol(score, staff, t, first + kept, at)) {
            return false;
        }
        SymbolEntry entry;
        DrawListBuffer drawList{};
        if (!ReadSymbol(score, at, entry, &drawList)) {
            return false;
        }
        if (entry.kind == kind) {
            ++kept;
            continue;
        }
        if (!DeleteSymbol(score, staff, at, first + kept, t, false) ||
            !InsertSymbol(score, staff, entry,
                          std::span<const std::uint8_t>(drawList.data(), entry.drawLength), t)) {
            return false;
        }
    }
    return true;
}

} // namespace notation
