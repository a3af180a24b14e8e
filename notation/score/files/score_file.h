#pragma once
// The score file (".CMP"): the notation program's own file kind.
//
// Layout (integers little-endian, times in ticks at 120 per quarter):
//   header  "CMPS", header length 6 (32 bits), version 30 (16), chunk count (16),
//           2 bytes no reader uses (written as 0)
//   chunks  a 4-byte name, a 32-bit length, then the data:
//           "CPGR" grid columns, 14-byte records         length 14 x columns
//           "CPTE" tempo marks, 11-byte records          length 11 x marks
//           "CPME" measures, 10-byte records             length 10 x measures
//           "CPSE" five markers (20 bytes) and the 468-byte page-layout block
//                                                        length 488 (longer: rest skipped)
//           "CPKS" a staff's key marks, 5-byte records   length 5 x marks
//           "CPPH" a staff's span marks, 22-byte records length 22 x marks
//           "CPCL" a staff's clef marks, 7-byte records  length 7 x marks
//           "CPTR" a staff: the 62-byte staff header, then each symbol's 36-byte
//                  entry followed by its draw list       length 36 x symbols
// The writer gives 4 + 4 x staffCount chunks: GR, TE, ME, SE, then for each
// staff in use its KS, PH, CL and TR chunks. The records are byte for byte those
// of the score's pages; symbol deltas count from the staff's previous symbol.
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

#include "notation/score/files/progress.h"
#include "notation/score/model/score.h"
#include "platform/files.h"
#include "platform/le_bytes.h"
#include "platform/win_types.h"
#include "sequencer/files/byte_cursor.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace notation {

inline constexpr platform::WORD kScoreFileError = sequencer::kFileError; // 34
inline constexpr platform::WORD kScoreSaveError = 12;

inline constexpr std::size_t kScoreHeaderBytes = 14;
inline constexpr std::uint32_t kScoreHeaderLength = 6;
inline constexpr std::uint16_t kScoreFileVersion = 30;
inline constexpr std::size_t kScoreChunkHeadBytes = 8;

inline constexpr char kScoreSignature[] = "CMPS";
inline constexpr char kGridChunk[] = "CPGR";
inline constexpr char kTempoChunk[] = "CPTE";
inline constexpr char kMeasureChunk[] = "CPME";
inline constexpr char kSettingsChunk[] = "CPSE";
inline constexpr char kKeyChunk[] = "CPKS";
inline constexpr char kSpanChunk[] = "CPPH";
inline constexpr char kClefChunk[] = "CPCL";
inline constexpr char kStaffChunk[] = "CPTR";

// The settings chunk: five 32-bit marker times, then the page-layout block.
inline constexpr std::uint32_t kMarkerBytes = 20;
inline constexpr std::uint32_t kSettingsChunkBytes = 488;

// Chunks of a score with this many staves in use.
constexpr std::uint32_t ScoreChunkCount(std::uint32_t staffCount) {
    return 4 + 4 * staffCount;
}

// ---- Reading and writing ---------------------------------------------------------

// Reads a score file from the cursor (at the file's first byte) into a score
// that has just been reset (ResetScore). Between steps it calls
// progress->ABORTPROC() (when given) and stops when that returns 0; the caller
// tells a cancelled read by progress->aborted(). Returns 0 or the code above;
// after a failure or a cancel the score holds what was read so far, and the
// caller makes a new score. Leaves no store page current.
platform::WORD ReadScoreFile(sequencer::ByteCursor& in, Score& score, Progress* progress = nullptr);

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
// a new score's values). Lengths are in eighths of an inch; texts are
// zero-terminated within their field (a full field has no terminator).

enum class LayoutFieldType { Byte, Word, DWord, Text };

struct LayoutField {
    std::string_view name; // the key `sonavel dump-score` prints
    std::uint16_t offset;
    std::uint16_t size; // bytes
    LayoutFieldType type;
};

// Every field of the block in offset order; together they cover all 468 bytes.
inline constexpr std::array<LayoutField, 31> kPageLayoutFields{{
    {"startLeft", 0, 1, LayoutFieldType::Byte},
    {"mainTitle", 1, 50, LayoutFieldType::Text},
    {"subTitle", 51, 50, LayoutFieldType::Text},
    {"titlePageText", 101, 50, LayoutFieldType::Text},
    {"author", 151, 50, LayoutFieldType::Text},
    {"copyright", 201, 50, LayoutFieldType::Text},
    {"titlePageNumberText", 251, 25, LayoutFieldType::Text},
    {"titleMarginLeft", 276, 2, LayoutFieldType::Word},
    {"titleMarginTop", 278, 2, LayoutFieldType::Word},
    {"titleMarginRight", 280, 2, LayoutFieldType::Word},
    {"titleMarginBottom", 282, 2, LayoutFieldType::Word},
    {"leftFooterText", 284, 50, LayoutFieldType::Text},
    {"leftPageNumberText", 334, 25, LayoutFieldType::Text},
    {"leftMarginLeft", 359, 2, LayoutFieldType::Word},
    {"leftMarginTop", 361, 2, LayoutFieldType::Word},
    {"leftMarginRight", 363, 2, LayoutFieldType::Word},
    {"leftMarginBottom", 365, 2, LayoutFieldType::Word},
    {"rightFooterText", 367, 50, LayoutFieldType::Text},
    {"rightPageNumberText", 417, 25, LayoutFieldType::Text},
    {"rightMarginLeft", 442, 2, LayoutFieldType::Word},
    {"rightMarginTop", 444, 2, LayoutFieldType::Word},
    {"rightMarginRight", 446, 2, LayoutFieldType::Word},
    {"rightMarginBottom", 448, 2, LayoutFieldType::Word},
    {"pageWidth", 450, 2, LayoutFieldType::Word},
    {"pageHeight", 452, 2, LayoutFieldType::Word},
    {"firstPageNumberLess1", 454, 2, LayoutFieldType::Word},
    {"characterScaling", 456, 1, LayoutFieldType::Byte},
    {"leftRightScaling", 457, 1, LayoutFieldType::Byte},
    {"printOptions", 458, 2, LayoutFieldType::Word},
    {"printStaves1to32", 460, 4, LayoutFieldType::DWord},
    {"printStaves33to64", 464, 4, LayoutFieldType::DWord},
}};

// A number field's value (Byte, Word or DWord).
inline std::uint32_t LayoutNumber(const std::array<std::uint8_t, kPageLayoutBlockSize>& block,
                                  const LayoutField& field) {
    const std::uint8_t* p = block.data() + field.offset;
    switch (field.type) {
    case LayoutFieldType::Word:
        return platform::LoadLE16(p);
    case LayoutFieldType::DWord:
        return platform::LoadLE32(p);
    default:
        return p[0];
    }
}

// A text field's text, up to its zero or the end of the field.
inline std::string LayoutText(const std::array<std::uint8_t, kPageLayoutBlockSize>& block,
                              const LayoutField& field) {
    std::string text;
    for (std::uint16_t i = 0; i < field.size && block[field.offset + i] != 0; ++i) {
        text.push_back(static_cast<char>(block[field.offset + i]));
    }
    return text;
}

} // namespace notation
