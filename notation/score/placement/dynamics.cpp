// Dynamic marks and their ramps: placing one sets the velocity (data2) of the
// notes it governs.
#include "notation/score/model/duration_table.h"
#include "notation/score/model/mark_items.h"
#include "notation/score/placement/placement.h"
#include "notation/score/model/score.h"
#include "notation/score/placement/score_marks.h"
#include "notation/score/placement/staff_cursor.h"
#include "notation/score/model/symbol_store.h"

namespace notation {
namespace {

// Indices 0, 4 and 7 pick ppp, mf and fff from the velocity array, whose order runs from PPP to
// FFF.
constexpr int kCrescendoKind = 46;
constexpr int kDiminuendoKind = 47;
constexpr int kNoteHeadGlyph = 35;
constexpr std::size_t kPPP = 0;
constexpr std::size_t kMF = 4;
constexpr std::size_t kFFF = 7;

// Kinds 37 to 44 are the eight fixed dynamics; the ramps 46 and 47 are checked separately.
bool IsDynamicKind(int kind) {
    return kind >= 37 && kind <= 44;
}

bool IsDynamicEntry(const SymbolEntry& e) {
    return KindInfo(e.kind).symbolClass == SymbolClass::Dynamic;
}

// Before the first entry the mark governs: the entries after t when the mark
// stands right of the notes at t, else those from t on.
bool SeekStart(StaffCursor& cursor, const Score& score, std::uint32_t t, const SymbolEntry& mark) {
    // A mark placed further right than a note head's width misses the notes at t, so the seek
    // skips past t. Otherwise it seeks past t - 1 so the notes at t are governed. The 64-bit value
    // keeps t = 0 from wrapping.
    const bool rightOfNotes = mark.dx > score.glyphWidths[kNoteHeadGlyph];
    return cursor.SeekAfter(rightOfNotes ? std::int64_t{t} : std::int64_t{t} - 1);
}

// The velocity of the nearest dynamic at or before t (entries already
// standing at t count), or MF when the staff has none.
bool VelocityBefore(Score& score, int staff, std::uint32_t t, int& velocity) {
    velocity = CurrentDynamicsVelocities().value[kMF];
    SymbolFind found;
    if (!FindSymbol(score, staff, t, found)) {
        return false;
    }
    // Page 0 means the staff has nothing to search, so mf stands.
    if (found.at.page == 0) {
        return true;
    }
    ListPosition at = found.at;
    // Steps back one entry at a time; the first dynamic met decides, and reaching the staff's
    // start leaves mf.
    for (;;) {
        bool moved = false;
        if (!PrevSymbol(score, at, moved)) {
            return false;
        }
        if (!moved) {
            return true;
        }
        SymbolEntry e;
        if (!ReadSymbol(score, at, e)) {
            return false;
        }
        if (IsDynamicEntry(e)) {
            velocity = DynamicVelocity(e.kind);
            return true;
        }
    }
}

// The first dynamic (not a ramp) later than t.
bool DynamicAfter(Score& score, int staff, std::uint32_t t, bool& found, std::uint32_t& time,
                  int& velocity) {
    // Seeking past t leaves out a dynamic standing at t itself. Running off the end gives found
    // false and still succeeds; only a cursor failure returns false.
    found = false;
    StaffCursor cursor(score, staff);
    if (!cursor.SeekAfter(t)) {
        return false;
    }
    SymbolEntry e;
    while (cursor.Next(e)) {
        if (IsDynamicEntry(e)) {
            found = true;
            time = cursor.time();
            velocity = DynamicVelocity(e.kind);
            return true;
        }
    }
    return !cursor.failed();
}

bool SetVelocity(Score& score, const StaffCursor& cursor, SymbolEntry& note, int velocity) {
    const auto v = static_cast<std::uint8_t>(velocity);
    // An unchanged velocity costs no write.
    if (note.data2 == v) {
        return true;
    }
    note.data2 = v;
    return WriteSymbol(score, cursor.at(), note);
}

// The mark gets exactly one glyph item, drawn at its own dx and y.
bool InsertMark(Score& score, int staff, std::uint32_t t, SymbolEntry& mark) {
    mark.itemCount = 1;
    const auto item = GlyphItemBytes(mark.dx, mark.y, KindInfo(mark.kind).glyph);
    return InsertSymbol(score, staff, mark, item, t);
}

// Ramps velocities linearly from the dynamic in force at t to the first dynamic after t. With no
// later dynamic, the ramp is only inserted and no note changes.
bool PlaceRamp(Score& score, int staff, std::uint32_t t, SymbolEntry& mark) {
    const auto& v = CurrentDynamicsVelocities().value;
    int s = 0;
    bool found = false;
    std::uint32_t t2 = 0;
    int e2 = 0;
    if (!VelocityBefore(score, staff, t, s) || !DynamicAfter(score, staff, t, found, t2, e2)) {
        return false;
    }
    if (!found) {
        return InsertMark(score, staff, t, mark) && MoveToFront(score, staff, t, mark.kind);
    }
    const bool crescendo = mark.kind == kCrescendoKind;
    // A crescendo whose target is not louder rises to fff, and a diminuendo whose target is not
    // softer falls to ppp.
    if (crescendo && s >= e2) {
        e2 = v[kFFF]; // a crescendo into a softer mark rises to the loudest
    } else if (!crescendo && e2 >= s) {
        e2 = v[kPPP];
    }
    const std::int64_t span = static_cast<std::int64_t>(t2) - t;
    StaffCursor cursor(score, staff);
    if (!SeekStart(cursor, score, t, mark)) {
        return false;
    }
    SymbolEntry e;
    // The loop stops at the first entry at or past t2, so the target dynamic's notes keep their
    // own velocity.
    while (cursor.Next(e) && cursor.time() < t2) {
        if (!IsNoteKind(e.kind)) {
            continue;
        }
        const std::int64_t at = cursor.time();
        // Integer interpolation over the span. Crescendo example: s=64, e2=96, t=0, t2=480, note
        // at 240 gives 64 + 240*32/480 = 80. Diminuendo example: s=96, e2=48, note at 120 gives 48
        // + 360*48/480 = 84.
        const std::int64_t velocity = crescendo ? s + (at - t) * (e2 - s) / span
                                                : e2 + (std::int64_t{t2} - at) * (s - e2) / span;
        if (!SetVelocity(score, cursor, e, static_cast<int>(velocity))) {
            return false;
        }
    }
    if (cursor.failed()) {
        return false;
    }
    return InsertMark(score, staff, t, mark);
}

} // namespace

// Refuses an out-of-range staff and any kind other than 37 to 44, 46 or 47. SetBoxes runs first so
// the inserted entry carries its hit box. The repaint from t runs only after success.
bool PlaceDynamic(Score& score, int staff, std::uint32_t t, SymbolEntry& entry, bool redraw) {
    const int kind = entry.kind;
    const bool ramp = kind == kCrescendoKind || kind == kDiminuendoKind;
    if (staff < 0 || staff >= kMaxStaves || (!ramp && !IsDynamicKind(kind))) {
        return score.Refuse();
    }
    SetBoxes(score, entry);
    bool ok = true;
    if (ramp) {
        ok = PlaceRamp(score, staff, t, entry);
    } else {
        // Every note from the start point up to the next dynamic at a later time gets this mark's
        // velocity.
        const int velocity = DynamicVelocity(kind);
        StaffCursor cursor(score, staff);
        ok = SeekStart(cursor, score, t, entry);
        SymbolEntry e;
        while (ok && cursor.Next(e)) {
            // The next dynamic ends the mark's reach; one at t itself does not.
            if (IsDynamicEntry(e) && cursor.time() != t) {
                break;
            }
            if (IsNoteKind(e.kind)) {
                ok = SetVelocity(score, cursor, e, velocity);
            }
        }
        // Velocities are written before the mark is inserted; a cursor failure stops both the
        // insert and the reorder.
        ok = ok && !cursor.failed() && InsertMark(score, staff, t, entry) &&
             MoveToFront(score, staff, t, kind);
    }
    if (ok && redraw) {
        PlacementViewOf(score).repaintFrom(t);
    }
    return ok;
}

} // namespace notation
