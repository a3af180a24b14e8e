#include "notation/score/model/score_records.h"

#include "platform/le_bytes.h"

#include <algorithm>

namespace notation {

using platform::LoadLE16;
using platform::LoadLE32;
using platform::LoadLES16;
using platform::StoreLE16;
using platform::StoreLE32;
using platform::StoreLES16;

std::uint32_t MeasureLength(std::uint32_t beats, std::uint32_t beatUnit) {
    if (beatUnit == 0 || beatUnit > 480) {
        return 0;
    }
    return beats * (480 / beatUnit);
}

MeasureRecord MeasureRecord::Load(const std::uint8_t* b) {
    return MeasureRecord{LoadLE16(b), LoadLES16(b + 2), b[4], b[5], LoadLE32(b + 6)};
}
void MeasureRecord::Store(std::uint8_t* b) const {
    StoreLE16(b, length);
    StoreLES16(b + 2, width);
    b[4] = beats;
    b[5] = beatUnit;
    StoreLE32(b + 6, measureFlags);
}

GridColumn GridColumn::Load(const std::uint8_t* b) {
    return GridColumn{
        LoadLE16(b), LoadLES16(b + 2), LoadLE32(b + 4), LoadLES16(b + 8), LoadLE16(b + 10), b[12],
        b[13]};
}
void GridColumn::Store(std::uint8_t* b) const {
    StoreLE16(b, delta);
    StoreLES16(b + 2, width);
    StoreLE32(b + 4, durationClasses);
    StoreLES16(b + 8, extraWidth);
    StoreLE16(b + 10, refCount);
    b[12] = clefCount;
    b[13] = keyCount;
}

TempoMark TempoMark::Load(const std::uint8_t* b) {
    return TempoMark{LoadLE32(b), LoadLES16(b + 4), LoadLES16(b + 6), b[8], b[9], b[10]};
}
void TempoMark::Store(std::uint8_t* b) const {
    StoreLE32(b, time);
    StoreLES16(b + 4, dx);
    StoreLES16(b + 6, dy);
    b[8] = quarterTempo;
    b[9] = beatUnit;
    b[10] = count;
}

ClefMark ClefMark::Load(const std::uint8_t* b) {
    return ClefMark{b[0], LoadLE32(b + 1), LoadLES16(b + 5)};
}
void ClefMark::Store(std::uint8_t* b) const {
    b[0] = glyph;
    StoreLE32(b + 1, time);
    StoreLES16(b + 5, dx);
}

const char* KeyName(std::uint8_t key) {
    static constexpr const char* kNames[15] = {"Cb", "Gb", "Db", "Ab", "Eb", "Bb", "F ", "C ",
                                               "G ", "D ", "A ", "E ", "B ", "F#", "C#"};
    return key < 15 ? kNames[key] : "";
}

KeyMark KeyMark::Load(const std::uint8_t* b) {
    return KeyMark{LoadLE32(b), b[4]};
}
void KeyMark::Store(std::uint8_t* b) const {
    StoreLE32(b, time);
    b[4] = key;
}

SpanMark SpanMark::Load(const std::uint8_t* b) {
    return SpanMark{b[0],
                    LoadLE32(b + 2),
                    LoadLE32(b + 6),
                    LoadLES16(b + 10),
                    LoadLES16(b + 12),
                    LoadLES16(b + 14)};
}
void SpanMark::Store(std::uint8_t* b) const {
    b[0] = glyph;
    b[1] = 0;
    StoreLE32(b + 2, startTime);
    StoreLE32(b + 6, endTime);
    StoreLES16(b + 10, startDx);
    StoreLES16(b + 12, endDx);
    StoreLES16(b + 14, dy);
    std::fill(b + 16, b + kSpanMarkSize, std::uint8_t{0});
}

} // namespace notation
