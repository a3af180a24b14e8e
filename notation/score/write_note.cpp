// Writing one chord of any length: piece by piece, each a writable length that
// stays inside its measure, the later pieces tied to the earlier ones, the
// measure laid out for each piece's value, and the score extended when a piece
// reaches its end. Symbols without a duration go to their own operations.
#include "notation/score/duration_table.h"
#include "notation/score/grid_list.h"
#include "notation/score/mark_lists.h"
#include "notation/score/measure_layout.h"
#include "notation/score/measure_list.h"
#include "notation/score/placement.h"
#include "notation/score/placement_tables.h"
#include "notation/score/score_marks.h"

#include <algorithm>

namespace notation {

using namespace placement;

namespace {

// A symbol without a duration: its box, then the operation of its class.
bool DispatchUntimed(Score& score, int staff, std::uint32_t t, SymbolEntry& entry,
                     const WriteOptions& options) {
    // Boxes are set before dispatch, so each operation below receives the entry with its boxes.
    SetBoxes(score, entry);
    // spelling and line carry each operation's parameters, such as the key code and clef glyph for
    // ChangeKey. Classes not listed place nothing and report success.
    switch (KindInfo(entry.kind).symbolClass) {
    case SymbolClass::Clef:
        return ChangeClef(score, staff, t, entry);
    case SymbolClass::TimeSignature:
        return ChangeTimeSignature(score, t, entry.spelling, static_cast<std::uint8_t>(entry.line));
    case SymbolClass::KeySignature:
        return ChangeKey(score, staff, t, entry.spelling, static_cast<std::uint8_t>(entry.line));
    case SymbolClass::Mark:
    // Marks and pedals are inserted as a one-entry chord whose only build option is redraw.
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

} // namespace

// Returns the ticks from the chord's start to the column after its last piece, 0 for a symbol
// without duration, or nothing on failure. The chord's entries are rewritten in place.
std::optional<std::uint32_t> WriteNote(Score& score, int staff, std::span<SymbolEntry> chord,
                                       const WriteOptions& options) {
    if (chord.empty() || chord.size() > static_cast<std::size_t>(kMaxChordNotes)) {
        score.Refuse();
        return std::nullopt;
    }
    const std::uint32_t start = chord[0].delta;
    // options.length overrides only a kind that has a duration: a kind of length 0 with
    // options.length 480 still goes to DispatchUntimed.
    const std::uint32_t kindLength = SymbolDuration(chord[0].kind, chord[0].flags);
    const std::uint32_t length =
        kindLength != 0 && options.length != 0 ? options.length : kindLength;
    if (length == 0) {
        if (!DispatchUntimed(score, staff, start, chord[0], options)) {
            return std::nullopt;
        }
        return 0;
    }

    const std::size_t n = chord.size();
    const int kind0 = chord[0].kind;
    const bool rest = IsRestKind(kind0);
    PlacementView& view = CurrentPlacementView();
    std::uint32_t remaining = length;
    std::uint32_t t = start;
    std::uint32_t end = start;
    bool firstPiece = true;
    bool subtractMode = false;
    // Each pass writes one piece. If ChoosePiece gives 720 of 960 ticks, that piece is tied on
    // because 720 < 960, and the next pass writes the remaining 240.
    while (remaining > 0) {
        const std::optional<Piece> piece = ChoosePiece(score, chord[0], t, remaining, subtractMode);
        if (!piece) {
            return std::nullopt;
        }
        const bool forceStem = options.beam != nullptr || options.forceStem;
        const bool stemUp =
            options.beam != nullptr ? options.beam->stemUp : (chord[0].flags & kStemUp) != 0;
        if (!SpellChord(score, staff, t, chord, forceStem, stemUp, options.keepSpelling)) {
            return std::nullopt;
        }

        // Read after SpellChord, so it sees whatever stem direction the spelling left in chord[0].
        const bool up = (chord[0].flags & kStemUp) != 0;
        int holder = 0;
        // The stem holder is a chord index. With the stem up it is note 0, or note 1 if note 0 is
        // displaced; with the stem down it is the last note, or the one before it if the last is
        // displaced. For example, three notes, stem down, last displaced: holder 1.
        if (n > 1) {
            holder = up ? (Displaced(chord[0]) ? 1 : 0)
                        : static_cast<int>(Displaced(chord[n - 1]) ? n - 2 : n - 1);
        }
        // This is the largest difference between neighbouring lines; the result never goes below
        // 0, even for notes out of order.
        int largestGap = 0;
        for (std::size_t i = 0; i + 1 < n; ++i) {
            largestGap = std::max(largestGap, chord[i + 1].line - chord[i].line);
        }
        BuildParams params;
        params.largestGap = largestGap;
        params.redraw = options.redraw;
        params.beam = options.beam;
        if (chord[n - 1].line > 9) {
            params.ledgerBelow = (chord[n - 1].line - 8) / 2;
        }
        if (chord[0].line < -1) {
            params.ledgerAbove = chord[0].line / -2;
        }

        const std::uint32_t modifiers = chord[0].flags & kLengthModifiers;
        for (std::size_t i = 0; i < n; ++i) {
            SymbolEntry& e = chord[i];
            e.kind = chord[0].kind;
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
            // In a chord the first note gets only Follows, the last only Precedes and the inner
            // notes both; a single note gets neither.
            if (n > 1) {
                e.flags |= (i + 1 < n ? kChordNoteFollows : 0u) | (i > 0 ? kChordNotePrecedes : 0u);
            }

            // Tied to the next piece (or, kept, to the note that followed).
            const bool tieOn =
                piece->ticks < remaining || (options.tieToNext && (e.flags & kTiedToNext) != 0);
            // Every pass ends by clearing kTiedToNext, so a kept tie survives only when the whole
            // length fits in one piece.
            if (!rest && tieOn) {
                e.flags |= kTiedToNext;
                // The arc goes above for lines below 4, but in a chord the first note's arc always
                // goes above and the last note's below.
                bool above = e.line < 4;
                if (n > 1 && i == 0) {
                    above = true;
                } else if (n > 1 && i == n - 1) {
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
            // Pieces after the first are always continuations. The first piece is one only when
            // tieFromPrevious is set and the note already carried the flag.
            if (!rest && continuation) {
                e.flags |= kTiedFromPrevious;
                e.duration = 0;
            } else {
                e.flags &= ~kTiedFromPrevious;
                // The head's duration is the full length capped at 0xFFFF, so 70,000 ticks store
                // 65,535; keepDuration keeps an existing nonzero value.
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
        }

        const auto layout = UpdateMeasureLayout(score, piece->durationClass, t);
        if (!layout) {
            return std::nullopt;
        }
        // end becomes the time of the column after the piece, and its value after the last pass
        // sets the returned span.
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
            // At the end of the score, a measure with the time signature in force at t is inserted
            // at end, and subtractMode goes to ChoosePiece on every later pass.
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

        // By now all entries share chord[0]'s kind, so either every note loses its shown
        // accidental here or none does.
        for (SymbolEntry& e : chord) {
            if (IsRestKind(e.kind)) {
                e.flags &= ~kAccidentalShown;
            }
        }
        // With a beam, the holder follows the beam's direction instead: note 0 for stem up, the
        // last note for stem down.
        if (options.beam != nullptr) {
            holder = options.beam->stemUp ? 0 : static_cast<int>(n - 1);
        }
        params.stemHolder = holder;
        if (!BuildAndInsert(score, staff, t, chord, params)) {
            return std::nullopt;
        }

        remaining -= piece->ticks;
        t += piece->ticks;
        firstPiece = false;
        for (SymbolEntry& e : chord) {
            e.flags &= ~kTiedToNext;
        }
    }
    return end - start;
}

} // namespace notation
