// Writing one chord of any length: piece by piece, each a writable length that
// stays inside its measure, the later pieces tied to the earlier ones, the
// measure laid out for each piece's value, and the score extended when a piece
// reaches its end. Symbols without a duration go to their own operations.
#include "notation/score/model/duration_table.h"
#include "notation/score/model/grid_list.h"
#include "notation/score/model/mark_lists.h"
#include "notation/score/placement/measure_layout.h"
#include "notation/score/model/measure_list.h"
#include "notation/score/placement/placement.h"
#include "notation/score/placement/placement_tables.h"
#include "notation/score/placement/placement_walk.h"
#include "notation/score/placement/score_marks.h"

#include <algorithm>
#include <vector>

namespace notation {

using namespace placement;

namespace {

// A symbol without a duration: its box, then the operation of its class.
bool DispatchUntimed(Score& score, int staff, std::uint32_t t, SymbolEntry& entry,
                     const WriteOptions& options) {
    SetBoxes(score, entry);
    switch (KindInfo(entry.kind).symbolClass) {
    case SymbolClass::Clef:
        return ChangeClef(score, staff, t, entry);
    case SymbolClass::TimeSignature:
        return ChangeTimeSignature(score, t, entry.spelling, static_cast<std::uint8_t>(entry.line));
    case SymbolClass::KeySignature:
        return ChangeKey(score, staff, t, entry.spelling, static_cast<std::uint8_t>(entry.line));
    case SymbolClass::Mark:
    case SymbolClass::Pedal: {
        BuildParams params;
        params.redraw = options.redraw;
        return BuildAndInsert(score, staff, t, std::span<SymbolEntry>(&entry, 1), params);
    }
    case SymbolClass::TempoMark:
        return SetTempoMark(score, t, entry.spelling, static_cast<std::uint8_t>(entry.line),
                            entry.dx, entry.y);
    case SymbolClass::PatchChange:
        return PlacePatch(score, staff, t, entry, options.redraw, false);
    default:
        return true;
    }
}

bool Displaced(const SymbolEntry& e) {
    return (e.flags & kHeadOtherSide) != 0;
}

// A note takes part in every piece that starts before its stop time.
constexpr std::uint32_t kNoStop = 0xFFFFFFFF;

// Makes room on the chord's lines for the chain each note is about to start or
// continue at t, so that every tie keeps reaching its own next piece (ties
// follow lines, tie_chain.h), and lets a key struck again end the sound of
// its earlier note. The chord is spelled: its lines are known.
// - A chain of the line that ties on across t ends before t: the notes
//   written now stand between its pieces. Only the line's first note, when
//   it continues a chain and no note of the line stands at t already, is
//   that chain's next piece.
// - A continuation that cannot be its chain's next piece any more (a note of
//   its line stands at t before it) is dropped from the chord, with the
//   pieces that followed it, and its chain ends before t: it sounds nothing
//   of its own.
// - Of several notes on one line, all but the last are written in the first
//   piece only, untied: the last one's pieces would stand between theirs.
// - The last note of a line stops before the first note already standing on
//   its line later in the chord's length: its chain would pass over it.
// - A key struck at t ends an earlier note of that key still tied across t,
//   and a note stops before its key is struck again within its length: one
//   key sounds once at a time.
// `stops` gets each kept note's stop time; `dropped` tells whether notes went.
bool ClearLines(Score& score, int staff, std::uint32_t t, std::uint32_t length,
                std::vector<SymbolEntry>& notes, const WriteOptions& options,
                std::vector<std::uint32_t>& stops, bool& dropped) {
    const auto continues = [&](const SymbolEntry& e) {
        return options.tieFromPrevious && (e.flags & kTiedFromPrevious) != 0;
    };
    // A note cut short loses the tie it kept to pieces standing after t.
    const auto untie = [&](SymbolEntry& e) {
        if (!options.tieToNext || (e.flags & kTiedToNext) == 0) {
            return true;
        }
        e.flags &= ~kTiedToNext;
        return DropPiecesAfter(score, staff, t, t + kLongestPiece, e.line);
    };
    const std::uint32_t earliest = t > kLongestPiece ? t - kLongestPiece : 0;
    const std::size_t n = notes.size();
    stops.assign(n, kNoStop);
    std::vector<bool> drop(n, false);
    std::vector<bool> lastOfLine(n, false);
    std::vector<int> lines;
    for (const SymbolEntry& e : notes) {
        if (std::find(lines.begin(), lines.end(), e.line) == lines.end()) {
            lines.push_back(e.line);
        }
    }
    // One walk back finds what stands before t on the chord's lines and of its
    // keys; entries are looked up again only where a chain must end.
    std::vector<int> keys;
    for (std::size_t i = 0; i < n; ++i) {
        if (!continues(notes[i])) {
            keys.push_back(notes[i].data1);
        }
    }
    std::vector<NearestNote> byLine;
    std::vector<NearestNote> byKey;
    if (!SurveyBefore(score, staff, t, earliest, lines, keys, byLine, byKey)) {
        return false;
    }
    bool changed = false;
    // Ends the chain of the note `find` looks up afresh (the survey's entries
    // may have moved since).
    const auto endChain = [&](auto find) {
        TimedEntry last;
        bool found = false;
        changed = true;
        return find(last, found) && (!found || EndChainAfter(score, staff, last));
    };
    for (std::size_t l = 0; l < lines.size(); ++l) {
        const int line = lines[l];
        std::vector<std::size_t> members;
        for (std::size_t i = 0; i < n; ++i) {
            if (notes[i].line == line) {
                members.push_back(i);
            }
        }
        // A chain's piece before t is the one a continuation at t goes on
        // from; a note of the line standing at t itself comes between them.
        const NearestNote& before = byLine[l];
        const bool open = before.found && before.tiesOn;
        const bool carriesOn = open && before.time < t && continues(notes[members[0]]);
        if (open && !carriesOn && !endChain([&](TimedEntry& last, bool& found) {
                return NoteOnLineBefore(score, staff, t, earliest, line, last, found);
            })) {
            return false;
        }
        std::vector<std::size_t> kept;
        for (std::size_t k = 0; k < members.size(); ++k) {
            const std::size_t i = members[k];
            if (continues(notes[i]) && !(k == 0 && carriesOn)) {
                drop[i] = true;
                if ((t > 0 && !endChain([&](TimedEntry& last, bool& found) {
                         return NoteOnLineBefore(score, staff, t - 1, earliest, line, last, found);
                     })) ||
                    !untie(notes[i])) {
                    return false;
                }
                continue;
            }
            kept.push_back(i);
        }
        for (std::size_t k = 0; k + 1 < kept.size(); ++k) {
            stops[kept[k]] = t;
            if (!untie(notes[kept[k]])) {
                return false;
            }
        }
        if (!kept.empty()) {
            lastOfLine[kept.back()] = true;
        }
    }
    if (changed && !SurveyBefore(score, staff, t, earliest, {}, keys, byLine, byKey)) {
        return false;
    }
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (byKey[k].found && byKey[k].tiesOn && !endChain([&](TimedEntry& last, bool& found) {
                return NoteOfKeyBefore(score, staff, t, earliest,
                                       static_cast<std::uint8_t>(keys[k]), last, found);
            })) {
            return false;
        }
    }

    // The first note standing on each line, and of each key, within the
    // chord's length.
    std::vector<std::pair<int, std::uint32_t>> lineAfter;
    std::vector<std::pair<int, std::uint32_t>> keyAfter;
    const auto firstOf = [](std::vector<std::pair<int, std::uint32_t>>& list, int what,
                            std::uint32_t time) {
        if (std::none_of(list.begin(), list.end(),
                         [&](const auto& f) { return f.first == what; })) {
            list.emplace_back(what, time);
        }
    };
    const auto timeOf = [](const std::vector<std::pair<int, std::uint32_t>>& list, int what) {
        const auto f =
            std::find_if(list.begin(), list.end(), [&](const auto& p) { return p.first == what; });
        return f != list.end() ? f->second : kNoStop;
    };
    ForwardWalk walk(score, staff, t);
    TimedEntry e;
    while (walk.Next(e) && e.time < t + length) {
        if (IsNoteKind(e.entry.kind)) {
            firstOf(lineAfter, e.entry.line, e.time);
            firstOf(keyAfter, e.entry.data1, e.time);
        }
    }
    if (walk.failed()) {
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (drop[i]) {
            continue;
        }
        std::uint32_t stop = timeOf(keyAfter, notes[i].data1);
        if (lastOfLine[i]) {
            stop = std::min(stop, timeOf(lineAfter, notes[i].line));
        }
        if (stop < stops[i]) {
            stops[i] = stop;
            if (!untie(notes[i])) {
                return false;
            }
        }
    }

    dropped = false;
    std::size_t out = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (drop[i]) {
            dropped = true;
            continue;
        }
        notes[out] = notes[i];
        stops[out] = stops[i];
        ++out;
    }
    notes.resize(out);
    stops.resize(out);
    return true;
}

// After a chord is written: the head of every chain a note of it belongs to
// carries that chain's sum (a note cut short, a continuation whose onward tie
// went). `notes` hold each note's key, line and tie-from bit of the first piece.
bool RefreshHeads(Score& score, int staff, std::uint32_t t, const std::vector<SymbolEntry>& notes) {
    std::vector<TimedEntry> here;
    if (!EntriesAt(score, staff, t, here)) {
        return false;
    }
    for (const SymbolEntry& n : notes) {
        const auto it = std::find_if(here.rbegin(), here.rend(), [&](const TimedEntry& h) {
            return IsNoteKind(h.entry.kind) && h.entry.data1 == n.data1 && h.entry.line == n.line &&
                   (h.entry.flags & kTiedFromPrevious) == (n.flags & kTiedFromPrevious);
        });
        if (it != here.rend() && !RefreshChainHead(score, it->at)) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::uint32_t> WriteNote(Score& score, int staff, std::span<SymbolEntry> chord,
                                       const WriteOptions& options) {
    if (chord.empty() || chord.size() > static_cast<std::size_t>(kMaxChordNotes)) {
        score.Refuse();
        return std::nullopt;
    }
    const std::uint32_t start = chord[0].delta;
    const std::uint32_t kindLength = SymbolDuration(chord[0].kind, chord[0].flags);
    const std::uint32_t length =
        kindLength != 0 && options.length != 0 ? options.length : kindLength;
    if (length == 0) {
        if (!DispatchUntimed(score, staff, start, chord[0], options)) {
            return std::nullopt;
        }
        return 0;
    }

    const bool rest = IsRestKind(chord[0].kind);
    PlacementView& view = PlacementViewOf(score);
    std::vector<SymbolEntry> notes(chord.begin(), chord.end());
    std::vector<std::uint32_t> stops(notes.size(), kNoStop);
    std::vector<SymbolEntry> first;     // the notes as the first piece wrote them
    std::vector<std::uint32_t> written; // ticks each note was written for
    std::uint32_t remaining = length;
    std::uint32_t t = start;
    std::uint32_t end = start;
    bool firstPiece = true;
    bool subtractMode = false;
    while (remaining > 0) {
        const std::optional<Piece> piece = ChoosePiece(score, notes[0], t, remaining, subtractMode);
        if (!piece) {
            return std::nullopt;
        }
        const bool forceStem = options.beam != nullptr || options.forceStem;
        const bool stemUp =
            options.beam != nullptr ? options.beam->stemUp : (notes[0].flags & kStemUp) != 0;
        std::vector<std::size_t> active;
        for (std::size_t i = 0; i < notes.size(); ++i) {
            if (firstPiece || t < stops[i]) {
                active.push_back(i);
            }
        }
        if (active.empty()) {
            break; // every note was cut short before this piece
        }
        std::vector<SymbolEntry> act;
        for (const std::size_t i : active) {
            act.push_back(notes[i]);
            act.back().kind = notes[0].kind;
            act.back().flags =
                (act.back().flags & ~kLengthModifiers) | (notes[0].flags & kLengthModifiers);
        }
        // Ties follow lines: a continuation keeps the spelling its chain was
        // written with, and so do the later pieces of the notes written now.
        const auto spell = [&](std::vector<SymbolEntry>& part) {
            if (!firstPiece || options.keepSpelling) {
                return SpellChord(score, staff, t, part, forceStem, stemUp, true);
            }
            std::vector<std::uint8_t> kept;
            for (const SymbolEntry& e : part) {
                kept.push_back(e.spelling);
            }
            if (!SpellChord(score, staff, t, part, forceStem, stemUp, false)) {
                return false;
            }
            bool respelled = false;
            for (std::size_t j = 0; j < part.size(); ++j) {
                if (options.tieFromPrevious && (part[j].flags & kTiedFromPrevious) != 0 &&
                    part[j].spelling != kept[j]) {
                    part[j].spelling = kept[j];
                    respelled = true;
                }
            }
            return !respelled || SpellChord(score, staff, t, part, forceStem, stemUp, true);
        };
        if (!spell(act)) {
            return std::nullopt;
        }
        if (firstPiece && !rest) {
            bool dropped = false;
            if (!ClearLines(score, staff, t, length, act, options, stops, dropped)) {
                return std::nullopt;
            }
            if (act.empty()) {
                break; // nothing left to write
            }
            // The notes left keep their spelling, so the lines cleared above
            // stay theirs; stem and heads are decided again.
            if (dropped && !SpellChord(score, staff, t, act, forceStem, stemUp, true)) {
                return std::nullopt;
            }
            notes = act;
            active.resize(notes.size());
            for (std::size_t i = 0; i < notes.size(); ++i) {
                active[i] = i;
            }
            written.assign(notes.size(), 0);
        } else if (firstPiece) {
            written.assign(notes.size(), 0);
        }

        const std::size_t n = act.size();
        const bool up = (act[0].flags & kStemUp) != 0;
        int holder = 0;
        if (n > 1) {
            holder = up ? (Displaced(act[0]) ? 1 : 0)
                        : static_cast<int>(Displaced(act[n - 1]) ? n - 2 : n - 1);
        }
        int largestGap = 0;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            largestGap = std::max(largestGap, act[i + 1].line - act[i].line);
        }
        BuildParams params;
        params.largestGap = largestGap;
        params.redraw = options.redraw;
        params.beam = options.beam;
        if (act[n - 1].line > 9) {
            params.ledgerBelow = (act[n - 1].line - 8) / 2;
        }
        if (act[0].line < -1) {
            params.ledgerAbove = act[0].line / -2;
        }

        const std::uint32_t modifiers = act[0].flags & kLengthModifiers;
        for (std::size_t j = 0; j < n; ++j) {
            SymbolEntry& e = act[j];
            const std::size_t i = active[j];
            e.kind = act[0].kind;
            e.delta = t;
            e.aux = piece->ticks;
            if (rest) {
                e.status = kRestStatus;
                e.flags &= ~kSounding;
            } else {
                e.status = kNoteStatus;
                e.flags |= kSounding;
            }
            // Ledger items and the stem line are decided again for each piece.
            e.flags &= ~(kLedgerItems | kStemLine);
            e.flags &= ~(kChordNoteFollows | kChordNotePrecedes);
            if (n > 1) {
                e.flags |= (j + 1 < n ? kChordNoteFollows : 0u) | (j > 0 ? kChordNotePrecedes : 0u);
            }

            // Tied to the next piece when the note takes part in it (or, kept,
            // to the note that followed).
            const bool nextPiece = piece->ticks < remaining && t + piece->ticks < stops[i];
            const bool tieOn = nextPiece || (options.tieToNext && (e.flags & kTiedToNext) != 0);
            if (!rest && tieOn) {
                e.flags |= kTiedToNext;
                bool above = e.line < 4;
                if (n > 1 && j == 0) {
                    above = true;
                } else if (n > 1 && j == n - 1) {
                    above = false;
                }
                e.flags = above ? (e.flags | kTieArcAbove) : (e.flags & ~kTieArcAbove);
            } else {
                e.flags &= ~kTiedToNext;
            }

            // Tied from the piece before: a continuation sounds nothing of its
            // own; a chain's head carries the whole length.
            const bool continuation =
                !firstPiece || (options.tieFromPrevious && (e.flags & kTiedFromPrevious) != 0);
            if (!rest && continuation) {
                e.flags |= kTiedFromPrevious;
                e.duration = 0;
            } else {
                e.flags &= ~kTiedFromPrevious;
                if (!options.keepDuration || e.duration == 0) {
                    e.duration =
                        static_cast<std::uint16_t>(std::min<std::uint32_t>(length, 0xFFFF));
                }
            }

            e.flags = (e.flags & ~kLengthModifiers) | modifiers;
            SetBoxes(score, e);
            if (!up && Displaced(e)) {
                params.displacedDown = true;
            }
            written[i] += piece->ticks;
        }

        const auto layout = UpdateMeasureLayout(score, piece->durationClass, t);
        if (!layout) {
            return std::nullopt;
        }
        if (!NextColumnTime(score, t + piece->ticks, end)) {
            return std::nullopt;
        }
        if (end < score.scoreLength) {
            if (layout->changed && options.redraw) {
                view.repaintFrom(t);
                view.relayout();
            }
        } else {
            // The piece reaches the score's end: a measure like the last one
            // follows, and what is left is written by subtraction.
            std::uint8_t beats = 0;
            std::uint8_t unit = 0;
            if (!TimeSignatureAt(score, t, beats, unit) ||
                !InsertMeasure(score, end, beats, unit)) {
                return std::nullopt;
            }
            subtractMode = true;
            if (options.redraw) {
                view.relayout();
                view.repaintFrom(t);
            }
        }

        for (SymbolEntry& e : act) {
            if (IsRestKind(e.kind)) {
                e.flags &= ~kAccidentalShown;
            }
        }
        if (options.beam != nullptr) {
            holder = options.beam->stemUp ? 0 : static_cast<int>(n - 1);
        }
        params.stemHolder = holder;
        if (!BuildAndInsert(score, staff, t, act, params)) {
            return std::nullopt;
        }
        if (firstPiece) {
            first = act;
        }

        remaining -= piece->ticks;
        t += piece->ticks;
        firstPiece = false;
        for (std::size_t j = 0; j < n; ++j) {
            act[j].flags &= ~kTiedToNext;
            notes[active[j]] = act[j];
        }
    }

    // A head cut short, and a continuation, tell their chain's head its sum.
    if (!rest && !first.empty()) {
        std::vector<SymbolEntry> refresh;
        for (std::size_t i = 0; i < first.size(); ++i) {
            const bool continued = (first[i].flags & kTiedFromPrevious) != 0;
            if (continued || written[i] != length) {
                refresh.push_back(first[i]);
            }
        }
        if (!refresh.empty() && !RefreshHeads(score, staff, start, refresh)) {
            return std::nullopt;
        }
    }
    std::copy(notes.begin(),
              notes.begin() + static_cast<std::ptrdiff_t>(std::min(notes.size(), chord.size())),
              chord.begin());
    return end - start;
}

} // namespace notation
