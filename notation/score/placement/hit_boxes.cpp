// Hit boxes of placed symbols, by kind: where the mouse finds them.
#include "notation/score/model/duration_table.h"
#include "notation/score/placement/measure_layout.h"
#include "notation/score/placement/placement.h"
#include "notation/score/placement/placement_tables.h"

namespace notation {

using namespace placement;

namespace {

// Width given to note kinds 1-6 and cross kinds, whatever their own glyph.
constexpr std::uint8_t kHeadGlyphForWidth = 35;
constexpr std::uint8_t kTimeDigitGlyph = 69;
// Kind 18's box spans these two glyphs side by side.
constexpr std::uint8_t kPatchSignGlyph = 179;
constexpr std::uint8_t kSmallDigitOne = 169;

// boxTop relative to y, and boxHeight, of the kinds whose box is a fixed
// band around their y.
struct Band {
    std::int16_t top;
    std::int16_t height;
};

// Offsets from the entry's y. Example: kind 21 at y=40 gets boxTop 27 and height 23. Kinds not
// listed get a band from y to 5 pixels below it.
Band BandOf(int kind) {
    switch (kind) {
    case 18:
        return {-9, 9};
    case 19:
    case 20:
        return {-7, 4};
    case 21:
        return {-13, 23};
    case 22:
        return {-7, 13};
    case 23:
        return {-7, 21};
    case 24:
        return {-14, 27};
    case 35:
        return {-13, 14};
    case 36:
        return {-12, 9};
    case 37:
    case 38:
    case 39:
        return {-7, 14};
    case 40:
    case 41:
    case 45:
        return {-7, 8};
    case 42:
    case 43:
    case 44:
        return {-11, 17};
    case 46:
    case 47:
        return {-9, 6};
    case 50:
        return {-12, 12};
    case 51:
    case 52:
    case 53:
    case 54:
    case 57:
        return {-9, 9};
    case 55:
    case 69:
    case 70:
        return {-10, 10};
    case 59:
    case 60:
    case 61:
    case 62:
    case 71:
    case 72:
        return {-12, 12};
    case 63:
    case 64:
        return {-6, 7};
    case 65:
        return {-1, 3};
    case 66:
        return {-2, 4};
    case 73:
    case 74:
    case 76:
    case 77:
    case 78:
    case 81:
        return {-5, 5};
    case 75:
        return {-5, 10};
    case 84:
        return {0, 8};
    case 85:
        return {-8, 8};
    case 86:
        return {-7, 5};
    case 87:
        return {-10, 8};
    default:
        return {0, 5};
    }
}

} // namespace

std::uint8_t MarkGlyph(int kind) {
    return KindInfo(kind).glyph;
}

// Kinds outside 1 to 87 are left untouched. Otherwise boxWidth starts from the kind's glyph width,
// and a timed kind first takes its y from its staff line so the band is measured from there. Clefs
// (10-13), key signatures (15) and time signatures (16) get a staff-high box from the top line.
// Kinds 7, 8, 17 and 83 keep only their width.
void SetBoxes(const Score& score, SymbolEntry& entry) {
    const int kind = entry.kind;
    if (kind < 1 || kind > 87) {
        return;
    }
    const auto& W = score.glyphWidths;
    entry.boxWidth = W[KindInfo(kind).glyph];
    if (IsTimedKind(kind)) {
        entry.y = LineToY(entry.line);
    }
    const std::int16_t y = entry.y;
    switch (kind) {
    case 7:
    case 8:
    case 17:
    case 83:
        return;
    case 10:
    case 11:
    case 12:
    case 13:
        entry.boxTop = 0;
        entry.boxHeight = 4 * kStaffStep;
        return;
    case 15:
        entry.boxTop = 0;
        entry.boxHeight = 4 * kStaffStep;
        // The width follows the accidentals of the key held in spelling.
        entry.boxWidth = KeySignatureWidth(score, entry.spelling);
        return;
    case 16: {
        entry.boxTop = 0;
        entry.boxHeight = 4 * kStaffStep;
        // spelling holds the beats, line the beat unit.
        const bool twoDigits = entry.spelling >= 10 || static_cast<std::uint8_t>(entry.line) >= 10;
        entry.boxWidth = static_cast<std::int16_t>(W[kTimeDigitGlyph] * (twoDigits ? 2 : 1));
        return;
    }
    // Kind 18 then takes its band from BandOf, {-9, 9}.
    case 18:
        entry.boxWidth = static_cast<std::int16_t>(W[kPatchSignGlyph] + W[kSmallDigitOne]);
        break;
    default:
        break;
    }
    // Note kinds 1 to 6 and crosses share a band 7 pixels high starting 4 above y.
    if ((kind >= 1 && kind <= 6) || IsCrossKind(kind)) {
        entry.boxTop = static_cast<std::int16_t>(y - 4);
        entry.boxHeight = 7;
        entry.boxWidth = W[kHeadGlyphForWidth];
        return;
    }
    const Band band = BandOf(kind);
    entry.boxTop = static_cast<std::int16_t>(y + band.top);
    entry.boxHeight = band.height;
}

} // namespace notation
