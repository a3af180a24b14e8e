// Key changes: a staff's key marks, the room a key change takes in front of
// its bar line's column, and the key-signature entry that draws it.
#include "notation/score/placement/column_room.h"
#include "notation/score/model/draw_list.h"
#include "notation/score/model/fixed_record_list.h"
#include "notation/score/model/grid_list.h"
#include "notation/score/placement/grid_steps.h"
#include "notation/score/model/mark_items.h"
#include "notation/score/model/mark_lists.h"
#include "notation/score/model/mark_search.h"
#include "notation/score/placement/measure_layout.h"
#include "notation/score/model/measure_list.h"
#include "notation/score/placement/placement.h"
#include "notation/score/placement/score_marks.h"
#include "notation/score/placement/staff_cursor.h"
#include "notation/score/model/symbol_store.h"

namespace notation {
namespace {

// Sets or clears the key-change flag of the measure holding t; an unchanged record is not written.
bool SetMeasureKeyBit(Score& score, std::uint32_t t, bool set) {
    MeasureFind measure;
    if (!FindMeasure(score, t, measure)) {
        return false;
    }
    MeasureRecord record = measure.record;
    record.measureFlags = set ? record.measureFlags | kKeyChangeInMeasure
                              : record.measureFlags & ~kKeyChangeInMeasure;
    return record == measure.record || WriteMeasure(score, measure.at, record);
}

// One more (+1) or one fewer (-1) key change at the column at t; the room
// comes with the first and goes with the last, the clef changes there moving
// along. `left` is the count after the change.
bool CountKeyChange(Score& score, std::uint32_t t, int change, int& left) {
    // Only an added change creates a column; a removal never does.
    if (change > 0 && !EnsureColumn(score, t, 0)) {
        return false;
    }
    ListPosition at;
    GridColumn column;
    bool found = false;
    if (!ReadColumnAtTime(score, t, at, column, found)) {
        return false;
    }
    // Without a column nothing is counted and left is 0.
    if (!found) {
        left = 0;
        return true;
    }
    const int before = column.keyCount;
    left = before + change < 0 ? 0 : before + change;
    column.keyCount = static_cast<std::uint8_t>(left > 0xFF ? 0xFF : left);
    const std::int16_t room = KeyRoom(score);
    std::int16_t moved = 0;
    // Key room belongs to the column, not to a staff: the first change widens it and shifts the
    // clef changes there left by the same amount, and the last change undoes both. Example: with
    // KeyRoom 56 the first key adds 56 to extraWidth and moves the clefs by -56. A second key
    // moves nothing, and MoveClefChanges(0) returns at once.
    if (before == 0 && left > 0) {
        column.extraWidth = static_cast<std::int16_t>(column.extraWidth + room);
        moved = static_cast<std::int16_t>(-room);
    } else if (before > 0 && left == 0) {
        column.extraWidth = static_cast<std::int16_t>(column.extraWidth - room);
        moved = room;
    }
    return WriteColumn(score, at, column) && MoveClefChanges(score, t, moved);
}

} // namespace

// The distance from kCMajorKey counts flats below it and sharps above it. Example: kCMajorKey + 3
// with W[81]=7 gives 21; C major itself gives 0.
std::int16_t KeySignatureWidth(const Score& score, std::uint8_t keyCode) {
    if (keyCode < kCMajorKey) {
        return static_cast<std::int16_t>((kCMajorKey - keyCode) * score.glyphWidths[kFlatGlyph]);
    }
    return static_cast<std::int16_t>((keyCode - kCMajorKey) * score.glyphWidths[kSharpGlyph]);
}

bool ChangeKey(Score& score, int staff, std::uint32_t t, std::uint8_t keyCode,
               std::uint8_t clefGlyph) {
    if (staff < 0 || staff >= kMaxStaves) {
        return score.Refuse();
    }
    StaffRecord& record = score.staves[static_cast<std::size_t>(staff)];
    // The staff's first key always gets a mark at 0, whatever t is, with no column room, entry or
    // measure flag.
    if (record.keyCount == 0) {
        // A staff's first key stands at 0 and is drawn by the staff header.
        return InsertKeyMark(score, staff, KeyMark{0, keyCode});
    }
    // A key change snaps to the start of the measure holding t; every later step uses that start.
    std::uint32_t start = 0;
    std::uint32_t number = 0;
    if (!MeasureStartAt(score, t, start, number)) {
        return false;
    }
    ListPosition markAt;
    bool standing = false;
    if (!FindMarkAt(score, ScoreList::Key, staff, start, markAt, standing)) {
        return false;
    }
    const std::int16_t width = KeySignatureWidth(score, keyCode);
    // Rewriting an existing change: the mark takes the new code. At 0 there is no entry to update.
    // Elsewhere the entry gets the new width, code and clef glyph (kept in line), and its item's
    // second operand gets the new KeyWord.
    if (standing) {
        if (!WriteKeyMark(score, staff, markAt, KeyMark{start, keyCode})) {
            return false;
        }
        if (start == 0) {
            return true;
        }
        ListPosition entryAt;
        SymbolEntry entry;
        bool found = false;
        if (!FindEntryAt(score, staff, start, SymbolClass::KeySignature, entryAt, entry, found)) {
            return false;
        }
        if (!found) {
            return true;
        }
        entry.boxWidth = width;
        entry.spelling = keyCode;
        entry.line = static_cast<std::int8_t>(clefGlyph);
        DrawEditResult item;
        return WriteSymbol(score, entryAt, entry) &&
               EditDrawItem(score, entryAt, kKeySignatureItemCommand, DrawEdit::SetOperand2,
                            static_cast<std::int16_t>(KeyWord(keyCode, clefGlyph)), item);
    }
    int keysHere = 0;
    // CountKeyChange runs before the entry is inserted; for an added change it makes sure a column
    // stands at start.
    if (!InsertKeyMark(score, staff, KeyMark{start, keyCode}) ||
        !SetMeasureKeyBit(score, start, true) || !CountKeyChange(score, start, +1, keysHere)) {
        return false;
    }
    SymbolEntry entry;
    entry.kind = kKeySignatureKind;
    // The entry starts at the left edge of the fixed eight-accidental room, whatever width this
    // key has.
    entry.dx = static_cast<std::int16_t>(-KeyRoom(score));
    entry.spelling = keyCode;
    entry.line = static_cast<std::int8_t>(clefGlyph);
    entry.itemCount = 1;
    SetBoxes(score, entry); // its width: the key signature's
    const auto item = KeySignatureItemBytes(entry.dx, KeyWord(keyCode, clefGlyph));
    return InsertSymbol(score, staff, entry, item, start);
}

// Unlike ChangeKey, t is not snapped to a measure start; only a mark at exactly t is removed. When
// there is none, nothing happens. At 0 neither the column nor the measure flag is touched.
bool RemoveKeyChange(Score& score, int staff, std::uint32_t t) {
    if (staff < 0 || staff >= kMaxStaves) {
        return score.Refuse();
    }
    ListPosition markAt;
    bool standing = false;
    if (!FindMarkAt(score, ScoreList::Key, staff, t, markAt, standing)) {
        return false;
    }
    if (!standing) {
        return true;
    }
    int keysLeft = 0;
    // keysLeft comes from the column's count, which all staves share, so the column's room goes
    // only with the last key change there.
    if (t != 0 && !CountKeyChange(score, t, -1, keysLeft)) {
        return false;
    }
    if (!DeleteKeyMark(score, staff, t)) {
        return false;
    }
    // The measure's key-change bit stays while another staff changes key there.
    return t == 0 || keysLeft > 0 || SetMeasureKeyBit(score, t, false);
}

} // namespace notation
