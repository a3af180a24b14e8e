#pragma once
// Note placement: every note, rest and mark enters a staff through these calls.
// The caller says what goes where in time (kind, time, keys, duration); the
// placement decides how the duration is written (tied pieces that fit the
// measures and the writable lengths), the spelling, line, accidental, stem and
// displaced heads of each note, its DrawList and hit box, and the ties.
//
// Widths of the music font come from score.glyphWidths (W[n]); the staff step
// is 7 pixels. Failures return false (or std::nullopt) with the store's code in
// score.lastError() (0 when the call was refused: no clef or key in force, a
// length no writable piece fits, a time past the score's end); pieces written
// before a failure stay in the score.
//
// Chord buffers: 1-29 entries in ordinary memory, one kind and one time, entry
// 0 the highest note and each further entry lower. In a chord buffer an
// entry's `delta` holds the chord's absolute time (ticks), since a buffer has
// no list to count deltas from; the calls that take a time set it.
//
// Threads: the program thread only. Nothing here keeps state between calls;
// what a placement reports to (the window, the beam-group editor) is the
// score's own (Score::placementView, Score::beamGroupEditor).

#include "notation/score/model/list_position.h"
#include "notation/score/model/score.h"
#include "notation/score/model/symbol_entry.h"
#include "platform/win_types.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace notation {

inline constexpr int kStaffStep = 7;
inline constexpr int kMaxChordNotes = 29;

// y of a note (or a rest) standing on `line`: line * 7 / 2 + 1.
constexpr std::int16_t LineToY(int line) {
    return static_cast<std::int16_t>(line * kStaffStep / 2 + 1);
}

// What the beaming command hands a placement for a note of a beam group. The
// group's geometry is computed by the beaming command; placement only writes it
// into the stem holder's beam item (10 first, 11 middle, 12 last).
struct BeamRecord {
    std::uint8_t kind = 10;  // 10 first, 11 middle, 12 last
    std::uint16_t back = 0;  // ticks to the group's first chord
    std::uint16_t ahead = 0; // ticks to the group's last chord
    std::int16_t firstBeamY = 0;
    std::int16_t lastBeamY = 0;
    std::int16_t noteY = 0;
    std::int16_t stemDx = 0;
    bool stemUp = true;
    // Secondary beams: 0 none, 1 partial beam right, 0xFFFF partial beam left,
    // otherwise ticks to the note where the beam ends.
    std::uint16_t level2 = 0;
    std::uint16_t level3 = 0;
};

// A writable length chosen for the next piece of a note.
struct Piece {
    std::uint16_t ticks = 0;
    std::uint32_t durationClass = 0; // the measure-layout class bit of the piece
};

// The program's answers a placement may need: the patch dialog of a program
// change placed with `ask`, and the repaint of a placed measure. Defaults: the
// absent user (the dialog cancelled) and no window.
class PlacementView {
public:
    virtual ~PlacementView() = default;
    // The patch dialog: the chosen program number, or nullopt on Cancel.
    virtual std::optional<std::uint8_t> askPatch(std::uint8_t current) {
        (void)current;
        return std::nullopt;
    }
    // Repaint the staves from x (view coordinates of the column) rightward.
    virtual void repaintFrom(std::uint32_t time) { (void)time; }
    // The view's layout changed (a measure was appended or widened).
    virtual void relayout() {}
    // Draw the measure around `time` at once (a chord was just inserted there).
    virtual void drawMeasureAt(std::uint32_t time) { (void)time; }
    // Repaint the whole score area.
    virtual void repaintAll() {}
    // The window message boxes are owned by (message 63 of TieToNext).
    virtual platform::HWND window() const { return 0; }
};

// The beam-group operations placement needs from area editing and beaming.
// Placement never builds beam groups itself; the default editor (installed
// until the beaming command installs its own) knows no groups: splitting
// finds nothing to split, and reversing a group's stems is refused.
class BeamGroupEditor {
public:
    virtual ~BeamGroupEditor() = default;
    // Divides the beam groups of `staff` that cross time t, on both sides of t.
    virtual bool splitGroupsAt(Score& score, int staff, std::uint32_t t) {
        (void)score, (void)staff, (void)t;
        return true;
    }
    // Beams the group holding the note at `at` again with the other stem
    // direction.
    virtual bool reverseGroup(Score& score, int staff, ListPosition at, std::uint32_t ordinal,
                              std::uint32_t t) {
        (void)staff, (void)at, (void)ordinal, (void)t;
        return score.Refuse();
    }
};
// The score's beam-group editor, or the default one (no groups) when it has none.
BeamGroupEditor& BeamGroupEditorOf(const Score& score);
// The window the score's placement reports to, or the default (no window).
PlacementView& PlacementViewOf(const Score& score);

// Places a chord (1-29 entries, entry 0 the highest note, each further entry
// lower; one kind and one time) of notes, rests or cross-head notes at T.
// Returns the advance: ticks from T to the column where the written notes end.
std::optional<std::uint32_t> PlaceChord(Score& score, int staff, std::uint32_t t,
                                        std::span<SymbolEntry> chord, bool redraw,
                                        bool keepSpelling);

// Takes the notes of `kind` standing at T out of the staff (only those whose
// stem bit equals *stemFilter when given), adds `newNotes`, and places them
// again as one chord. For kinds other than notes and cross-head notes the one
// given entry goes to WriteNote.
// With new notes, the chord they join is the notes standing at T with the kind
// their first written piece gets (a whole note at beat 3 joins the halves
// there), and a key stands once at T: a new note whose key already stands
// there as a head at least as long is not written again, a shorter head of it
// goes with its tied pieces, and a tied piece of it there (the key struck
// again) ends its chain before T; groups of other kinds that lose a note are
// placed again.
std::optional<std::uint32_t> MergeChord(Score& score, int staff, std::uint32_t t, int kind,
                                        bool redraw, std::span<SymbolEntry> newNotes,
                                        std::optional<bool> stemFilter, bool keepSpelling);

struct WriteOptions {
    bool redraw = false;
    bool tieFromPrevious = false;
    bool tieToNext = false;
    bool keepDuration = false;
    bool forceStem = false;
    const BeamRecord* beam = nullptr;
    bool keepSpelling = false;
    // The chord's length in ticks; 0: the modified duration of entry 0's kind.
    std::uint32_t length = 0;
};

// Writes one chord of any length as tied pieces (or dispatches a symbol
// without a duration by its class: clef, time and key changes, marks and
// pedals, tempo marks, patch changes placed without asking). The chord's time
// is chord[0].delta. Returns the advance (0 for a symbol without a duration).
// With keepDuration each note keeps its stored `duration` (a chain's length).
// Ties follow lines (tie_chain.h), so every tie is written to reach its own
// next piece: a chain of a chord's line tied across T ends before T; of two
// notes of the chord on one line only the last is tied on; a note's pieces
// stop before the next note already standing on its line, or of its key,
// within the chord's length; a key struck at T ends its earlier note tied
// across T; a continuation (tieFromPrevious) keeps its spelling and is left
// out when a note of its line already stands at T. Each head then carries the
// sum of its chain.
std::optional<std::uint32_t> WriteNote(Score& score, int staff, std::span<SymbolEntry> chord,
                                       const WriteOptions& options);

// The next writable piece of `remaining` ticks for `entry` at entry.time `t`:
// sets the entry's base kind (rests +18, cross-head notes +24) and modifier
// bits. Never crosses a bar line. nullopt when no writable length fits.
std::optional<Piece> ChoosePiece(Score& score, SymbolEntry& entry, std::uint32_t t,
                                 std::uint32_t remaining, bool subtractMode);

// Sets spelling, line, the accidental-shown bit, the stem bit and the
// displaced-head bits of a chord at time t.
bool SpellChord(Score& score, int staff, std::uint32_t t, std::span<SymbolEntry> chord,
                bool forceStem, bool stemUp, bool keepSpelling);

// The line of `entry` under the clef glyph and the signed key (chosen key code
// - 7); sets entry.spelling unless kept.
int KeyToLine(std::uint8_t clefGlyph, int signedKey, SymbolEntry& entry, bool keepSpelling);

// Sets or clears the accidental-shown bit of a note at time t by the notes
// before it in its measure and the key's scale.
bool MarkAccidental(Score& score, int staff, std::uint32_t t, SymbolEntry& entry,
                    std::uint8_t keyCode);

// Builds each note's DrawList and inserts the notes of a chord at time t.
struct BuildParams {
    int ledgerAbove = 0;
    int ledgerBelow = 0;
    int largestGap = 0;
    bool displacedDown = false;
    int stemHolder = 0;
    bool redraw = false;
    const BeamRecord* beam = nullptr;
};
bool BuildAndInsert(Score& score, int staff, std::uint32_t t, std::span<SymbolEntry> chord,
                    const BuildParams& params);

// The hit box of an entry by its kind (boxTop, boxHeight, boxWidth).
void SetBoxes(const Score& score, SymbolEntry& entry);

// The music-font character a mark, dynamic or pedal entry of `kind` draws.
std::uint8_t MarkGlyph(int kind);

// Removes the note at `at` (time t) and places the rest of its chord again.
bool RemoveNote(Score& score, int staff, ListPosition at, std::uint32_t ordinal, std::uint32_t t);
// Reverses the stem of the note `ordinal` (at `at`, time t).
bool ReverseStem(Score& score, int staff, ListPosition at, std::uint32_t ordinal, std::uint32_t t);
// Ties the note to the next note on its line, or turns an existing arc over.
// Shows message 63 and returns false when there is no note to tie to.
bool TieToNext(Score& score, int staff, ListPosition at, std::uint32_t ordinal, std::uint32_t t);
// Writes rests over the gap [from, to) of a staff.
bool FillRests(Score& score, int staff, std::uint32_t from, std::uint32_t to);

// Chord entry from a MIDI keyboard: keys held between SV30NOTEON and
// SV30ALLOFF become one chord at the caret.
class StepEntry {
public:
    struct Palette {
        int kind = 3;                // the current symbol (a note, rest or cross-head kind)
        std::uint32_t modifiers = 0; // kDotted, kDoubleDotted, kTriplet, ... and kStaccato
    };
    // SV30NOTEON: a key joins the held list (at most 29, each key once).
    void NoteOn(std::uint8_t key, std::uint8_t channel, std::uint8_t velocity);
    // SV30ALLOFF: places the held keys at `caret` on `staff`; the advance, or
    // nullopt when nothing was placed (no key held or a failure). The held list
    // is emptied either way.
    std::optional<std::uint32_t> AllOff(Score& score, int staff, std::uint32_t caret,
                                        const Palette& palette);
    std::size_t heldCount() const { return held_.size(); }

private:
    struct Held {
        std::uint8_t key, channel, velocity;
    };
    std::vector<Held> held_;
};

} // namespace notation
