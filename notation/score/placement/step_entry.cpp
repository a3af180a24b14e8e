// Chord entry from a MIDI keyboard: the keys held down together become one
// chord at the caret when the last one is let go.
#include "notation/score/model/duration_table.h"
#include "notation/score/model/mark_lists.h"
#include "notation/score/placement/placement.h"
#include "notation/score/placement/placement_tables.h"

#include <algorithm>

namespace notation {

using namespace placement;

void StepEntry::NoteOn(std::uint8_t key, std::uint8_t channel, std::uint8_t velocity) {
    if (held_.size() >= static_cast<std::size_t>(kMaxChordNotes)) {
        return;
    }
    const auto place = std::lower_bound(held_.begin(), held_.end(), key,
                                        [](const Held& h, std::uint8_t k) { return h.key < k; });
    if (place != held_.end() && place->key == key) {
        return;
    }
    held_.insert(place, Held{key, channel, velocity});
}

std::optional<std::uint32_t> StepEntry::AllOff(Score& score, int staff, std::uint32_t caret,
                                               const Palette& palette) {
    std::vector<Held> held;
    held.swap(held_);
    if (held.empty() || !IsTimedKind(palette.kind)) {
        return std::nullopt;
    }
    const bool rest = IsRestKind(palette.kind);
    std::uint32_t modifiers = palette.modifiers & kLengthModifiers;
    if (!rest && palette.kind != 1 && palette.kind != 25) {
        modifiers |= palette.modifiers & kStaccato;
    }
    std::uint8_t restKey = 0;
    if (rest) {
        std::uint8_t clef = 0;
        if (!ClefAt(score, staff, caret, clef)) {
            return std::nullopt;
        }
        restKey = RestKeyForClef(clef);
    }
    // A chord buffer runs from the highest key down; a rest is one entry.
    std::vector<SymbolEntry> chord;
    for (auto h = held.rbegin(); h != held.rend(); ++h) {
        SymbolEntry e;
        e.kind = static_cast<std::int16_t>(palette.kind);
        e.delta = caret;
        e.data1 = rest ? restKey : h->key;
        e.data2 = h->velocity;
        e.midiChannel = h->channel;
        e.flags = modifiers;
        e.duration = static_cast<std::uint16_t>(SymbolDuration(palette.kind, modifiers));
        chord.push_back(e);
        if (rest) {
            break;
        }
    }
    score.unchanged = 0;
    return PlaceChord(score, staff, caret, chord, true, false);
}

} // namespace notation
