/*
 * Converts each fixed-size record to and from its page bytes at the offsets named in
 * formats/score_layout.h, with little-endian helpers. Signed fields (widths, dx, dy) go through
 * LoadLES16/StoreLES16 and unsigned ones through LoadLE16/LoadLE32. Each Load builds its struct by
 * aggregate initialisation, and each Store writes the same offsets back. Alongside them,
 * MeasureLength computes a measure's ticks from its signature, and KeyName gives a key code's
 * two-character name.
 */
#include "notation/score/model/score_records.h"

#include "formats/score_layout.h"
#include "platform/le_bytes.h"

#include <algorithm>

namespace notation {

using platform::LoadLE16;
using platform::LoadLE32;
using platform::LoadLES16;
using platform::StoreLE16;
using platform::StoreLE32;
using platform::StoreLES16;
namespace layout = formats::score;

std::uint32_t MeasureLength(std::uint32_t beats, std::uint32_t beatUnit) {
    // A unit of 0 would divide by zero, and a unit above 480 would make 480 / beatUnit 0; both
    // give length 0.
    if (beatUnit == 0 || beatUnit > 480) {
        return 0;
    }
    // Integer division: 3/4 gives 3 * 120 = 360 and 6/8 gives 6 * 60 = 360, while a unit of 7
    // truncates to 68 per beat. The result can exceed the 16-bit MeasureRecord length, so callers
    // must check it.
    return beats * (480 / beatUnit);
}

MeasureRecord MeasureRecord::Load(const std::uint8_t* b) {
    // The braces follow MeasureRecord's member order (length, width, beats, beatUnit,
    // measureFlags), not the byte order; reordering the struct's members would silently swap
    // fields.
    return MeasureRecord{LoadLE16(b + layout::kMeasureLength), LoadLES16(b + layout::kMeasureWidth),
                         b[layout::kMeasureBeats], b[layout::kMeasureBeatUnit],
                         LoadLE32(b + layout::kMeasureFlags)};
}
void MeasureRecord::Store(std::uint8_t* b) const {
    StoreLE16(b + layout::kMeasureLength, length);
    StoreLES16(b + layout::kMeasureWidth, width);
    b[layout::kMeasureBeats] = beats;
    b[layout::kMeasureBeatUnit] = beatUnit;
    StoreLE32(b + layout::kMeasureFlags, measureFlags);
}

GridColumn GridColumn::Load(const std::uint8_t* b) {
    // Values must appear in GridColumn's member order: delta, width, durationClasses, extraWidth,
    // refCount, clefCount, keyCount.
    return GridColumn{LoadLE16(b + layout::kColumnDelta),
                      LoadLES16(b + layout::kColumnWidth),
                      LoadLE32(b + layout::kColumnDurationClasses),
                      LoadLES16(b + layout::kColumnExtraWidth),
                      LoadLE16(b + layout::kColumnRefCount),
                      b[layout::kColumnClefCount],
                      b[layout::kColumnKeyCount]};
}
void GridColumn::Store(std::uint8_t* b) const {
    StoreLE16(b + layout::kColumnDelta, delta);
    StoreLES16(b + layout::kColumnWidth, width);
    StoreLE32(b + layout::kColumnDurationClasses, durationClasses);
    StoreLES16(b + layout::kColumnExtraWidth, extraWidth);
    StoreLE16(b + layout::kColumnRefCount, refCount);
    b[layout::kColumnClefCount] = clefCount;
    b[layout::kColumnKeyCount] = keyCount;
}

TempoMark TempoMark::Load(const std::uint8_t* b) {
    // Values must appear in TempoMark's member order: time, dx, dy, quarterTempo, beatUnit, count.
    return TempoMark{LoadLE32(b + layout::kTempoMarkTime), LoadLES16(b + layout::kTempoMarkDx),
                     LoadLES16(b + layout::kTempoMarkDy),  b[layout::kTempoMarkTempo],
                     b[layout::kTempoMarkBeatUnit],        b[layout::kTempoMarkCount]};
}
void TempoMark::Store(std::uint8_t* b) const {
    StoreLE32(b + layout::kTempoMarkTime, time);
    StoreLES16(b + layout::kTempoMarkDx, dx);
    StoreLES16(b + layout::kTempoMarkDy, dy);
    b[layout::kTempoMarkTempo] = quarterTempo;
    b[layout::kTempoMarkBeatUnit] = beatUnit;
    b[layout::kTempoMarkCount] = count;
}

ClefMark ClefMark::Load(const std::uint8_t* b) {
    // Values must appear in ClefMark's member order, glyph first, whatever the byte offsets are.
    return ClefMark{b[layout::kClefMarkGlyph], LoadLE32(b + layout::kClefMarkTime),
                    LoadLES16(b + layout::kClefMarkDx)};
}
void ClefMark::Store(std::uint8_t* b) const {
    b[layout::kClefMarkGlyph] = glyph;
    StoreLE32(b + layout::kClefMarkTime, time);
    StoreLES16(b + layout::kClefMarkDx, dx);
}

const char* KeyName(std::uint8_t key) {
    // Indexed by key code: 0 is "Cb" (seven flats), 7 is "C ", 14 is "C#". One-letter names are
    // padded with a space so every name has two characters.
    static constexpr const char* kNames[15] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F ", "C ",
                                               "G ", "D ", "A ", "E ", "B ", "F#", "C#"};
    // Codes 15 and up, including kNoKey (100), give "".
    return key < 15 ? kNames[key] : "";
}

KeyMark KeyMark::Load(const std::uint8_t* b) {
    return KeyMark{LoadLE32(b + layout::kKeyMarkTime), b[layout::kKeyMarkKey]};
}
void KeyMark::Store(std::uint8_t* b) const {
    StoreLE32(b + layout::kKeyMarkTime, time);
    b[layout::kKeyMarkKey] = key;
}

SpanMark SpanMark::Load(const std::uint8_t* b) {
    // Values must appear in SpanMark's member order: glyph, startTime, endTime, startDx, endDx,
    // dy.
    return SpanMark{b[layout::kSpanMarkGlyph],
                    LoadLE32(b + layout::kSpanMarkStartTime),
                    LoadLE32(b + layout::kSpanMarkEndTime),
                    LoadLES16(b + layout::kSpanMarkStartDx),
                    LoadLES16(b + layout::kSpanMarkEndDx),
                    LoadLES16(b + layout::kSpanMarkDy)};
}
void SpanMark::Store(std::uint8_t* b) const {
    b[layout::kSpanMarkGlyph] = glyph;
    // The byte after the glyph is written as 0; Load never reads it.
    b[layout::kSpanMarkGlyph + 1] = 0;
    StoreLE32(b + layout::kSpanMarkStartTime, startTime);
    StoreLE32(b + layout::kSpanMarkEndTime, endTime);
    StoreLES16(b + layout::kSpanMarkStartDx, startDx);
    StoreLES16(b + layout::kSpanMarkEndDx, endDx);
    StoreLES16(b + layout::kSpanMarkDy, dy);
    // Zeroes from kSpanMarkUnused to the record's end, so no bytes left over from the page's
    // earlier content remain there.
    std::fill(b + layout::kSpanMarkUnused, b + kSpanMarkSize, std::uint8_t{0});
}

} // namespace notation
