// Spelling a chord: the letter and accidental of each key under the key in
// force, its line under the clef, whether its accidental shows, the stem
// direction and which heads stand on the other side of the stem.
#include "notation/score/model/mark_lists.h"
#include "notation/score/model/measure_list.h"
#include "notation/score/placement/placement.h"
#include "notation/score/placement/placement_tables.h"
#include "notation/score/placement/placement_walk.h"

#include <algorithm>
#include <array>

namespace notation {

using namespace placement;

namespace {

constexpr int kMiddleLine = 4;

// The spelling key for the pitch classes `set`: the nearest key (searching
// outward from the key in force, sharp side first) whose set in the first
// key-choice table holds them all, then the same in the second and third
// tables; the key in force when none does.
int ChooseSpellingKey(int key, std::uint16_t set) {
    for (int table = 0; table < 3; ++table) {
        for (int k = 0; k < kKeyCount; ++k) {
            if (key + k < kKeyCount && (set & ~KeyChoiceSet(table, key + k)) == 0) {
                return key + k;
            }
            if (key - k >= 0 && (set & ~KeyChoiceSet(table, key - k)) == 0) {
                return key - k;
            }
        }
    }
    return key;
}

bool StepApart(const SymbolEntry& upper, const SymbolEntry& lower) {
    return lower.line - upper.line == 1;
}

// Which heads go to the other side of the stem. Entries run from the highest
// note (smallest line) to the lowest.
void SetDisplacedHeads(std::span<SymbolEntry> chord, bool stemUp) {
    const std::size_t n = chord.size();
    std::array<bool, kMaxChordNotes> displaced{};
    bool threeInARow = false;
    for (std::size_t i = 0; i + 2 < n; ++i) {
        if (StepApart(chord[i], chord[i + 1]) && StepApart(chord[i + 1], chord[i + 2])) {
            threeInARow = true;
        }
    }
    if (n >= 2 && threeInARow) {
        if (stemUp) {
            // From the second-lowest note upward; the lowest stays.
            for (std::size_t i = n - 1; i-- > 0;) {
                displaced[i] = StepApart(chord[i], chord[i + 1]) && !displaced[i + 1];
            }
        } else {
            // From the second-highest note downward; the highest stays.
            for (std::size_t i = 1; i < n; ++i) {
                displaced[i] = StepApart(chord[i - 1], chord[i]) && !displaced[i - 1];
            }
        }
    } else if (n >= 2) {
        if (stemUp) {
            // From the highest note downward; the lowest never moves.
            for (std::size_t i = 0; i + 1 < n; ++i) {
                displaced[i] = StepApart(chord[i], chord[i + 1]) && (i == 0 || !displaced[i - 1]);
            }
        } else {
            // The lowest note first, then upward.
            displaced[n - 1] = StepApart(chord[n - 2], chord[n - 1]);
            for (std::size_t i = n - 1; i-- > 0;) {
                displaced[i] = i > 0 && StepApart(chord[i - 1], chord[i]) && !displaced[i + 1];
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        chord[i].flags &= ~(kStemUp | kHeadOtherSide);
        chord[i].flags |= (stemUp ? kStemUp : 0u) | (displaced[i] ? kHeadOtherSide : 0u);
    }
}

} // namespace

int KeyToLine(std::uint8_t clefGlyph, int signedKey, SymbolEntry& entry, bool keepSpelling) {
    if (!keepSpelling) {
        const int code = std::clamp(signedKey + 7, 0, kKeyCount - 1);
        entry.spelling = ChromaticSpelling(code, entry.data1 % 12);
    }
    int e = 0;
    int d = 0;
    switch (clefGlyph) {
    case kTrebleClefGlyph:
    case kPercussionClefGlyph:
        e = 6, d = 3;
        break;
    case kBassClefGlyph:
        e = 4, d = 1;
        break;
    case kAltoClefGlyph:
        e = 5, d = 2;
        break;
    default:
        break;
    }
    const int letter = entry.spelling & 0x0F;
    const int accidental = entry.spelling >> 4;
    int line = (e - entry.data1 / 12) * 7 - letter - d + 6;
    // C flat sounds in the octave below its letter, B sharp in the one above.
    if (accidental == 1 && letter == 0) {
        line -= 7;
    } else if (accidental == 0 && letter == 6) {
        line += 7;
    }
    return line;
}

bool MarkAccidental(Score& score, int staff, std::uint32_t t, SymbolEntry& entry,
                    std::uint8_t keyCode) {
    std::uint32_t measureStart = 0;
    std::uint32_t measureNumber = 0;
    if (!MeasureStartAt(score, t, measureStart, measureNumber)) {
        return false;
    }
    const std::uint8_t letter = entry.spelling & 0x0F;
    BackwardWalk walk(score, staff, t);
    TimedEntry before;
    bool shown = !InScale(keyCode, entry.spelling);
    while (walk.Next(before) && before.time >= measureStart) {
        const SymbolEntry& e = before.entry;
        if (IsNoteKind(e.kind) && e.line == entry.line && (e.spelling & 0x0F) == letter) {
            shown = e.spelling != entry.spelling;
            break;
        }
    }
    if (walk.failed()) {
        return false;
    }
    entry.flags = shown ? (entry.flags | kAccidentalShown) : (entry.flags & ~kAccidentalShown);
    return true;
}

bool SpellChord(Score& score, int staff, std::uint32_t t, std::span<SymbolEntry> chord,
                bool forceStem, bool stemUp, bool keepSpelling) {
    std::uint8_t clef = 0;
    std::uint8_t key = kNoKey;
    if (!ClefAt(score, staff, t, clef) || !KeyAt(score, staff, t, key)) {
        return false;
    }
    if (clef == 0 || key >= kKeyCount || chord.empty()) {
        return score.Refuse();
    }
    int spellingKey = key;
    if (!keepSpelling) {
        std::uint16_t set = 0;
        for (const SymbolEntry& e : chord) {
            set = static_cast<std::uint16_t>(set | (1u << (e.data1 % 12)));
        }
        spellingKey = ChooseSpellingKey(key, set);
    }
    for (SymbolEntry& e : chord) {
        if (!keepSpelling) {
            e.spelling = ChromaticSpelling(spellingKey, e.data1 % 12);
        }
        e.line = static_cast<std::int8_t>(KeyToLine(clef, spellingKey - 7, e, keepSpelling));
        // The accidental shows against the key in force, not the spelling key.
        if (!MarkAccidental(score, staff, t, e, key)) {
            return false;
        }
    }
    int highest = chord[0].line;
    int lowest = chord[0].line;
    for (const SymbolEntry& e : chord) {
        highest = std::min<int>(highest, e.line);
        lowest = std::max<int>(lowest, e.line);
    }
    bool up = forceStem ? stemUp : highest + lowest >= 9;
    if (chord.size() == 1 && !forceStem && chord[0].line == kMiddleLine) {
        up = true;
    }
    SetDisplacedHeads(chord, up);
    return true;
}

} // namespace notation
