// Building the DrawLists of placed symbols and inserting them: for a chord,
// each note's accidental, stem, flag, head, dot, staccato dot and tie arc (and
// the chord's tuplet number and ledger lines on its first note); for a mark,
// its one character; for a patch change, its four-character mark.
#include "notation/score/model/draw_list_builder.h"
#include "notation/score/model/duration_table.h"
#include "notation/score/placement/placement.h"
#include "notation/score/placement/placement_tables.h"
#include "notation/score/model/symbol_store.h"

#include <algorithm>

namespace notation {

using namespace placement;

namespace {

// Added to or subtracted from a displaced head's x, toward the stem's side when the stem is up and
// away from it otherwise.
constexpr int kDisplacedShift = 10; // a head on the other side of the stem
constexpr int kGlyphBase = 37;      // music characters hang 37 pixels above their line
constexpr int kStemX = 10;          // the stem of an up-stem note, right of its x
constexpr int kFlagDy = 21;
constexpr int kDotDx = 15;
// The glyph whose width, from score.glyphWidths, serves as the head width for staccato dots and
// tie arcs.
constexpr std::uint8_t kHeadForWidth = 35;
constexpr std::uint8_t kPatchSign = 179;
constexpr std::uint8_t kSmallDigitZero = 169;

// The patch-change mark: its sign, the program number + 1 in small digits,
// blanks up to four characters.
std::array<std::uint8_t, 4> PatchMarkCharacters(std::uint8_t program) {
    // Example: program 41 shows 42, giving {sign, zero+4, zero+2, blank}. A uint8_t program shows
    // at most 256, so three digits fill out[1..3] and never overrun.
    std::array<std::uint8_t, 4> out{kPatchSign, ' ', ' ', ' '};
    const int shown = program + 1;
    std::size_t at = 1;
    if (shown >= 100) {
        out[at++] = static_cast<std::uint8_t>(kSmallDigitZero + shown / 100);
    }
    if (shown >= 10) {
        out[at++] = static_cast<std::uint8_t>(kSmallDigitZero + shown / 10 % 10);
    }
    out[at] = static_cast<std::uint8_t>(kSmallDigitZero + shown % 10);
    return out;
}

bool InsertOneGlyphSymbol(Score& score, int staff, std::uint32_t t, SymbolEntry entry) {
    DrawListBuilder items;
    // Kind 18 draws the four-character patch mark from data1; every other kind draws the single
    // glyph MarkGlyph chooses for it.
    if (entry.kind == 18) {
        items.Patch(entry.dx, entry.y, PatchMarkCharacters(entry.data1));
    } else {
        items.Glyph(entry.dx, entry.y, MarkGlyph(entry.kind));
    }
    entry.itemCount = items.count();
    entry.delta = t;
    return InsertSymbol(score, staff, entry, items.bytes(), t);
}

// chord[0] supplies the kind and stem direction and is treated as the top note, the last element
// as the bottom. BuildAndInsert never passes an empty chord, so n ≥ 1.
bool InsertChord(Score& score, int staff, std::uint32_t t, std::span<SymbolEntry> chord,
                 const BuildParams& p) {
    const auto& W = score.glyphWidths;
    const std::size_t n = chord.size();
    const SymbolEntry& top = chord[0];
    const SymbolEntry& bottom = chord[n - 1];
    const int kind = top.kind;
    const bool rest = IsRestKind(kind);
    const bool stemUp = (top.flags & kStemUp) != 0;
    const BeamRecord* beam = p.beam;
    // Clamping makes an out-of-range stemHolder pick the first or last note instead of indexing
    // past the chord.
    const std::size_t holder =
        static_cast<std::size_t>(std::clamp(p.stemHolder, 0, static_cast<int>(n) - 1));

    // When true, the holder draws its stem as a line plus a flag glyph. The other heads then use
    // HeadGlyph rather than the chord glyph.
    const bool separateStem = !rest && kind != 1 && kind != 25 &&
                              (p.largestGap >= 8 || beam != nullptr || (stemUp && top.line > 11) ||
                               (!stemUp && bottom.line < -3));
    const NoteGlyphs glyphs = GlyphsOf(kind, stemUp);

    // The accidental column: it moves left as accidentals of the chord stack up.
    int accidentalOffset = 0;
    bool accidentalColumn = false;
    int columnStartY = 0;

    for (std::size_t i = 0; i < n; ++i) {
        SymbolEntry entry = chord[i];
        DrawListBuilder items;
        const bool displaced = (entry.flags & kHeadOtherSide) != 0;
        const int x = entry.dx + (displaced ? (stemUp ? kDisplacedShift : -kDisplacedShift) : 0);
        const int y = entry.y;

        // Only the first note carries the tuplet number (unbeamed only, since items.Beam draws it
        // otherwise) and the ledger-line items, flagged by kLedgerItems.
        if (i == 0) {
            const std::uint8_t tuplet = TupletGlyph(entry.flags);
            if (tuplet != 0 && beam == nullptr) {
                int ty = y - kStaffStep;
                if (stemUp && !rest) {
                    ty = entry.line > 10 ? 2 * kStaffStep : y - 4 * kStaffStep;
                }
                items.Glyph(entry.dx + 2, ty, tuplet);
            }
            if (!rest) {
                if (p.ledgerAbove != 0) {
                    items.Word2(2, entry.dx - 5, p.ledgerAbove);
                    entry.flags |= kLedgerItems;
                }
                if (p.ledgerBelow != 0) {
                    items.Word2(3, entry.dx - 5, p.ledgerBelow);
                    entry.flags |= kLedgerItems;
                }
            }
        }

        if (entry.flags & kAccidentalShown) {
            const std::uint8_t a = AccidentalGlyph(entry.spelling);
            const int w = W[a];
            // A new column starts at the first accidental, or once a note is more than two staff
            // steps from the column's start. Example without displacedDown and widths 8 then 7
            // within range: the offsets are −9, then −16.
            if (!accidentalColumn || y - columnStartY > 2 * kStaffStep) {
                accidentalColumn = true;
                columnStartY = y;
                accidentalOffset = -w - (p.displacedDown ? 10 : 1);
            } else {
                accidentalOffset -= w;
            }
            items.Accidental(x + accidentalOffset, y, a);
        }

        // Rests use the full glyph, with ledger variants for kinds 19 and 20. The holder gets a
        // beam, a drawn stem or the full glyph. Other notes take the beamed head, a plain head
        // when displaced or stemmed separately, or else the chord glyph.
        std::uint8_t glyph = glyphs.chord;
        if (rest) {
            glyph = glyphs.full;
            if ((p.ledgerAbove != 0 || p.ledgerBelow != 0) && (kind == 19 || kind == 20)) {
                glyph = kind == 19 ? kWholeRestOnLedger : kHalfRestOnLedger;
            }
        } else if (i == holder) {
            if (beam != nullptr) {
                items.Beam(*beam, TupletGlyph(entry.flags));
                // Beam kind 10 marks the first note, 11 a middle one, and any other kind the last.
                entry.flags |=
                    beam->kind == 10 ? kBeamFirst : (beam->kind == 11 ? kBeamMiddle : kBeamLast);
                glyph = BeamedHeadGlyph(kind);
            } else if (separateStem) {
                entry.flags |= kStemLine;
                if (stemUp) {
                    // The stem end lies 3.5 staff steps past the top head but never greater than
                    // 2*kStaffStep in y. The line and both y values are shifted by kGlyphBase to
                    // glyph baselines.
                    const int e = std::min(top.y - 7 * kStaffStep / 2, 2 * kStaffStep);
                    items.Line(x + kStemX, bottom.y + kGlyphBase, x + kStemX, e + kGlyphBase);
                    if (glyphs.flag != kNoFlag) {
                        items.Glyph(x + kStemX, e + kFlagDy, glyphs.flag);
                    }
                } else {
                    // Mirror of the up-stem case: the end lies 3.5 steps past the bottom head and
                    // never less than 2*kStaffStep, with the flag kFlagDy back from the end.
                    const int e = std::max(2 * kStaffStep, bottom.y + 7 * kStaffStep / 2);
                    items.Line(x, top.y + kGlyphBase, x, e + kGlyphBase);
                    if (glyphs.flag != kNoFlag) {
                        items.Glyph(x, e - kFlagDy, glyphs.flag);
                    }
                }
                glyph = HeadGlyph(kind);
            } else {
                glyph = glyphs.full;
            }
        } else if (beam != nullptr) {
            glyph = BeamedHeadGlyph(kind);
        } else if (displaced || separateStem) {
            glyph = HeadGlyph(kind);
        }
        items.Glyph(x, y, glyph);

        if (entry.flags & kDotted) {
            items.Glyph(x + kDotDx, y, kDotGlyph);
        }
        if (!rest && (entry.flags & kStaccato)) {
            // The staccato dot goes only on the outer note on the stem's side: with the stem up,
            // the note with no chord note following; with it down, the one with none preceding.
            const bool outer =
                stemUp ? !(entry.flags & kChordNoteFollows) : !(entry.flags & kChordNotePrecedes);
            if (outer) {
                // An odd line places the dot one staff step away, an even line one and a half
                // steps away. The x is centred on the head width.
                int o = (entry.line & 1) != 0 ? kStaffStep : 3 * kStaffStep / 2;
                if (!stemUp) {
                    o = -o;
                }
                items.Glyph(x + W[kHeadForWidth] / 2, y + o, kDotGlyph);
            }
        }
        if (!rest && (entry.flags & kTiedToNext)) {
            AddTieItem(items, entry, W[kHeadForWidth]);
        }

        entry.itemCount = items.count();
        entry.delta = t;
        if (!InsertSymbol(score, staff, entry, items.bytes(), t)) {
            return false;
        }
        // The flags added here (ledger, beam, stem line) and the item count are copied back into
        // the caller's chord. If an insert fails, the notes already inserted stay.
        chord[i].flags = entry.flags;
        chord[i].itemCount = entry.itemCount;
    }
    return true;
}

} // namespace

// Unless displaced, the arc starts at head width − 1 with endDx 0. With width 12 and displaced:
// stem up gives dx 22 and endDx 11; stem down gives dx 0 and endDx −11.
void placement::AddTieItem(DrawListBuilder& items, const SymbolEntry& entry, int headWidth) {
    const bool displaced = (entry.flags & kHeadOtherSide) != 0;
    const bool stemUp = (entry.flags & kStemUp) != 0;
    int dx = headWidth - 1;
    int endDx = 0;
    if (displaced) {
        dx = stemUp ? 2 * headWidth - 2 : 0;
        endDx = stemUp ? headWidth - 1 : 1 - headWidth;
    }
    // A nonzero aux overrides the length; otherwise the note's modified duration is used.
    const std::uint16_t length =
        entry.aux != 0 ? entry.aux
                       : static_cast<std::uint16_t>(SymbolDuration(entry.kind, entry.flags));
    items.Tie((entry.flags & kTieArcAbove) != 0, dx, entry.y, length, endDx);
}

bool BuildAndInsert(Score& score, int staff, std::uint32_t t, std::span<SymbolEntry> chord,
                    const BuildParams& params) {
    // An empty chord succeeds without inserting or redrawing.
    if (chord.empty()) {
        return true;
    }
    bool ok = false;
    // The whole group is routed by chord[0]'s kind. Untimed entries are inserted one by one,
    // stopping at the first failure, and earlier inserts are kept.
    if (IsTimedKind(chord[0].kind)) {
        ok = InsertChord(score, staff, t, chord, params);
    } else {
        ok = true;
        for (const SymbolEntry& e : chord) {
            if (!InsertOneGlyphSymbol(score, staff, t, e)) {
                ok = false;
                break;
            }
        }
    }
    // The measure is redrawn only after every insert has succeeded and only when asked.
    if (ok && params.redraw) {
        PlacementViewOf(score).drawMeasureAt(t);
    }
    return ok;
}

} // namespace notation
