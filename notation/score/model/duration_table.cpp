#include "notation/score/model/duration_table.h"

#include "notation/score/model/symbol_entry.h"

#include <array>

namespace notation {
namespace {

using C = SymbolClass;

struct Row {
    C symbolClass;
    std::uint8_t glyph;
    std::uint16_t duration;
};

// Kinds 0-87 in order; kind 0 is not a symbol.
constexpr std::array<Row, 88> kKinds{{
    {C::None, 0, 0},
    // 1-6 notes, whole to 32nd
    {C::Note, 33, 480},
    {C::Note, 34, 240},
    {C::Note, 35, 120},
    {C::Note, 36, 60},
    {C::Note, 37, 30},
    {C::Note, 38, 15},
    // 7-9 sharp, flat, natural
    {C::Accidental, 81, 0},
    {C::Accidental, 82, 0},
    {C::Accidental, 85, 0},
    // 10-13 clefs
    {C::Clef, 51, 0},
    {C::Clef, 52, 0},
    {C::Clef, 53, 0},
    {C::Clef, 54, 0},
    {C::Text, 184, 0},
    {C::KeySignature, 182, 0},
    {C::TimeSignature, 183, 0},
    {C::TempoMark, 165, 0},
    {C::PatchChange, 179, 0},
    // 19-24 rests
    {C::Rest, 39, 480},
    {C::Rest, 40, 240},
    {C::Rest, 41, 120},
    {C::Rest, 42, 60},
    {C::Rest, 43, 30},
    {C::Rest, 44, 15},
    // 25-30 cross-head notes
    {C::CrossNote, 45, 480},
    {C::CrossNote, 46, 240},
    {C::CrossNote, 47, 120},
    {C::CrossNote, 48, 60},
    {C::CrossNote, 49, 30},
    {C::CrossNote, 50, 15},
    // 31, 32 octave lines
    {C::SpanMark, 116, 0},
    {C::SpanMark, 117, 0},
    // 33, 34 double flat, double sharp
    {C::Accidental, 84, 0},
    {C::Accidental, 83, 0},
    // 35, 36 pedal
    {C::Pedal, 98, 0},
    {C::Pedal, 99, 0},
    // 37-44 dynamics p, pp, ppp, mp, mf, f, ff, fff
    {C::Dynamic, 106, 0},
    {C::Dynamic, 105, 0},
    {C::Dynamic, 104, 0},
    {C::Dynamic, 107, 0},
    {C::Dynamic, 108, 0},
    {C::Dynamic, 109, 0},
    {C::Dynamic, 110, 0},
    {C::Dynamic, 111, 0},
    {C::Mark, 112, 0}, // 45 sf
    {C::DynamicRamp, 180, 0},
    {C::DynamicRamp, 181, 0},
    {C::MeasureMark, 92, 0}, // 48 repeat start
    {C::MeasureMark, 93, 0},
    {C::Mark, 128, 0}, // 50 measure repeat
    // 51-54 D.C., D.S., coda, segno
    {C::Mark, 101, 0},
    {C::Mark, 102, 0},
    {C::Mark, 103, 0},
    {C::Mark, 100, 0},
    // 55, 56 grace notes, 57 tremolo, 58 trill line
    {C::Mark, 157, 0},
    {C::Mark, 161, 0},
    {C::Mark, 152, 0},
    {C::SpanMark, 147, 0},
    // 59-66 articulations
    {C::Mark, 143, 0},
    {C::Mark, 145, 0},
    {C::Mark, 142, 0},
    {C::Mark, 144, 0},
    {C::Mark, 129, 0},
    {C::Mark, 130, 0},
    {C::Mark, 134, 0},
    {C::Mark, 135, 0},
    // 67, 68 double bar, final bar
    {C::MeasureMark, 94, 0},
    {C::MeasureMark, 95, 0},
    // 69-81 bowings, ornaments, breath mark, small sharp and others
    {C::Mark, 151, 0},
    {C::Mark, 159, 0},
    {C::Mark, 146, 0},
    {C::Mark, 158, 0},
    {C::Mark, 160, 0},
    {C::Mark, 149, 0},
    {C::Mark, 132, 0},
    {C::Mark, 141, 0},
    {C::Mark, 153, 0},
    {C::Mark, 140, 0},
    {C::Mark, 133, 0},
    {C::Mark, 139, 0},
    {C::Mark, 131, 0},
    // 82 tie tool, 83 stem tool
    {C::Tool, 185, 0},
    {C::Tool, 0, 0},
    // 84, 85 fermatas, 86, 87 accents
    {C::Mark, 115, 0},
    {C::Mark, 114, 0},
    {C::Mark, 188, 0},
    {C::Mark, 189, 0},
}};

// Palette tools 200-218 and 500: tools for 201-206, 211, 212, 214-218, marks
// otherwise; none has a glyph of its own.
SymbolClass PaletteClass(int kind) {
    const bool tool =
        (kind >= 201 && kind <= 206) || kind == 211 || kind == 212 || (kind >= 214 && kind <= 218);
    return tool ? C::Tool : C::Mark;
}

} // namespace

SymbolKindInfo KindInfo(int kind) {
    if (kind >= 1 && kind < static_cast<int>(kKinds.size())) {
        const Row& r = kKinds[static_cast<std::size_t>(kind)];
        return SymbolKindInfo{r.symbolClass, r.glyph, r.duration};
    }
    if ((kind >= 200 && kind <= 218) || kind == 500) {
        return SymbolKindInfo{PaletteClass(kind), 0, 0};
    }
    return SymbolKindInfo{};
}

std::uint32_t ModifiedDuration(std::uint32_t b, std::uint32_t flags) {
    if (flags & kDotted) {
        return b * 3 / 2;
    }
    if (flags & kDoubleDotted) {
        return 2 * b - b / 4;
    }
    if (flags & kTriplet) {
        return 2 * b / 3;
    }
    if (flags & kQuintuplet) {
        return 4 * b / 5;
    }
    if (flags & kSeptuplet) {
        return 4 * b / 7;
    }
    return b;
}

std::uint32_t SymbolDuration(int kind, std::uint32_t flags) {
    return ModifiedDuration(KindInfo(kind).duration, flags);
}

} // namespace notation
