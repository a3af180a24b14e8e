#pragma once
// What each SymbolKind is: its class, its glyph in the music font and its
// nominal duration; and the duration modifiers of the entry flags.
//
// Modifiers apply to the nominal duration b, the first that is set wins:
// dotted b * 3 / 2, double dotted 2b - b / 4, triplet 2b / 3, quintuplet
// 4b / 5, septuplet 4b / 7, every division rounding down. A quarter triplet is
// 80 ticks, a 16th septuplet 17, a dotted half 360.

#include <cstdint>

namespace notation {

enum class SymbolClass : std::int16_t {
    None = 0,
    Note = 1001,
    Rest = 1002,
    CrossNote = 1003,
    Clef = 1004,
    TimeSignature = 1006,
    KeySignature = 1007,
    Mark = 1008,
    Tool = 1009,
    TempoMark = 1010,
    Text = 1011,
    SpanMark = 1012,
    Accidental = 1014,
    PatchChange = 1015,
    MeasureMark = 1016,
    Dynamic = 1017,
    DynamicRamp = 1018,
    Pedal = 1019,
};

struct SymbolKindInfo {
    SymbolClass symbolClass = SymbolClass::None; // None: not a kind of the table
    std::uint8_t glyph = 0;                      // 0: none
    std::uint16_t duration = 0;                  // nominal ticks, 0 without a duration
};

SymbolKindInfo KindInfo(int kind);

// The nominal duration b modified by the flags' first duration modifier.
std::uint32_t ModifiedDuration(std::uint32_t nominal, std::uint32_t flags);
// The kind's nominal duration modified by the flags (0 for kinds without one).
std::uint32_t SymbolDuration(int kind, std::uint32_t flags);

} // namespace notation
