#pragma once
// The DurationClass table behind measure spacing: for each class bit its note
// value, its spacing unit u (pixels), its divisions m of a whole note and the
// coarser classes of its family it implies. A measure holding a class is at
// least u * m * beats / beatUnit pixels wide, and the class's columns stand
// at k * 480 / m ticks from the measure start.

#include "notation/score/model/score.h"

#include <cstdint>

namespace notation {

inline constexpr int kClassCount = 19; // bits 0x1 .. 0x40000

struct DurationClassInfo {
    std::uint32_t bit;
    std::uint16_t ticks;     // the note value
    std::uint16_t unit;      // spacing unit u; 0: W[35] + 2 (a note head and 2 pixels)
    std::uint16_t divisions; // m
    std::uint32_t implies;   // coarser classes of the same family
};

// The entry of a single class bit; nullptr for anything else.
const DurationClassInfo* ClassInfo(std::uint32_t bit);

// The finest (highest) class bit of `bits` (0 when none of 0x1-0x40000 is set).
std::uint32_t FinestClass(std::uint32_t bits);

// Spacing unit u of a class under the score's font.
std::uint32_t ClassUnit(const Score& score, const DurationClassInfo& info);

// The straight-value position bit of a column `offset` ticks after its
// measure's start: the first of 480, 240, 120, 60, 30 that divides it (the
// offset at least that value); 0 for offset 0 and for other offsets.
std::uint32_t PositionBit(std::uint32_t offset);

// True for the septuplet classes 0x40, 0x400, 0x4000, 0x40000.
bool IsSeptupletClass(std::uint32_t bit);

// The class of a tuplet piece of `ticks` (an entry's aux); 0 when none fits.
std::uint32_t TupletClass(std::uint32_t ticks);

} // namespace notation
