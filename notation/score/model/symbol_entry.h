#pragma once
// SymbolEntry: the 36-byte record of a staff's symbol list, of the score file
// and of the notation clipboard file, followed in each of them by its DrawList
// (at most 250 bytes of drawing commands).
//
//   0 kind (s16)     2 delta (32)      6 dx (s16)       8 aux (16)
//   10 y (s16)       12 boxTop (s16)   14 boxWidth (s16) 16 boxHeight (s16)
//   18 flags (32)    22 line (s8)      23 spelling       24 duration (16)
//   26 status        27 data1          28 data2          29 midiChannel
//   30 itemCount (16) 32 drawLength (16) 34 drawOffset (16)
//
// In a page, delta counts from the staff's previous entry and drawOffset from
// page offset 26; the symbol list keeps both (symbol_store.h).

#include <cstdint>

namespace notation {

// Bits of SymbolEntry::flags.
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

// MIDI status of an entry (without channel).
inline constexpr std::uint8_t kNoteStatus = 0x90;
inline constexpr std::uint8_t kRestStatus = 0x80;
inline constexpr std::uint8_t kControllerStatus = 0xB0;
inline constexpr std::uint8_t kProgramStatus = 0xC0;

// spelling = accidental * 16 + letter (0-6 = C..B); accidental 0 sharp, 1 flat,
// 2 double sharp, 3 double flat, 4 natural. Its glyph is accidental + 81.
inline constexpr std::uint8_t Spelling(std::uint8_t accidental, std::uint8_t letter) {
    return static_cast<std::uint8_t>(accidental * 16 + letter);
}
inline constexpr std::uint8_t AccidentalGlyph(std::uint8_t spelling) {
    return static_cast<std::uint8_t>((spelling >> 4) + 81);
}

struct SymbolEntry {
    std::int16_t kind = 0;
    std::uint32_t delta = 0;
    std::int16_t dx = 0;
    std::uint16_t aux = 0;
    std::int16_t y = 0;
    std::int16_t boxTop = 0;
    std::int16_t boxWidth = 0;
    std::int16_t boxHeight = 0;
    std::uint32_t flags = 0;
    std::int8_t line = 0;
    std::uint8_t spelling = 0;
    std::uint16_t duration = 0;
    std::uint8_t status = 0;
    std::uint8_t data1 = 0;
    std::uint8_t data2 = 0;
    std::uint8_t midiChannel = 0;
    std::uint16_t itemCount = 0;
    std::uint16_t drawLength = 0;
    std::uint16_t drawOffset = 0;

    static SymbolEntry Load(const std::uint8_t* bytes);
    void Store(std::uint8_t* bytes) const;
    friend bool operator==(const SymbolEntry&, const SymbolEntry&) = default;
};

// Symbol kinds the model itself makes or looks for.
inline constexpr std::int16_t kTrebleClefKind = 10;
inline constexpr std::int16_t kKeySignatureKind = 15;
inline constexpr std::int16_t kTimeSignatureKind = 16;

// Notes and cross-head notes: the entries a tie joins.
inline constexpr bool IsNoteKind(int kind) {
    return (kind >= 1 && kind <= 6) || (kind >= 25 && kind <= 30);
}

} // namespace notation
