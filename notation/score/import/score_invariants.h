#pragma once
// Musical consistency of a score, for tests and `sonavel dump-score --check`:
// the rules every placed score keeps, on top of the list rules of
// list_invariants.h.
//
//   grid      every symbol's time stands on a grid column;
//   bars      no written note or rest crosses a bar line or lies past the end;
//   ties      every tie chain's head carries the sum of its pieces' written
//             lengths, its continuations carry 0, and every tie reaches a note;
//   measures  the measures' lengths add up to scoreLength (and their number to
//             measureCount);
//   notes     (CheckImportedNotes) every note an import handed to placement
//             stands once, as a sounding note head, at its time on the 30-tick
//             grid with its key on its staff, and no other note head stands.
//
// Each violation becomes one line of text; at most kMaxViolationLines are kept
// and a last line counts the rest. Threads: the program thread.

#include "notation/score/model/score.h"
#include "notation/score/import/score_import.h"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace notation {

inline constexpr std::size_t kMaxViolationLines = 100;

struct ScoreViolations {
    std::vector<std::string> lines;
    std::size_t count = 0; // all violations, also those not kept as lines

    void add(std::string line);
    bool empty() const { return count == 0; }
};

// The grid, bar, tie and measure rules over every staff in use. false when a
// page could not be read (score.lastError() says why); the violations found
// until then are kept.
bool CheckScoreRules(Score& score, ScoreViolations& out);

// The notes rule against the notes an import reported (ImportOptions::notes).
bool CheckImportedNotes(Score& score, std::span<const ImportedNote> notes, ScoreViolations& out);

} // namespace notation
