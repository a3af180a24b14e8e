#include "notation/score/placement/placement_tables.h"

#include "notation/score/model/duration_table.h"
#include "notation/score/model/score_records.h"

#include <string_view>

namespace notation::placement {
namespace {

// One spelled note written as text: a letter, then "#" sharp, "b" flat, "x"
// double sharp, "bb" double flat, or nothing for a natural.
constexpr std::uint8_t ParseSpelling(std::string_view s) {
    const std::uint8_t letter = static_cast<std::uint8_t>(std::string_view("CDEFGAB").find(s[0]));
    const std::string_view acc = s.substr(1);
    std::uint8_t accidental = kNatural;
    if (acc == "#") {
        accidental = 0;
    } else if (acc == "b") {
        accidental = 1;
    } else if (acc == "x") {
        accidental = 2;
    } else if (acc == "bb") {
        accidental = 3;
    }
    return static_cast<std::uint8_t>(accidental * 16 + letter);
}

// A row of twelve spelled notes separated by blanks.
constexpr std::array<std::uint8_t, 12> ParseRow(std::string_view row) {
    std::array<std::uint8_t, 12> out{};
    std::size_t n = 0;
    std::size_t i = 0;
    while (i < row.size() && n < out.size()) {
        while (i < row.size() && row[i] == ' ') {
            ++i;
        }
        std::size_t j = i;
        while (j < row.size() && row[j] != ' ') {
            ++j;
        }
        out[n++] = ParseSpelling(row.substr(i, j - i));
        i = j;
    }
    return out;
}

// Pitch classes C, C#, D, ... B of each key code 0 (Cb) to 14 (C#).
constexpr std::array<std::array<std::uint8_t, 12>, kKeyCount> kChromatic{{
    ParseRow("Dbb Db D Eb Fb F Gb G Ab Bbb Bb Cb"),
    ParseRow("C Db D Eb Fb F Gb Abb Ab A Bb Cb"),
    ParseRow("C Db Ebb Eb E F Gb G Ab A Bb Cb"),
    ParseRow("C Db D Eb E F Gb G Ab Bbb Bb B"),
    ParseRow("C Db D Eb Fb F F# G Ab A Bb B"),
    ParseRow("C C# D Eb E F F# G Ab A Bb Cb"),
    ParseRow("C C# D Eb E F Gb G G# A Bb B"),
    ParseRow("C Db D D# E F F# G G# A Bb B"),
    ParseRow("C C# D D# E F F# G Ab A A# B"),
    ParseRow("C C# D Eb E E# F# G G# A A# B"),
    ParseRow("B# C# D D# E F F# G G# A Bb B"),
    ParseRow("C C# D D# E F F# Fx G# A A# B"),
    ParseRow("C C# Cx D# E E# F# G G# A A# B"),
    ParseRow("B# C# D D# E E# F# G G# Gx A# B"),
    ParseRow("B# C# D D# Dx E# F# Fx G# A A# B"),
}};

// The accidental of each letter in the major scale of key code k: the first
// k - 7 letters of F C G D A E B are sharp, the first 7 - k of B E A D G C F
// flat, the rest natural.
constexpr std::uint8_t ScaleAccidental(int keyCode, int letter) {
    constexpr int sharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};
    constexpr int flatOrder[7] = {6, 2, 5, 1, 4, 0, 3};
    for (int j = 0; j < keyCode - 7; ++j) {
        if (sharpOrder[j] == letter) {
            return 0;
        }
    }
    for (int j = 0; j < 7 - keyCode; ++j) {
        if (flatOrder[j] == letter) {
            return 1;
        }
    }
    return kNatural;
}

// Pitch classes of key k's major scale; its tonic lies k - 7 fifths from C.
constexpr std::uint16_t MajorScaleSet(int keyCode) {
    constexpr int steps[7] = {0, 2, 4, 5, 7, 9, 11};
    const int tonic = (((keyCode - 7) * 7) % 12 + 12) % 12;
    std::uint16_t set = 0;
    for (int s : steps) {
        set = static_cast<std::uint16_t>(set | (1u << ((tonic + s) % 12)));
    }
    return set;
}
static_assert(MajorScaleSet(7) == 0xAB5);

constexpr std::array<std::uint16_t, kKeyCount> kSecondChoice{0xB6A, 0x55B, 0xDAA, 0x56D, 0x6AB,
                                                             0x5B5, 0xAAD, 0x6D5, 0xAB6, 0xB55,
                                                             0xADA, 0x6AB, 0xB6A, 0x55B, 0xDDA};
constexpr std::array<std::uint16_t, 3> kThirdChoice{0xB6D, 0x6DB, 0xDB6};

} // namespace

std::optional<WritableLength> FindWritableLength(std::int64_t ticks) {
    for (const WritableLength& w : kWritableLengths) {
        if (w.ticks == ticks) {
            return w;
        }
    }
    return std::nullopt;
}

std::uint8_t ChromaticSpelling(int keyCode, int pitchClass) {
    return kChromatic[static_cast<std::size_t>(keyCode)][static_cast<std::size_t>(pitchClass)];
}

bool InScale(int keyCode, std::uint8_t spelling) {
    const int letter = spelling & 0x0F;
    if (keyCode < 0 || keyCode >= kKeyCount || letter > 6) {
        return false;
    }
    return (spelling >> 4) == ScaleAccidental(keyCode, letter);
}

std::uint16_t KeyChoiceSet(int table, int keyCode) {
    switch (table) {
    case 0:
        return MajorScaleSet(keyCode);
    case 1:
        return kSecondChoice[static_cast<std::size_t>(keyCode)];
    default:
        return kThirdChoice[static_cast<std::size_t>(keyCode % 3)];
    }
}

NoteGlyphs GlyphsOf(int kind, bool stemUp) {
    switch (kind) {
    case 1:
        return {33, 33, kNoFlag};
    case 2:
        return stemUp ? NoteGlyphs{34, 34, kNoFlag} : NoteGlyphs{64, 64, kNoFlag};
    case 3:
        return stemUp ? NoteGlyphs{35, 35, kNoFlag} : NoteGlyphs{65, 65, kNoFlag};
    case 4:
    case 5:
    case 6: {
        const auto k = static_cast<std::uint8_t>(kind - 4);
        return stemUp ? NoteGlyphs{static_cast<std::uint8_t>(36 + k), 35,
                                   static_cast<std::uint8_t>(55 + k)}
                      : NoteGlyphs{static_cast<std::uint8_t>(66 + k), 65,
                                   static_cast<std::uint8_t>(58 + k)};
    }
    case 25:
        return {45, 45, kNoFlag};
    case 26:
        return stemUp ? NoteGlyphs{46, 46, kNoFlag} : NoteGlyphs{86, 86, kNoFlag};
    case 27:
        return stemUp ? NoteGlyphs{47, 47, kNoFlag} : NoteGlyphs{87, 87, kNoFlag};
    case 28:
    case 29:
    case 30: {
        const auto k = static_cast<std::uint8_t>(kind - 28);
        return stemUp ? NoteGlyphs{static_cast<std::uint8_t>(48 + k), 47,
                                   static_cast<std::uint8_t>(55 + k)}
                      : NoteGlyphs{static_cast<std::uint8_t>(88 + k), 87,
                                   static_cast<std::uint8_t>(58 + k)};
    }
    default:
        break;
    }
    // Rests: one character for every stem.
    const std::uint8_t g = KindInfo(kind).glyph;
    return {g, g, kNoFlag};
}

std::uint8_t HeadGlyph(int kind) {
    switch (kind) {
    case 1:
        return 33;
    case 2:
        return 62;
    case 3:
    case 4:
    case 5:
    case 6:
        return 61;
    case 25:
    case 26:
        return 45;
    case 27:
    case 28:
    case 29:
    case 30:
        return 63;
    default:
        return KindInfo(kind).glyph;
    }
}

std::uint8_t BeamedHeadGlyph(int kind) {
    return kind >= 28 && kind <= 30 ? 63 : 61;
}

std::uint8_t TupletGlyph(std::uint32_t flags) {
    if (flags & kTriplet) {
        return kTripletGlyph;
    }
    if (flags & kQuintuplet) {
        return kQuintupletGlyph;
    }
    if (flags & kSeptuplet) {
        return kSeptupletGlyph;
    }
    return 0;
}

bool IsRestKind(int kind) {
    return kind >= 19 && kind <= 24;
}
bool IsCrossKind(int kind) {
    return kind >= 25 && kind <= 30;
}
bool IsTimedKind(int kind) {
    return (kind >= 1 && kind <= 6) || IsRestKind(kind) || IsCrossKind(kind);
}
int BaseKind(int kind) {
    if (IsRestKind(kind)) {
        return kind - kRestKindOffset;
    }
    if (IsCrossKind(kind)) {
        return kind - kCrossKindOffset;
    }
    return kind;
}

std::uint8_t RestKeyForClef(std::uint8_t clefGlyph) {
    switch (clefGlyph) {
    case kBassClefGlyph:
        return 50;
    case kAltoClefGlyph:
        return 60;
    default:
        return 71;
    }
}

} // namespace notation::placement
