#pragma once
// The room kept in front of a grid column for what changes there: a clef
// change W[53] (once for all staves), a key change 8 * W[81], a shown time
// signature 2 * W[69]. When room for a key or time signature comes or goes,
// the clef changes at that column move with it, so a clef stays left of the
// signatures.
// Failures: Score::lastError().

#include <cstdint>

namespace notation {

class Score;

inline constexpr int kClefGlyphForRoom = 53;
inline constexpr int kTimeDigitGlyph = 69;
inline constexpr int kSharpGlyph = 81;
inline constexpr int kFlatGlyph = 82;

// The room of each kind under the score's font widths.
std::int16_t ClefRoom(const Score& score);          // W[53]
std::int16_t KeyRoom(const Score& score);           // 8 * W[81]
std::int16_t TimeSignatureRoom(const Score& score); // 2 * W[69]

// Moves every staff's clef change at t by dx pixels (negative: left): the dx
// of its ClefMark, the dx of its clef entry and the first operand of that
// entry's glyph item.
bool MoveClefChanges(Score& score, std::uint32_t t, std::int16_t dx);

} // namespace notation
