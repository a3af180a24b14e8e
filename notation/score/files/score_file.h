#pragma once
// The score file (".CMP"): the notation program's own file kind. Its layout is
// in formats/score_layout.h. The writer gives 4 + 4 x staffCount chunks: GR, TE,
// ME, SE, then for each staff in use its KS, PH, CL and TR chunks. The records
// are byte for byte those of the score's pages.
//
// Reading rules (the choices this reader makes where the format leaves room are
// marked *):
// - Each per-staff kind has its own staff counter: the n-th "CPKS" chunk is staff
//   n's, whatever comes between.
// - Records are appended to fresh pages filled to capacity (symbol pages until
//   the next entry and its draw list no longer fit); page sums, list counts,
//   symbol drawOffsets and the staves' list heads, cursors and lastPage are
//   rebuilt, never taken from the file. The grid, tempo and measure lists get
//   their page 1 even when their chunk is empty.
// - * A "CPTR" chunk without symbols still counts its staff: staffCount is the
//   number of "CPTR" chunks, so a staff without symbols reads back as written.
// - * Chunks with names we do not know are skipped by their length; a list chunk
//   whose length is not a whole number of records has its rest skipped.
// - * These damage the file (message 34): a "CPSE" chunk shorter than 488 bytes;
//   a second "CPGR", "CPTE", "CPME" or "CPSE" chunk; a 64th chunk of one
//   per-staff kind (a score has at most 63 staves); a draw list longer than 250
//   bytes.
// - A short read or failed seek gives 34, a page failure the store's lastError;
//   the read stops at once, and also when the progress dialog was cancelled.
//   Skipping a chunk past the end of the file is not itself a failure: only a
//   read after it is.
//
// Writing goes to a new file beside the target, renamed over it once complete,
// so a failed save leaves the old file as it was: 12 ("Error While Saving File,
// File Not Saved!") when that file cannot be created, written or renamed, or a
// store's lastError.
//
// Threads: the program thread (the score stores').

#include "formats/byte_cursor.h"
#include "notation/score/files/progress.h"
#include "notation/score/model/score.h"
#include "platform/files.h"
#include "platform/le_bytes.h"
#include "platform/message_numbers.h"
#include "platform/win_types.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace notation {

// ---- Reading and writing ---------------------------------------------------------

// Reads a score file from the cursor (at the file's first byte) into a score
// that has just been reset (ResetScore). Between steps it calls
// progress->ABORTPROC() (when given) and stops when that returns 0; the caller
// tells a cancelled read by progress->aborted(). Returns 0 or the code above;
// after a failure or a cancel the score holds what was read so far, and the
// caller makes a new score. Leaves no store page current.
platform::WORD ReadScoreFile(formats::ByteCursor& in, Score& score, Progress* progress = nullptr);

// What File Open does with a score file, without the dialogs: ResetScore, then
// ReadScoreFile; on a failure the score becomes a new score (NewScore) and the
// code is returned. unchanged is 1 afterwards. A failed reset returns its code
// and leaves the score as the reset left it.
platform::WORD LoadScoreFile(std::span<const std::uint8_t> bytes, Score& score);
// The same over an open file, from its current position, read through a fixed
// buffer.
platform::WORD LoadScoreFile(platform::HFILE file, Score& score);

// Writes the score to `path` (replacing any file there). Returns 0 or the code
// above; on success unchanged becomes 1. Leaves no store page current.
platform::WORD WriteScoreFile(Score& score, const char* path);

// The bytes WriteScoreFile would write, into memory (tests, fuzzers); 0 or a
// store's code. unchanged is left as it is.
platform::WORD WriteScoreBytes(Score& score, std::vector<std::uint8_t>& bytes);

// ---- The page-layout block ------------------------------------------------------
// Score::pageLayout holds it exactly as in the file (SetDefaultPageLayout gives
// a new score's values); its fields are the score file's.
using formats::score::kPageLayoutFields;
using formats::score::LayoutField;
using formats::score::LayoutFieldType;
using formats::score::LayoutNumber;
using formats::score::LayoutText;

} // namespace notation
