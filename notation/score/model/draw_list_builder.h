#pragma once
// Writing a DrawList item by item, in the byte layout of the symbol pages:
// each item a 16-bit command and its 16-bit operands, little-endian. Internal
// to placement.

#include "notation/score/placement/placement.h"
#include "platform/le_bytes.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace notation::placement {

class DrawListBuilder {
public:
    // 1: one music character at (dx, dy).
    void Glyph(int dx, int dy, std::uint8_t glyph) { Item(1, {dx, dy, glyph}); }
    // 14: an accidental.
    void Accidental(int dx, int dy, std::uint8_t glyph) { Item(14, {dx, dy, glyph}); }
    // 2, 3 (two words each).
    void Word2(int command, int a, int b) { Item(command, {a, b}); }
    // 4: a stem line from (dx1, dy1) to (dx2, dy2).
    void Line(int dx1, int dy1, int dx2, int dy2) { Item(4, {dx1, dy1, dx2, dy2}); }
    // 8 (arc above) or 9 (below): from (dx, dy), `length` ticks to the tied
    // note, ending `endDx` from that note's column.
    void Tie(bool above, int dx, int dy, int length, int endDx) {
        Item(above ? 8 : 9, {dx, dy, length, endDx});
    }
    // 16: the four characters of a patch-change mark at (dx, dy).
    void Patch(int dx, int dy, const std::array<std::uint8_t, 4>& chars) {
        Word(16);
        Word(dx);
        Word(dy);
        bytes_.insert(bytes_.end(), chars.begin(), chars.end());
        ++count_;
    }
    // 10, 11 or 12 with the record's operands in the order each command keeps.
    void Beam(const BeamRecord& b, std::uint8_t tupletGlyph) {
        switch (b.kind) {
        case 10:
            Item(10, {b.stemDx, b.noteY, b.firstBeamY, b.ahead, b.lastBeamY, tupletGlyph, b.level2,
                      b.level3});
            break;
        case 11:
            Item(11, {b.stemDx, b.back, b.firstBeamY, b.ahead, b.lastBeamY, b.noteY, tupletGlyph,
                      b.level2, b.level3});
            break;
        default:
            Item(12, {b.stemDx, b.noteY, b.lastBeamY, b.back, b.firstBeamY, tupletGlyph, b.level2,
                      b.level3});
            break;
        }
    }

    std::span<const std::uint8_t> bytes() const { return bytes_; }
    std::uint16_t count() const { return count_; }

private:
    void Word(int v) {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + 2);
        platform::StoreLE16(&bytes_[at], static_cast<std::uint16_t>(v));
    }
    void Item(int command, std::initializer_list<int> operands) {
        Word(command);
        for (int v : operands) {
            Word(v);
        }
        ++count_;
    }

    std::vector<std::uint8_t> bytes_;
    std::uint16_t count_ = 0;
};

// Appends the tie arc of a note tied to the next one (flags kTiedToNext; the
// arc above when kTieArcAbove), placed by its head's side of the stem.
void AddTieItem(DrawListBuilder& items, const SymbolEntry& entry, int headWidth);

} // namespace notation::placement
