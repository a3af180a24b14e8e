#pragma once
// Measure layout: a measure is as wide as its finest note value needs, and
// every grid column stands at the share of the measure's width that its time
// offset is of the measure's length. Note values are recorded per measure as
// DurationClass bits (the low 19 bits of measureFlags and each column's
// durationClasses); recording a new class adds its columns and respaces the
// measure.
//
// Failures return false with the store's code in score.lastError().
// Threads: the program thread only.

#include "notation/score/score.h"
#include "notation/score/score_records.h"
#include "notation/score/symbol_entry.h"

#include <cstdint>
#include <optional>

namespace notation {

// DurationClass bits.
inline constexpr std::uint32_t kClassWhole = 0x1;
inline constexpr std::uint32_t kClassHalf = 0x2;
inline constexpr std::uint32_t kClassQuarter = 0x8;
inline constexpr std::uint32_t kClassEighth = 0x80;
inline constexpr std::uint32_t kClass16th = 0x800;
inline constexpr std::uint32_t kClass32nd = 0x8000;
inline constexpr std::uint32_t kClassBits = 0x7FFFF;

struct LayoutChange {
    bool changed = false;
};

// Records class bit(s) K in the measure containing T and respaces its columns.
// Without `force` a measure that already holds a bit of K is left alone
// (changed = false).
std::optional<LayoutChange> UpdateMeasureLayout(Score& score, std::uint32_t classBits,
                                                std::uint32_t t, bool force = false);

// Extends the score past T and makes sure a column of a fitting class stands
// there; returns T', the time at which `entry` (or a plain event) is to stand.
std::optional<std::uint32_t> PrepareColumn(Score& score, std::uint32_t t,
                                           const SymbolEntry* entry);

// The measure's class bits from its referenced columns (bits 30, 31 kept).
bool RecomputeClasses(Score& score, std::uint32_t measureStart);
// Removes class bit `bit` from the measure's columns (a column left without a
// class is deleted).
bool ClearClass(Score& score, std::uint32_t measureStart, std::uint32_t bit);

// Changes the time signature at the measure start T and re-cuts every later
// measure; the grid columns keep their times.
bool ChangeTimeSignature(Score& score, std::uint32_t t, std::uint8_t beats,
                         std::uint8_t beatUnit);

// Room a key signature of key code k takes: (7 - k) flats or (k - 7) sharps.
std::int16_t KeySignatureWidth(const Score& score, std::uint8_t keyCode);

} // namespace notation
