/*
 * Holds a fixed table of 19 duration classes, one row per bit from 0x1 to 0x40000, and answers
 * lookups against it. Lookups go by a single bit, the finest bit of a set, a class's spacing unit
 * under the score's font, the straight-value bit of a column's place in its measure, septuplet
 * membership, and the tuplet class of a tick length. Row i belongs to bit 1 << i, so a bit's
 * position is its row index.
 */
#include "notation/score/placement/duration_classes.h"

#include <array>
#include <bit>

namespace notation {
namespace {

// Rows in bit order. implies lists the coarser classes of the row's family; for example 0x800 (30
// ticks) implies 0x80, 0x8 and 0x2. A unit of 0 makes ClassUnit derive the unit from the note-head
// width.
constexpr std::array<DurationClassInfo, kClassCount> kClasses{{
    {0x1, 480, 40, 1, 0},
    {0x2, 240, 40, 2, 0},
    {0x4, 160, 40, 3, 0},
    {0x8, 120, 40, 4, 0x2},
    {0x10, 80, 30, 6, 0x4},
    {0x20, 96, 30, 5, 0},
    {0x40, 68, 30, 7, 0},
    {0x80, 60, 30, 8, 0x8 | 0x2},
    {0x100, 40, 0, 12, 0x10 | 0x4},
    {0x200, 48, 0, 10, 0x20},
    {0x400, 34, 0, 14, 0x40},
    {0x800, 30, 0, 16, 0x80 | 0x8 | 0x2},
    {0x1000, 20, 0, 24, 0x100 | 0x10 | 0x4},
    {0x2000, 24, 0, 20, 0x200 | 0x20},
    {0x4000, 17, 0, 28, 0x400 | 0x40},
    {0x8000, 15, 0, 32, 0x800 | 0x80 | 0x8 | 0x2},
    {0x10000, 10, 0, 48, 0x1000 | 0x100 | 0x10 | 0x4},
    {0x20000, 12, 0, 40, 0x2000 | 0x200 | 0x20},
    {0x40000, 8, 0, 56, 0x4000 | 0x400 | 0x40},
}};

// Bits 0 through 18, one for each row.
constexpr std::uint32_t kAllClasses = 0x7FFFF;
constexpr std::uint32_t kSeptuplets = 0x40 | 0x400 | 0x4000 | 0x40000;
constexpr int kNoteHeadGlyph = 35;

} // namespace

const DurationClassInfo* ClassInfo(std::uint32_t bit) {
    // Zero, stray high bits and values with more than one bit all give nullptr. For example 0x20
    // has countr_zero 5 and selects the row of 96 ticks.
    if (bit == 0 || (bit & kAllClasses) != bit || !std::has_single_bit(bit)) {
        return nullptr;
    }
    return &kClasses[static_cast<std::size_t>(std::countr_zero(bit))];
}

std::uint32_t FinestClass(std::uint32_t bits) {
    bits &= kAllClasses;
    // Stray high bits are dropped first, then bit_floor keeps the highest bit left; for example
    // 0x88 gives 0x80.
    return bits == 0 ? 0 : std::bit_floor(bits);
}

std::uint32_t ClassUnit(const Score& score, const DurationClassInfo& info) {
    if (info.unit != 0) {
        return info.unit;
    }
    const int w = score.glyphWidths[kNoteHeadGlyph] + 2;
    // A note-head width of -2 or less yields 0 instead of a wrapped unsigned value.
    return w > 0 ? static_cast<std::uint32_t>(w) : 0;
}

std::uint32_t PositionBit(std::uint32_t offset) {
    constexpr std::array<std::pair<std::uint32_t, std::uint32_t>, 5> kPositions{
        {{480, 0x1}, {240, 0x2}, {120, 0x8}, {60, 0x80}, {30, 0x800}}};
    // Longer values are tried first. Example: offset 360 fails 480 (too small) and 240 (remainder
    // 120), then matches 120 and gives 0x8. Offset 0 fails every test, since it is below each
    // value.
    for (const auto& [value, bit] : kPositions) {
        if (offset >= value && offset % value == 0) {
            return bit;
        }
    }
    return 0;
}

bool IsSeptupletClass(std::uint32_t bit) {
    return bit != 0 && (bit & kSeptuplets) == bit;
}

std::uint32_t TupletClass(std::uint32_t ticks) {
    // The first row whose ticks match wins; for example 160 ticks give 0x4, while 120 matches only
    // the excluded straight row 0x8 and gives 0.
    for (const DurationClassInfo& c : kClasses) {
        // The straight values are never tuplet pieces.
        if (c.ticks == ticks && (c.bit & (0x1 | 0x2 | 0x8 | 0x80 | 0x800 | 0x8000)) == 0) {
            return c.bit;
        }
    }
    return 0;
}

} // namespace notation
