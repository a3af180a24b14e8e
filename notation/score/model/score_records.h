#pragma once
// The fixed-size records of the score's lists other than the symbol list, as
// plain values with Load/Store through the little-endian helpers. Their byte
// layouts are those of the pages and of the score file (formats/score_layout.h).

#include "formats/score_layout.h"

#include <cstdint>

namespace notation {

// The seven lists of a score, one for each store.
enum class ScoreList { Symbol, Clef, Measure, Grid, Key, Tempo, Span };

// ---- Measures ----------------------------------------------------------------------
using formats::score::kMeasureSize;
// measureFlags: bits 0-18 the DurationClass bits present; the high bits mark
// what stands at the measure.
using formats::score::kDoubleBar;
using formats::score::kDurationClassBits;
using formats::score::kFinalBar;
using formats::score::kKeyChangeInMeasure;
using formats::score::kRepeatEnd;
using formats::score::kRepeatStart;
using formats::score::kShowsTimeSignature;
inline constexpr std::uint32_t kWholeNoteClass = 0x1;
inline constexpr std::int16_t kNewMeasureWidth = 40;

struct MeasureRecord {
    static constexpr ScoreList kList = ScoreList::Measure;
    std::uint16_t length = 0; // ticks = beats * (480 / beatUnit)
    std::int16_t width = 0;   // pixels
    std::uint8_t beats = 0;
    std::uint8_t beatUnit = 0;
    std::uint32_t measureFlags = 0;

    static MeasureRecord Load(const std::uint8_t* bytes);
    void Store(std::uint8_t* bytes) const;
    friend bool operator==(const MeasureRecord&, const MeasureRecord&) = default;
};

// Ticks of a measure of this signature: beats * (480 / beatUnit), 0 when the
// unit is 0 or above 480.
std::uint32_t MeasureLength(std::uint32_t beats, std::uint32_t beatUnit);

// ---- Grid columns ------------------------------------------------------------------
using formats::score::kColumnSize;
using formats::score::kColumnTimeSignature; // in durationClasses
inline constexpr std::int16_t kNewColumnWidth = 40;

struct GridColumn {
    static constexpr ScoreList kList = ScoreList::Grid;
    std::uint16_t delta = 0; // ticks from the previous column
    std::int16_t width = 0;  // pixels from the previous column
    std::uint32_t durationClasses = 0;
    std::int16_t extraWidth = 0;
    std::uint16_t refCount = 0; // symbols, tempo marks and span marks standing here
    std::uint8_t clefCount = 0; // clef changes here, over all staves
    std::uint8_t keyCount = 0;  // key changes here

    static GridColumn Load(const std::uint8_t* bytes);
    void Store(std::uint8_t* bytes) const;
    friend bool operator==(const GridColumn&, const GridColumn&) = default;
};

// ---- Tempo marks -------------------------------------------------------------------
using formats::score::kTempoMarkSize;

struct TempoMark {
    static constexpr ScoreList kList = ScoreList::Tempo;
    std::uint32_t time = 0;
    std::int16_t dx = 0;
    std::int16_t dy = 0;
    std::uint8_t quarterTempo = 0; // quarter notes per minute, the value played
    std::uint8_t beatUnit = 0;     // 4 = quarter
    std::uint8_t count = 0;        // beats per minute as entered

    static TempoMark Load(const std::uint8_t* bytes);
    void Store(std::uint8_t* bytes) const;
    friend bool operator==(const TempoMark&, const TempoMark&) = default;
};

// ---- Clef marks --------------------------------------------------------------------
using formats::score::kClefMarkSize;
inline constexpr std::uint8_t kTrebleClefGlyph = 51;
inline constexpr std::uint8_t kBassClefGlyph = 52;
inline constexpr std::uint8_t kAltoClefGlyph = 53;
inline constexpr std::uint8_t kPercussionClefGlyph = 54;

struct ClefMark {
    static constexpr ScoreList kList = ScoreList::Clef;
    std::uint8_t glyph = 0;
    std::uint32_t time = 0;
    std::int16_t dx = 0; // where the clef is drawn relative to its column

    static ClefMark Load(const std::uint8_t* bytes);
    void Store(std::uint8_t* bytes) const;
    friend bool operator==(const ClefMark&, const ClefMark&) = default;
};

// ---- Key marks ---------------------------------------------------------------------
using formats::score::kKeyMarkSize;
// Key codes 0-14: sharps + 7 (0-6 = 7 to 1 flats, 7 = none, 8-14 = 1 to 7 sharps).
inline constexpr std::uint8_t kCMajorKey = 7;
// What a key lookup gives when no key mark is in force.
inline constexpr std::uint8_t kNoKey = 100;
// "Cb" "Gb" ... "C#" by key code; "" for codes above 14.
const char* KeyName(std::uint8_t key);

struct KeyMark {
    static constexpr ScoreList kList = ScoreList::Key;
    std::uint32_t time = 0;
    std::uint8_t key = 0;

    static KeyMark Load(const std::uint8_t* bytes);
    void Store(std::uint8_t* bytes) const;
    friend bool operator==(const KeyMark&, const KeyMark&) = default;
};

// ---- Span marks (octave and trill lines) ---------------------------------------------
using formats::score::kSpanMarkSize;
inline constexpr std::uint8_t kOctaveUpGlyph = 116;
inline constexpr std::uint8_t kOctaveDownGlyph = 117;
inline constexpr std::uint8_t kTrillLineGlyph = 147;

struct SpanMark {
    static constexpr ScoreList kList = ScoreList::Span;
    std::uint8_t glyph = 0;
    std::uint32_t startTime = 0;
    std::uint32_t endTime = 0;
    std::int16_t startDx = 0;
    std::int16_t endDx = 0;
    std::int16_t dy = 0;

    // The unused bytes are written as 0.
    static SpanMark Load(const std::uint8_t* bytes);
    void Store(std::uint8_t* bytes) const;
    friend bool operator==(const SpanMark&, const SpanMark&) = default;
};

} // namespace notation
