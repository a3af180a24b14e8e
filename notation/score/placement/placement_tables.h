#pragma once
// The fixed tables note placement decides by: the writable lengths of a piece,
// the spelling of each pitch class in each key, the major scales, the pitch
// sets that choose the key a chord is spelled in, and the glyphs of notes,
// rests and cross-head notes. Internal to placement.

#include "notation/score/model/symbol_entry.h"

#include <array>
#include <cstdint>
#include <optional>

namespace notation::placement {

// ---- Writable lengths ----------------------------------------------------------------
struct WritableLength {
    std::uint16_t ticks;
    std::uint8_t baseKind;  // note kinds 1-6
    std::uint32_t modifier; // 0, kDotted, kTriplet, kQuintuplet or kSeptuplet
    std::uint32_t classBit; // the measure-layout class of the piece
};
inline constexpr std::array<WritableLength, 24> kWritableLengths{{
    {720, 1, kDotted, 0x2},
    {480, 1, 0, 0x1},
    {360, 2, kDotted, 0x8},
    {240, 2, 0, 0x2},
    {180, 3, kDotted, 0x80},
    {160, 2, kTriplet, 0x4},
    {120, 3, 0, 0x8},
    {96, 3, kQuintuplet, 0x20},
    {90, 4, kDotted, 0x800},
    {80, 3, kTriplet, 0x10},
    {68, 3, kSeptuplet, 0x40},
    {60, 4, 0, 0x80},
    {48, 4, kQuintuplet, 0x200},
    {45, 5, kDotted, 0x8000},
    {40, 4, kTriplet, 0x100},
    {34, 4, kSeptuplet, 0x400},
    {30, 5, 0, 0x800},
    {24, 5, kQuintuplet, 0x2000},
    {20, 5, kTriplet, 0x1000},
    {17, 5, kSeptuplet, 0x4000},
    {15, 6, 0, 0x8000},
    {12, 6, kQuintuplet, 0x20000},
    {10, 6, kTriplet, 0x10000},
    {8, 6, kSeptuplet, 0x40000},
}};
std::optional<WritableLength> FindWritableLength(std::int64_t ticks);

// The modifier bits a piece sets (and double dotted, which it clears).
inline constexpr std::uint32_t kLengthModifiers =
    kDotted | kDoubleDotted | kTriplet | kQuintuplet | kSeptuplet;
inline constexpr std::uint32_t kTupletBits = kTriplet | kQuintuplet | kSeptuplet;
inline constexpr std::uint32_t kBeamBits = kBeamFirst | kBeamMiddle | kBeamLast | kBeamMember;

// ---- Spelling ------------------------------------------------------------------------
inline constexpr std::uint8_t kNatural = 4;
inline constexpr int kKeyCount = 15;
// The spelling byte (accidental * 16 + letter) of pitch class pc in key code k.
std::uint8_t ChromaticSpelling(int keyCode, int pitchClass);
// True when `spelling` is one of the seven degrees of key k's major scale.
bool InScale(int keyCode, std::uint8_t spelling);
// The three tables of pitch-class sets that choose the spelling key; bit n =
// pitch class n.
std::uint16_t KeyChoiceSet(int table, int keyCode);

// ---- Glyphs --------------------------------------------------------------------------
struct NoteGlyphs {
    std::uint8_t full;  // head, stem and flag in one character
    std::uint8_t chord; // a chord note that does not hold the stem
    std::uint8_t flag;  // the flag drawn on its own; 32 = none
};
inline constexpr std::uint8_t kNoFlag = 32;
// Notes 1-6 and cross-head notes 25-30 with the stem up or down.
NoteGlyphs GlyphsOf(int kind, bool stemUp);
// The head alone.
std::uint8_t HeadGlyph(int kind);
// The head of a beamed note: 61, or 63 for cross-head kinds 28-30.
std::uint8_t BeamedHeadGlyph(int kind);
inline constexpr std::uint8_t kWholeRestOnLedger = 162;
inline constexpr std::uint8_t kHalfRestOnLedger = 163;
inline constexpr std::uint8_t kDotGlyph = 135;
inline constexpr std::uint8_t kTripletGlyph = 121;
inline constexpr std::uint8_t kQuintupletGlyph = 123;
inline constexpr std::uint8_t kSeptupletGlyph = 125;
// 121, 123 or 125 for a tuplet's flags, 0 otherwise.
std::uint8_t TupletGlyph(std::uint32_t flags);

// ---- Kinds ---------------------------------------------------------------------------
inline constexpr int kRestKindOffset = 18;
inline constexpr int kCrossKindOffset = 24;
bool IsRestKind(int kind);
bool IsCrossKind(int kind);
// Notes, rests and cross-head notes: the kinds written as timed pieces.
bool IsTimedKind(int kind);
// The note kind 1-6 a note, rest or cross-head kind stands for.
int BaseKind(int kind);

// The key a rest carries on a staff of this clef: it puts the rest on the
// middle line (71 treble and percussion, 50 bass, 60 alto).
std::uint8_t RestKeyForClef(std::uint8_t clefGlyph);

} // namespace notation::placement
