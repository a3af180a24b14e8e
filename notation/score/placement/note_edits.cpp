// Editing placed notes: removing one note of a chord, reversing stems, and
// tying a note to the next one on its line.
#include "notation/score/model/draw_list.h"
#include "notation/score/model/draw_list_builder.h"
#include "notation/score/model/duration_table.h"
#include "notation/score/model/symbol_store.h"
#include "notation/score/model/tie_chain.h"
#include "notation/score/placement/placement.h"
#include "notation/score/placement/placement_tables.h"
#include "notation/score/placement/placement_walk.h"
#include "platform/message_numbers.h"
#include "support/error_handler.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace notation {

using namespace placement;

namespace {

constexpr std::uint8_t kHeadForWidth = 35;
// A single note placed again with its stem reversed keeps these bits of its
// low flag word (chord neighbours, head side, sounding, dots, ties); the high
// word (tuplets, staccato, octave lines) stays as it is.
constexpr std::uint32_t kSingleNoteKeeps = 0xFFFF0000u | 0xFE38u;

// The arc side a tie of this note takes: the highest note of a chord above,
// its lowest below, any other note above when it stands above the middle line.
bool ArcAbove(const SymbolEntry& e) {
    const bool follows = (e.flags & kChordNoteFollows) != 0;
    const bool precedes = (e.flags & kChordNotePrecedes) != 0;
    if (follows && !precedes) {
        return true;
    }
    if (precedes && !follows) {
        return false;
    }
    return e.line < 4;
}

struct HeldEntry {
    SymbolEntry entry;
    DrawListBuffer drawList{};
};

// Takes the entries at t from ordinal `from` on out of the staff and inserts
// them again in the same order, the first one as `first` with `extra` items
// added to its DrawList. The chord keeps its order, the note its new DrawList.
bool ReinsertFrom(Score& score, int staff, std::uint32_t t, std::uint32_t from,
                  const SymbolEntry& first, const DrawListBuilder& extra) {
    std::vector<TimedEntry> here;
    if (!EntriesAt(score, staff, t, here)) {
        return false;
    }
    std::vector<HeldEntry> held;
    for (const TimedEntry& h : here) {
        if (h.ordinal < from) {
            continue;
        }
        HeldEntry kept;
        if (!ReadSymbol(score, h.at, kept.entry, &kept.drawList)) {
            return false;
        }
        held.push_back(kept);
    }
    if (held.empty()) {
        return score.Refuse();
    }
    for (std::size_t k = held.size(); k-- > 0;) {
        if (!DeleteAt(score, staff, t, from + static_cast<std::uint32_t>(k), false)) {
            return false;
        }
    }
    for (std::size_t k = 0; k < held.size(); ++k) {
        SymbolEntry e = k == 0 ? first : held[k].entry;
        std::vector<std::uint8_t> items(held[k].drawList.begin(),
                                        held[k].drawList.begin() + held[k].entry.drawLength);
        if (k == 0) {
            items.insert(items.end(), extra.bytes().begin(), extra.bytes().end());
            e.itemCount = static_cast<std::uint16_t>(held[k].entry.itemCount + extra.count());
        }
        if (!InsertSymbol(score, staff, e, items, t)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool RemoveNote(Score& score, int staff, ListPosition at, std::uint32_t ordinal, std::uint32_t t) {
    SymbolEntry note;
    if (!ReadSymbol(score, at, note)) {
        return false;
    }
    if (note.flags & kBeamMember) {
        if (!UnlinkTies(score, at, TieLink::Both) ||
            !BeamGroupEditorOf(score).splitGroupsAt(score, staff, t)) {
            return false;
        }
        // The split may have laid the group out again: find the note anew.
        std::vector<TimedEntry> here;
        if (!EntriesAt(score, staff, t, here)) {
            return false;
        }
        const auto it = std::find_if(here.begin(), here.end(), [&](const TimedEntry& h) {
            return h.entry.kind == note.kind && h.entry.data1 == note.data1 &&
                   h.entry.spelling == note.spelling;
        });
        if (it == here.end()) {
            return score.Refuse();
        }
        if (!DeleteAt(score, staff, t, it->ordinal, false)) {
            return false;
        }
    } else if (!DeleteSymbol(score, staff, at, ordinal, t, true)) {
        return false;
    }
    // The rest of its chord is laid out again, keeping what the user sees
    // spelled.
    return MergeChord(score, staff, t, note.kind, false, {}, (note.flags & kStemUp) != 0, true)
        .has_value();
}

bool ReverseStem(Score& score, int staff, ListPosition at, std::uint32_t ordinal, std::uint32_t t) {
    SymbolEntry note;
    if (!ReadSymbol(score, at, note)) {
        return false;
    }
    if (note.flags & kBeamMember) {
        return BeamGroupEditorOf(score).reverseGroup(score, staff, at, ordinal, t);
    }
    const bool wasUp = (note.flags & kStemUp) != 0;
    std::vector<SymbolEntry> chord;
    if (note.flags & (kChordNoteFollows | kChordNotePrecedes)) {
        bool allNew = false;
        if (!CollectChordAt(score, staff, t, note.kind, wasUp,
                            std::numeric_limits<std::uint32_t>::max(), chord, allNew)) {
            return false;
        }
    } else {
        if (!DeleteSymbol(score, staff, at, ordinal, t, false)) {
            return false;
        }
        SymbolEntry again;
        again.kind = note.kind;
        again.delta = t;
        again.data1 = note.data1;
        again.data2 = note.data2;
        again.midiChannel = note.midiChannel;
        again.duration = note.duration;
        again.spelling = note.spelling;
        again.flags = note.flags & kSingleNoteKeeps & ~kBeamBits;
        chord.push_back(again);
    }
    if (chord.empty()) {
        return score.Refuse();
    }
    for (SymbolEntry& e : chord) {
        e.flags = wasUp ? (e.flags & ~kStemUp) : (e.flags | kStemUp);
    }
    WriteOptions options;
    options.tieFromPrevious = true;
    options.tieToNext = true;
    options.keepDuration = true;
    options.forceStem = true;
    options.keepSpelling = true;
    return WriteNote(score, staff, chord, options).has_value();
}

bool TieToNext(Score& score, int staff, ListPosition at, std::uint32_t ordinal, std::uint32_t t) {
    SymbolEntry note;
    if (!ReadSymbol(score, at, note)) {
        return false;
    }
    if (!IsNoteKind(note.kind)) {
        return score.Refuse();
    }
    if (note.flags & kTiedToNext) {
        // Tied already: the arc turns over.
        const std::uint16_t arc = (note.flags & kTieArcAbove) ? kTieArcAboveItem : kTieArcBelowItem;
        DrawEditResult done;
        return EditDrawItem(score, at, arc, DrawEdit::FlipTieArc, 0, done);
    }
    const std::uint32_t target = t + SymbolDuration(note.kind, note.flags);
    std::vector<TimedEntry> there;
    if (!EntriesAt(score, staff, target, there)) {
        return false;
    }
    const auto partner = std::find_if(there.begin(), there.end(), [&](const TimedEntry& h) {
        return IsNoteKind(h.entry.kind) && h.entry.line == note.line &&
               !(h.entry.flags & kTiedFromPrevious);
    });
    if (partner == there.end()) {
        support::ERROR_HANDLER(PlacementViewOf(score).window(), msg::kNoNoteToTieTo, 0);
        return score.Refuse();
    }
    SymbolEntry next = partner->entry;
    next.flags |= kTiedFromPrevious;
    next.duration = 0;
    if (!WriteSymbol(score, partner->at, next)) {
        return false;
    }
    note.flags |= kTiedToNext;
    note.flags = ArcAbove(note) ? (note.flags | kTieArcAbove) : (note.flags & ~kTieArcAbove);
    if (!WriteSymbol(score, at, note)) {
        return false;
    }
    ListPosition head;
    std::uint32_t sum = 0;
    if (!TieChainDuration(score, at, head, sum)) {
        return false;
    }
    SymbolEntry headEntry;
    if (!ReadSymbol(score, head, headEntry)) {
        return false;
    }
    headEntry.duration = static_cast<std::uint16_t>(std::min<std::uint32_t>(sum, 0xFFFF));
    if (!WriteSymbol(score, head, headEntry)) {
        return false;
    }
    // The note's own entry, read again: it may be the chain's head.
    if (!ReadSymbol(score, at, note)) {
        return false;
    }
    DrawListBuilder tie;
    AddTieItem(tie, note, score.glyphWidths[kHeadForWidth]);
    return ReinsertFrom(score, staff, t, ordinal, note, tie);
}

} // namespace notation
