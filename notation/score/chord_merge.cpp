// Placing a chord: the notes of its kind already standing at its time are
// taken out and written again together with the new ones, so a chord is
// always one group of entries laid out as a whole.
#include "notation/score/duration_table.h"
#include "notation/score/placement.h"
#include "notation/score/placement_tables.h"
#include "notation/score/placement_walk.h"
#include "notation/score/symbol_store.h"

#include <algorithm>
#include <vector>

namespace notation {

using namespace placement;

namespace {

// What a collected note keeps of its entry; the rest is decided again.
SymbolEntry Collected(const SymbolEntry& e, std::uint32_t t) {
    SymbolEntry c;
    c.kind = e.kind;
    c.delta = t;
    c.data1 = e.data1;
    c.data2 = e.data2;
    c.midiChannel = e.midiChannel;
    c.duration = e.duration;
    c.spelling = e.spelling;
    c.flags = e.flags & ~(kChordFlagsDecidedAgain | kBeamBits);
    return c;
}

} // namespace

bool placement::CollectChordAt(Score& score, int staff, std::uint32_t t, int kind,
                               std::optional<bool> stemFilter, std::uint32_t firstNew,
                               std::vector<SymbolEntry>& collected, bool& allNew) {
    collected.clear();
    allNew = true;
    std::vector<TimedEntry> here;
    if (!EntriesAt(score, staff, t, here)) {
        return false;
    }
    // Last to first, so the ordinals of the entries still to visit stay.
    for (std::size_t k = here.size(); k-- > 0;) {
        const TimedEntry& h = here[k];
        if (h.entry.kind != kind) {
            continue;
        }
        if (stemFilter && ((h.entry.flags & kStemUp) != 0) != *stemFilter) {
            continue;
        }
        const bool known =
            std::any_of(collected.begin(), collected.end(),
                        [&](const SymbolEntry& c) { return c.data1 == h.entry.data1; });
        if (!known && collected.size() < static_cast<std::size_t>(kMaxChordNotes)) {
            const SymbolEntry c = Collected(h.entry, t);
            collected.insert(std::upper_bound(collected.begin(), collected.end(), c,
                                              [](const SymbolEntry& a, const SymbolEntry& b) {
                                                  return a.data1 < b.data1;
                                              }),
                             c);
            allNew = allNew && k >= firstNew;
        }
        if (!DeleteAt(score, staff, t, h.ordinal, false)) {
            return false;
        }
    }
    // Highest key first, as a chord buffer runs.
    std::reverse(collected.begin(), collected.end());
    return true;
}

std::optional<std::uint32_t> MergeChord(Score& score, int staff, std::uint32_t t, int kind,
                                        bool redraw, std::span<SymbolEntry> newNotes,
                                        std::optional<bool> stemFilter, bool keepSpelling) {
    const SymbolClass cls = KindInfo(kind).symbolClass;
    if (cls != SymbolClass::Note && cls != SymbolClass::CrossNote) {
        if (newNotes.empty()) {
            return 0;
        }
        newNotes[0].delta = t;
        WriteOptions options;
        options.redraw = redraw;
        options.keepSpelling = keepSpelling;
        return WriteNote(score, staff, newNotes.first(1), options);
    }

    std::vector<TimedEntry> before;
    if (!EntriesAt(score, staff, t, before)) {
        return std::nullopt;
    }
    // The new notes go in bare: they join the collection with the others.
    for (SymbolEntry e : newNotes) {
        e.delta = t;
        e.itemCount = 0;
        if (!InsertSymbol(score, staff, e, {}, t)) {
            return std::nullopt;
        }
    }
    std::vector<SymbolEntry> chord;
    bool allNew = true;
    if (!CollectChordAt(score, staff, t, kind, stemFilter,
                        static_cast<std::uint32_t>(before.size()), chord, allNew)) {
        return std::nullopt;
    }
    if (chord.empty()) {
        if (redraw) {
            CurrentPlacementView().repaintAll();
        }
        return 0;
    }
    WriteOptions options;
    options.redraw = redraw && allNew;
    options.tieFromPrevious = true;
    options.tieToNext = true;
    options.keepDuration = true;
    options.keepSpelling = keepSpelling;
    return WriteNote(score, staff, chord, options);
}

std::optional<std::uint32_t> PlaceChord(Score& score, int staff, std::uint32_t t,
                                        std::span<SymbolEntry> chord, bool redraw,
                                        bool keepSpelling) {
    if (chord.empty() || chord.size() > static_cast<std::size_t>(kMaxChordNotes)) {
        score.Refuse();
        return std::nullopt;
    }
    if (!CurrentBeamGroupEditor().splitGroupsAt(score, staff, t)) {
        return std::nullopt;
    }
    for (SymbolEntry& e : chord) {
        e.delta = t;
    }
    return MergeChord(score, staff, t, chord[0].kind, redraw, chord, std::nullopt, keepSpelling);
}

} // namespace notation
