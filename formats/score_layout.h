#pragma once
// The notation program's score file (".CMP") and its records, as bytes. The
// notation program reads and writes these files; the sequencer reads them into
// a song; the symbol entry is also the record of the notation clipboard file.
// The records are byte for byte those of the score's store pages.
//
// File (integers little-endian, times in ticks at 120 per quarter):
//   head    "CMPS", then the suite's file head (chunk_walker.h)
//   chunks  "CPGR" grid columns, 14-byte records         length 14 x columns
//           "CPTE" tempo marks, 11-byte records          length 11 x marks
//           "CPME" measures, 10-byte records             length 10 x measures
//           "CPSE" five markers (20 bytes) and the 468-byte page-layout block
//                                                        length 488
//           "CPKS" a staff's key marks, 5-byte records   length 5 x marks
//           "CPPH" a staff's span marks, 22-byte records length 22 x marks
//           "CPCL" a staff's clef marks, 7-byte records  length 7 x marks
//           "CPTR" a staff: the 62-byte staff header, then each symbol's 36-byte
//                  entry followed by its draw list       length 36 x symbols
// The notation program writes 4 + 4 x staffCount chunks: GR, TE, ME, SE, then for
// each staff in use its KS, PH, CL and TR chunks. Symbol deltas count from the
// staff's previous symbol.
//
// Records (offsets in bytes; s = signed):
//   staff header (62)  0 mute  1 channel (0 = the notes' own, 1-16)  2 volume (s8)
//                      3 transpose (s8)  4 title[50] (zero-terminated)
//                      54 staffFlags (16)  56 position (16)  58, 60 two words kept
//   SymbolEntry (36)   0 kind (s16)  2 delta (32)  6 dx (s16)  8 aux (16)  10 y (s16)
//                      12 boxTop (s16)  14 boxWidth (s16)  16 boxHeight (s16)
//                      18 flags (32)  22 line (s8)  23 spelling  24 duration (16)
//                      26 status  27 data1  28 data2  29 midiChannel
//                      30 itemCount (16)  32 drawLength (16)  34 drawOffset (16)
//                      then drawLength bytes of draw list (at most 250)
//   measure (10)       0 length (16)  2 width (s16)  4 beats  5 beatUnit
//                      6 measureFlags (32)
//   grid column (14)   0 delta (16)  2 width (s16)  4 durationClasses (32)
//                      8 extraWidth (s16)  10 refCount (16)  12 clefCount  13 keyCount
//   tempo mark (11)    0 time (32)  4 dx (s16)  6 dy (s16)  8 quarterTempo
//                      9 beatUnit  10 count
//   clef mark (7)      0 glyph  1 time (32)  5 dx (s16)
//   key mark (5)       0 time (32)  4 key
//   span mark (22)     0 glyph  1 (0)  2 startTime (32)  6 endTime (32)
//                      10 startDx (s16)  12 endDx (s16)  14 dy (s16)  16..21 (0)

#include "formats/chunk_walker.h"
#include "platform/le_bytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace formats::score {

// ---- The file ------------------------------------------------------------------------

inline constexpr char kSignature[] = "CMPS";
inline constexpr char kGridChunk[] = "CPGR";
inline constexpr char kTempoChunk[] = "CPTE";
inline constexpr char kMeasureChunk[] = "CPME";
inline constexpr char kSettingsChunk[] = "CPSE";
inline constexpr char kKeyChunk[] = "CPKS";
inline constexpr char kSpanChunk[] = "CPPH";
inline constexpr char kClefChunk[] = "CPCL";
inline constexpr char kStaffChunk[] = "CPTR";

// The settings chunk: five 32-bit marker times, then the page-layout block.
inline constexpr int kMarkerCount = kSuiteMarkerCount;
inline constexpr std::uint32_t kMarkerBytes = kSuiteMarkerBytes;
inline constexpr std::size_t kPageLayoutBlockSize = 468;
inline constexpr std::uint32_t kSettingsChunkBytes = kMarkerBytes + kPageLayoutBlockSize;

// Chunks of a score with this many staves in use.
constexpr std::uint32_t ChunkCount(std::uint32_t staffCount) {
    return 4 + 4 * staffCount;
}

// ---- The staff header ------------------------------------------------------------------

inline constexpr std::size_t kStaffHeaderSize = 62;
inline constexpr std::size_t kStaffMute = 0;
inline constexpr std::size_t kStaffChannel = 1;
inline constexpr std::size_t kStaffVolume = 2;
inline constexpr std::size_t kStaffTranspose = 3;
inline constexpr std::size_t kStaffTitle = 4;
inline constexpr std::size_t kStaffTitleSize = 50;
inline constexpr std::size_t kStaffFlags = 54;
inline constexpr std::size_t kStaffPosition = 56;
inline constexpr std::size_t kStaffExtraWords = 58;

// ---- The symbol entry ------------------------------------------------------------------

inline constexpr std::uint32_t kSymbolEntrySize = 36;
inline constexpr std::uint32_t kMaxDrawLength = 250;

inline constexpr std::size_t kSymbolKind = 0;
inline constexpr std::size_t kSymbolDelta = 2;
inline constexpr std::size_t kSymbolDx = 6;
inline constexpr std::size_t kSymbolAux = 8;
inline constexpr std::size_t kSymbolY = 10;
inline constexpr std::size_t kSymbolBoxTop = 12;
inline constexpr std::size_t kSymbolBoxWidth = 14;
inline constexpr std::size_t kSymbolBoxHeight = 16;
inline constexpr std::size_t kSymbolFlags = 18;
inline constexpr std::size_t kSymbolLine = 22;
inline constexpr std::size_t kSymbolSpelling = 23;
inline constexpr std::size_t kSymbolDuration = 24;
inline constexpr std::size_t kSymbolStatus = 26;
inline constexpr std::size_t kSymbolData1 = 27;
inline constexpr std::size_t kSymbolData2 = 28;
inline constexpr std::size_t kSymbolChannel = 29;
inline constexpr std::size_t kSymbolItemCount = 30;
inline constexpr std::size_t kSymbolDrawLength = 32;
inline constexpr std::size_t kSymbolDrawOffset = 34;

// Bits of the symbol entry's flags.
inline constexpr std::uint32_t kLedgerItems = 0x1;
inline constexpr std::uint32_t kStemLine = 0x2;
inline constexpr std::uint32_t kChordNoteFollows = 0x8;
inline constexpr std::uint32_t kChordNotePrecedes = 0x10;
inline constexpr std::uint32_t kHeadOtherSide = 0x20;
inline constexpr std::uint32_t kStemUp = 0x40;
inline constexpr std::uint32_t kTieArcAbove = 0x80;
inline constexpr std::uint32_t kAccidentalShown = 0x100;
inline constexpr std::uint32_t kSounding = 0x200;
inline constexpr std::uint32_t kDotted = 0x400;
inline constexpr std::uint32_t kDoubleDotted = 0x800;
inline constexpr std::uint32_t kTiedToNext = 0x1000;
// A tied note's head carries the whole chain's duration; its continuations
// carry this bit.
inline constexpr std::uint32_t kTiedFromPrevious = 0x2000;
inline constexpr std::uint32_t kTriplet = 0x4000;
inline constexpr std::uint32_t kQuintuplet = 0x8000;
inline constexpr std::uint32_t kSeptuplet = 0x10000;
inline constexpr std::uint32_t kBeamFirst = 0x20000;
inline constexpr std::uint32_t kBeamMiddle = 0x40000;
inline constexpr std::uint32_t kBeamLast = 0x80000;
inline constexpr std::uint32_t kBeamMember = 0x100000;
inline constexpr std::uint32_t kStaccato = 0x200000;
inline constexpr std::uint32_t kOctaveUp = 0x400000;
inline constexpr std::uint32_t kOctaveDown = 0x800000;

// The MIDI status of an entry (without channel).
inline constexpr std::uint8_t kNoteStatus = 0x90;
inline constexpr std::uint8_t kRestStatus = 0x80;
inline constexpr std::uint8_t kControllerStatus = 0xB0;
inline constexpr std::uint8_t kProgramStatus = 0xC0;

// ---- Measures --------------------------------------------------------------------------

inline constexpr std::uint32_t kMeasureSize = 10;
inline constexpr std::size_t kMeasureLength = 0;
inline constexpr std::size_t kMeasureWidth = 2;
inline constexpr std::size_t kMeasureBeats = 4;
inline constexpr std::size_t kMeasureBeatUnit = 5;
inline constexpr std::size_t kMeasureFlags = 6;

// measureFlags: bits 0-18 the duration classes present; the high bits mark what
// stands at the measure.
inline constexpr std::uint32_t kDurationClassBits = 0x7FFFF;
inline constexpr std::uint32_t kShowsTimeSignature = 0x80000000u; // a new time signature
inline constexpr std::uint32_t kKeyChangeInMeasure = 0x40000000u;
inline constexpr std::uint32_t kRepeatStart = 0x20000000u;
inline constexpr std::uint32_t kRepeatEnd = 0x10000000u;
inline constexpr std::uint32_t kDoubleBar = 0x08000000u;
inline constexpr std::uint32_t kFinalBar = 0x04000000u;

// ---- Grid columns ----------------------------------------------------------------------

inline constexpr std::uint32_t kColumnSize = 14;
inline constexpr std::size_t kColumnDelta = 0;
inline constexpr std::size_t kColumnWidth = 2;
inline constexpr std::size_t kColumnDurationClasses = 4;
inline constexpr std::size_t kColumnExtraWidth = 8;
inline constexpr std::size_t kColumnRefCount = 10;
inline constexpr std::size_t kColumnClefCount = 12;
inline constexpr std::size_t kColumnKeyCount = 13;
inline constexpr std::uint32_t kColumnTimeSignature = 0x80000000u; // in durationClasses

// ---- Marks -----------------------------------------------------------------------------

inline constexpr std::uint32_t kTempoMarkSize = 11;
inline constexpr std::size_t kTempoMarkTime = 0;
inline constexpr std::size_t kTempoMarkDx = 4;
inline constexpr std::size_t kTempoMarkDy = 6;
inline constexpr std::size_t kTempoMarkTempo = 8; // quarter notes per minute
inline constexpr std::size_t kTempoMarkBeatUnit = 9;
inline constexpr std::size_t kTempoMarkCount = 10;

inline constexpr std::uint32_t kClefMarkSize = 7;
inline constexpr std::size_t kClefMarkGlyph = 0;
inline constexpr std::size_t kClefMarkTime = 1;
inline constexpr std::size_t kClefMarkDx = 5;

inline constexpr std::uint32_t kKeyMarkSize = 5;
inline constexpr std::size_t kKeyMarkTime = 0;
inline constexpr std::size_t kKeyMarkKey = 4;

inline constexpr std::uint32_t kSpanMarkSize = 22;
inline constexpr std::size_t kSpanMarkGlyph = 0;
inline constexpr std::size_t kSpanMarkStartTime = 2;
inline constexpr std::size_t kSpanMarkEndTime = 6;
inline constexpr std::size_t kSpanMarkStartDx = 10;
inline constexpr std::size_t kSpanMarkEndDx = 12;
inline constexpr std::size_t kSpanMarkDy = 14;
inline constexpr std::size_t kSpanMarkUnused = 16; // to the end of the record, 0

// ---- The page-layout block ------------------------------------------------------------
// The 468 bytes after the markers of the settings chunk. Lengths are in eighths
// of an inch; texts are zero-terminated within their field (a full field has no
// terminator).

using PageLayoutBlock = std::array<std::uint8_t, kPageLayoutBlockSize>;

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
inline std::uint32_t LayoutNumber(const PageLayoutBlock& block, const LayoutField& field) {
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
inline std::string LayoutText(const PageLayoutBlock& block, const LayoutField& field) {
    std::string text;
    for (std::uint16_t i = 0; i < field.size && block[field.offset + i] != 0; ++i) {
        text.push_back(static_cast<char>(block[field.offset + i]));
    }
    return text;
}

} // namespace formats::score
