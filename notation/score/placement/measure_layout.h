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

#include "notation/score/model/score.h"
#include "notation/score/model/score_records.h"
#include "notation/score/model/symbol_entry.h"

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

// Records class bit(s) K in the measure containing T and respaces its columns:
// the measure becomes at least u * m * beats / beatUnit pixels wide (u and m of
// K's finest bit) and gets a column at every k * 480 / m ticks, each carrying K
// and its straight-value position bit. Without `force` a measure that already
// holds a bit of K is left alone (changed = false).
std::optional<LayoutChange> UpdateMeasureLayout(Score& score, std::uint32_t classBits,
                                                std::uint32_t t, bool force = false);

// Respaces the columns of the measure starting at (or containing)
// measureStart: each column after the measure's first stands at width * D /
// length pixels (D its offset in ticks), its width the distance from the
// column before; the column at the measure's end (or, when none stands there,
// the first one past it) takes the rest of the width. The column at the
// measure's start keeps its width.
bool RespaceMeasure(Score& score, std::uint32_t measureStart);

// Extends the score past T (appending measures like the last one) and makes
// sure a column of a fitting class stands there; returns T', the time at which
// `entry` (or a plain event) is to stand. A tuplet entry takes its class from
// its aux (the written piece): T' is the first column at or after T holding
// that class or the whole-note class. Otherwise T's offset in its measure
// picks a straight, triplet or quintuplet class (T' = T) or a septuplet class
// matched within 2 ticks (T' = the column at or after T).
std::optional<std::uint32_t> PrepareColumn(Score& score, std::uint32_t t, const SymbolEntry* entry);

// The measure's class bits from its referenced columns: the whole-note class
// plus each referenced column's finest class and the classes it implies. The
// bits above the classes (signature, key change, measure marks) are kept.
bool RecomputeClasses(Score& score, std::uint32_t measureStart);
// Removes class bit `bit` from the measure's columns; a column whose only class
// it was is deleted (merged, so later times stay) unless a symbol, clef change
// or key change still stands at it.
bool ClearClass(Score& score, std::uint32_t measureStart, std::uint32_t bit);

// Changes the time signature at the bar line of the measure containing T and
// re-cuts that measure and every later one to the new length, appending
// measures while grid columns lie past the end; the grid columns keep their
// times. A signature newly shown gets 2 * W[69] of room in front of its column
// (the clef changes there move left by as much); one no longer shown gives it
// back.
bool ChangeTimeSignature(Score& score, std::uint32_t t, std::uint8_t beats, std::uint8_t beatUnit);

// Room a key signature of key code k takes: (7 - k) flats or (k - 7) sharps.
std::int16_t KeySignatureWidth(const Score& score, std::uint8_t keyCode);

} // namespace notation
