/*
 * Computes the room that clef, key and time-signature changes take in front of a grid column from
 * the score's glyph widths, and shifts clef changes when that room changes. MoveClefChanges visits
 * every staff, finds its clef mark near t, and acts only on a mark whose time is exactly t. For
 * such a mark it moves three coordinates together: the mark's dx, its entry's dx and the x operand
 * of the entry's glyph item. A caller that adds room at a column passes the negative of that room,
 * so the clefs there move left ahead of the signatures.
 */
#include "notation/score/placement/column_room.h"

#include "notation/score/model/draw_list.h"
#include "notation/score/model/fixed_record_list.h"
#include "notation/score/model/list_page.h"
#include "notation/score/model/mark_lists.h"
#include "notation/score/model/score.h"
#include "notation/score/placement/staff_cursor.h"
#include "notation/score/model/symbol_store.h"

namespace notation {
namespace {

// Draw-item command whose first operand MoveClefChanges reads and rewrites.
constexpr std::uint16_t kGlyphItem = 1;

} // namespace

std::int16_t ClefRoom(const Score& score) {
    return score.glyphWidths[kClefGlyphForRoom];
}

// A fixed eight accidental widths, whatever the key; for example W[81]=7 gives 56 pixels.
std::int16_t KeyRoom(const Score& score) {
    return static_cast<std::int16_t>(8 * score.glyphWidths[kSharpGlyph]);
}

std::int16_t TimeSignatureRoom(const Score& score) {
    return static_cast<std::int16_t>(2 * score.glyphWidths[kTimeDigitGlyph]);
}

bool MoveClefChanges(Score& score, std::uint32_t t, std::int16_t dx) {
    // A zero shift needs no page reads or writes.
    if (dx == 0) {
        return true;
    }
    for (std::uint32_t s = 0; s < score.staffCount; ++s) {
        const int staff = static_cast<int>(s);
        ListPosition markAt;
        if (!FindClef(score, staff, t, markAt)) {
            return false;
        }
        // Page 0 means the staff has no clef mark to move.
        if (markAt.page == 0) {
            continue;
        }
        const std::uint8_t* page = score.clefStore.GetPage(markAt.page);
        if (page == nullptr) {
            return score.Fail(score.clefStore);
        }
        // An index at or past the page's entry count is a place after the last mark, not a mark,
        // so the staff is skipped.
        if (markAt.index >= EntryCount(page)) {
            continue;
        }
        ClefMark mark;
        if (!ReadRecord(score, markAt, mark)) {
            return false;
        }
        // FindClef can land on a mark at another time; only a change exactly at t moves.
        if (mark.time != t) {
            continue;
        }
        mark.dx = static_cast<std::int16_t>(mark.dx + dx);
        if (!WriteClefMark(score, staff, markAt, mark)) {
            return false;
        }
        ListPosition entryAt;
        SymbolEntry entry;
        bool found = false;
        if (!FindEntryAt(score, staff, t, SymbolClass::Clef, entryAt, entry, found)) {
            return false;
        }
        // A mark without an entry moves only itself.
        if (!found) {
            continue;
        }
        entry.dx = static_cast<std::int16_t>(entry.dx + dx);
        if (!WriteSymbol(score, entryAt, entry)) {
            return false;
        }
        DrawEditResult item;
        // The item's x is read first and rewritten as old + dx. When the entry has no such item
        // (found false), nothing is written.
        if (!EditDrawItem(score, entryAt, kGlyphItem, DrawEdit::ReadOperand1, 0, item)) {
            return false;
        }
        if (item.found && !EditDrawItem(score, entryAt, kGlyphItem, DrawEdit::SetOperand1,
                                        static_cast<std::int16_t>(item.value + dx), item)) {
            return false;
        }
    }
    return true;
}

} // namespace notation
