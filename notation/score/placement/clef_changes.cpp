// Clef changes: a staff's clef marks, the room a clef change takes in front
// of its column, and the clef entry, drawn left of any key or time signature
// standing at the same column.
#include "notation/score/placement/column_room.h"
#include "notation/score/model/draw_list.h"
#include "notation/score/model/duration_table.h"
#include "notation/score/model/fixed_record_list.h"
#include "notation/score/model/grid_list.h"
#include "notation/score/placement/grid_steps.h"
#include "notation/score/model/mark_items.h"
#include "notation/score/model/mark_lists.h"
#include "notation/score/model/mark_search.h"
#include "notation/score/placement/placement.h"
#include "notation/score/placement/score_marks.h"
#include "notation/score/placement/staff_cursor.h"
#include "notation/score/model/symbol_store.h"

namespace notation {
namespace {

// Vertical position given to the glyph item of each clef entry that ChangeClef inserts.
constexpr int kClefItemY = 29;
// Pixels between a clef and what stands right of it.
constexpr int kClefGap = 5;
// Extra room at the score's start, where the staff header ends.
constexpr int kStartRoom = 4;

// Only kinds 10 to 13 count as clefs here; ChangeClef refuses every other kind before it touches
// the score.
bool IsClefKind(int kind) {
    return kind >= 10 && kind <= 13;
}

} // namespace

// There are two paths. When a clef mark already stands at t on this staff, only its glyph is
// rewritten, along with the kind and glyph of its entry if it has one, and no room changes.
// Otherwise a new mark is inserted, offset left of the column by the clef's room, the room of any
// time or key signature there, and kClefGap. An out-of-range staff or a non-clef kind is refused.
bool ChangeClef(Score& score, int staff, std::uint32_t t, const SymbolEntry& clef) {
    if (staff < 0 || staff >= kMaxStaves || !IsClefKind(clef.kind)) {
        return score.Refuse();
    }
    // The same glyph goes into the mark and into the entry's draw item, so the two stay in step.
    const std::uint8_t glyph = KindInfo(clef.kind).glyph;
    ListPosition markAt;
    bool standing = false;
    if (!FindMarkAt(score, ScoreList::Clef, staff, t, markAt, standing)) {
        return false;
    }
    // The column's room was already counted when this mark was first inserted, so only the glyph
    // changes.
    if (standing) {
        ClefMark mark;
        if (!ReadRecord(score, markAt, mark)) {
            return false;
        }
        mark.glyph = glyph;
        if (!WriteClefMark(score, staff, markAt, mark)) {
            return false;
        }
        ListPosition entryAt;
        SymbolEntry entry;
        bool found = false;
        if (!FindEntryAt(score, staff, t, SymbolClass::Clef, entryAt, entry, found)) {
            return false;
        }
        // A mark may have no entry: the first clef of a staff that already held symbols is
        // inserted without one.
        if (!found) {
            return true;
        }
        entry.kind = clef.kind;
        DrawEditResult item;
        return WriteSymbol(score, entryAt, entry) &&
               EditDrawItem(score, entryAt, kGlyphItemCommand, DrawEdit::SetOperand3, glyph, item);
    }
    // r collects the pixels between the clef and its column, starting with the clef's own width.
    int r = ClefRoom(score);
    if (t != 0) {
        // A clef change away from the start needs a column to reserve room in; EnsureColumn with
        // no classes adds one or leaves an existing one as it is.
        if (!EnsureColumn(score, t, 0)) {
            return false;
        }
        ListPosition columnAt;
        GridColumn column;
        bool found = false;
        if (!ReadColumnAtTime(score, t, columnAt, column, found)) {
            return false;
        }
        if (!found) {
            return score.Refuse();
        }
        // Clef room is reserved once per column for all staves: only the first clef change there
        // widens it, and the count saturates at 0xFF.
        if (column.clefCount == 0) {
            column.extraWidth = static_cast<std::int16_t>(column.extraWidth + ClefRoom(score));
        }
        if (column.clefCount < 0xFF) {
            ++column.clefCount;
        }
        if (!WriteColumn(score, columnAt, column)) {
            return false;
        }
        // Signatures at this column stand right of the clef, so the clef skips their room too.
        // Example: with W[53]=20, W[69]=10, W[81]=7 and both signatures present, r = 20 + 20 + 56
        // = 96 and dx = -101.
        if ((column.durationClasses & kColumnTimeSignature) != 0) {
            r += TimeSignatureRoom(score);
        }
        if (column.keyCount != 0) {
            r += KeyRoom(score);
        }
    } else {
        // At the score's start no column is touched; the clef stands left of the header's time
        // signature and the start room. Key room is not added here.
        r += TimeSignatureRoom(score) + kStartRoom;
    }
    const auto dx = static_cast<std::int16_t>(-r - kClefGap);
    // The staff's first clef mark starts its clef list.
    if (!InsertClefMark(score, staff, ClefMark{glyph, t, dx})) {
        return false;
    }
    // The first clef of a staff that already has symbols has no entry of its own.
    if (t == 0 && score.staves[static_cast<std::size_t>(staff)].symbolCount != 0) {
        return true;
    }
    // The entry copies the caller's clef and carries one glyph item at the mark's dx.
    SymbolEntry entry = clef;
    entry.dx = dx;
    entry.itemCount = 1;
    SetBoxes(score, entry);
    const auto item = GlyphItemBytes(dx, kClefItemY, glyph);
    return InsertSymbol(score, staff, entry, item, t);
}

// Does nothing when no clef mark stands exactly at t. Away from the start it lowers the column's
// clef count and takes the clef room back when the last change there goes, then deletes the mark.
bool RemoveClefChange(Score& score, int staff, std::uint32_t t) {
    if (staff < 0 || staff >= kMaxStaves) {
        return score.Refuse();
    }
    ListPosition markAt;
    bool standing = false;
    if (!FindMarkAt(score, ScoreList::Clef, staff, t, markAt, standing)) {
        return false;
    }
    if (!standing) {
        return true;
    }
    if (t != 0) {
        ListPosition columnAt;
        GridColumn column;
        bool found = false;
        if (!ReadColumnAtTime(score, t, columnAt, column, found)) {
            return false;
        }
        // A missing column or a zero count is tolerated, and the mark is still deleted.
        if (found && column.clefCount > 0) {
            --column.clefCount;
            if (column.clefCount == 0) {
                column.extraWidth = static_cast<std::int16_t>(column.extraWidth - ClefRoom(score));
            }
            if (!WriteColumn(score, columnAt, column)) {
                return false;
            }
        }
    }
    return DeleteClefMark(score, staff, t);
}

} // namespace notation
