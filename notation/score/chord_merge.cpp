// Placing a chord: the notes of its kind already standing at its time are
// taken out and written again together with the new ones, so a chord is
// always one group of entries laid out as a whole.
#include "notation/score/duration_table.h"
#include "notation/score/placement.h"
#include "notation/score/placement_tables.h"
#include "notation/score/placement_walk.h"
#include "notation/score/symbol_store.h"

#include <algorithm>
#include <optional>
#include <span>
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
    c.aux = e.aux;
    c.duration = e.duration;
    c.spelling = e.spelling;
    c.flags = e.flags & ~(kChordFlagsDecidedAgain | kBeamBits);
    return c;
}

// Takes out the continuation pieces that follow the head `head` standing at t:
// each is the note of the head's key, tied from before, at the end of the
// piece before it.
bool RemoveContinuations(Score& score, int staff, std::uint32_t t, const SymbolEntry& head) {
    std::uint32_t u = t + head.aux;
    std::uint16_t piece = head.aux;
    // A chain is at most as long as the score; the bound only guards damaged lists.
    for (int guard = 0; piece != 0 && guard < 65536; ++guard) {
        std::vector<TimedEntry> here;
        if (!EntriesAt(score, staff, u, here)) {
            return false;
        }
        const auto next = std::find_if(here.begin(), here.end(), [&](const TimedEntry& h) {
            return IsNoteKind(h.entry.kind) && h.entry.data1 == head.data1 &&
                   (h.entry.flags & kTiedFromPrevious) != 0;
        });
        if (next == here.end()) {
            return true;
        }
        const bool onward = (next->entry.flags & kTiedToNext) != 0;
        piece = next->entry.aux;
        if (!DeleteAt(score, staff, u, next->ordinal, false)) {
            return false;
        }
        if (!onward) {
            return true;
        }
        u += piece;
    }
    return true;
}

// The one length a merged chord is written with. A tied head counts with its
// whole chain, whose continuation pieces are taken out here to be written again
// with the chord: joining a note to a tied chord then neither drops the new
// note's tied piece nor doubles the old ones. The longest note sets the length,
// so no note already standing is cut short; continuation pieces at t belong to
// chains that started earlier and keep their piece's length.
std::optional<std::uint32_t> ChordLength(Score& score, int staff, std::uint32_t t,
                                         std::span<SymbolEntry> chord) {
    std::uint32_t longest = 0;
    std::uint32_t continued = 0;
    for (SymbolEntry& c : chord) {
        std::uint32_t full = SymbolDuration(c.kind, c.flags);
        if ((c.flags & kTiedFromPrevious) != 0) {
            continued = continued == 0 ? full : std::min(continued, full);
            continue;
        }
        if ((c.flags & kTiedToNext) != 0) {
            if (!RemoveContinuations(score, staff, t, c)) {
                return std::nullopt;
            }
            c.flags &= ~kTiedToNext;
            full = std::max<std::uint32_t>(full, c.duration);
        }
        longest = std::max(longest, full);
    }
    return continued != 0 ? continued : longest;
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
    const std::optional<std::uint32_t> length = ChordLength(score, staff, t, chord);
    if (!length) {
        return std::nullopt;
    }
    // Every head of the chord carries the length written now; notes tied from
    // before stay continuations, and their onward ties stay.
    WriteOptions options;
    options.redraw = redraw && allNew;
    options.tieFromPrevious = true;
    options.tieToNext = true;
    options.keepSpelling = keepSpelling;
    options.length = *length;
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
