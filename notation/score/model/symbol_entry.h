#pragma once
// SymbolEntry: the 36-byte record of a staff's symbol list, of the score file
// and of the notation clipboard file, followed in each of them by its DrawList
// (at most 250 bytes of drawing commands). Its byte layout and flag bits are the
// score file's (formats/score_layout.h); Load and Store go through them.
//
// In a page, delta counts from the staff's previous entry and drawOffset from
// page offset 26; the symbol list keeps both (symbol_store.h).

#include "formats/score_layout.h"

#include <cstdint>

namespace notation {

// Bits of SymbolEntry::flags.
using formats::score::kAccidentalShown;
using formats::score::kBeamFirst;
using formats::score::kBeamLast;
using formats::score::kBeamMember;
using formats::score::kBeamMiddle;
using formats::score::kChordNoteFollows;
using formats::score::kChordNotePrecedes;
using formats::score::kDotted;
using formats::score::kDoubleDotted;
using formats::score::kHeadOtherSide;
using formats::score::kLedgerItems;
using formats::score::kOctaveDown;
using formats::score::kOctaveUp;
using formats::score::kQuintuplet;
using formats::score::kSeptuplet;
using formats::score::kSounding;
using formats::score::kStaccato;
using formats::score::kStemLine;
using formats::score::kStemUp;
using formats::score::kTieArcAbove;
using formats::score::kTiedFromPrevious;
using formats::score::kTiedToNext;
using formats::score::kTriplet;

// MIDI status of an entry (without channel).
using formats::score::kControllerStatus;
using formats::score::kNoteStatus;
using formats::score::kProgramStatus;
using formats::score::kRestStatus;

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
