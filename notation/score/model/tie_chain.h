#pragma once
// Ties between notes of a staff's symbol list. Two notes are tied when the
// first has kTiedToNext and the next note of the staff on the same `line` has
// kTiedFromPrevious. A chain's first note (its head) carries the whole chain's
// sounding duration; its continuations carry 0. Only notes and cross-head
// notes (IsNoteKind) take part: other entries share `line` values with other
// meanings (a time signature keeps its beat unit there).

#include "notation/score/model/list_position.h"

#include <cstdint>

namespace notation {

class Score;

// The head of the chain the entry at `at` belongs to (walking back over
// continuations) and the sum of the modified durations of the chain's notes
// from the head on.
bool TieChainDuration(Score& score, ListPosition at, ListPosition& head, std::uint32_t& sum);

enum class TieLink { Previous, Next, Both };

// Breaks the entry's tie to the previous note, to the next note, or both:
// - Next: the entry loses kTieArcAbove, kTiedToNext and its tie-arc DrawItem
//   (8 or 9); the next note on its line loses kTiedFromPrevious and becomes the
//   head of the rest of the chain (its duration = that rest's sum); the
//   entry's own chain ends with it, so its head's duration is recomputed (the
//   entry itself, when it is the head, gets its own modified duration).
// - Previous: the entry loses kTiedFromPrevious and becomes a head (duration =
//   its chain's sum); the earlier note on its line loses its tie arc,
//   kTieArcAbove and kTiedToNext, and that note's chain head gets the chain's
//   new sum.
// Both does Previous, then Next. Missing partners are left alone.
bool UnlinkTies(Score& score, ListPosition at, TieLink which);

} // namespace notation
