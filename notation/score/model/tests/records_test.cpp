// The fixed layouts of the score's records and the tables of symbol kinds,
// durations, keys and tempos.

#include "notation/score/model/duration_table.h"
#include "notation/score/model/mark_lists.h"
#include "notation/score/model/score_records.h"
#include "notation/score/model/symbol_entry.h"
#include "platform/le_bytes.h"

#include <array>
#include <gtest/gtest.h>

namespace notation {
namespace {

// Where each field lands: (offset, width, value read back little-endian).
struct FieldAt {
    // This is the byte offset of the field inside the stored record.
    std::size_t offset;
    // The width is 1, 2 or 4 bytes. Any width other than 1 or 2 is read as 4.
    int width;
    std::uint32_t value;
};

template <std::size_t N>
void ExpectFields(const std::array<std::uint8_t, N>& bytes, std::initializer_list<FieldAt> fields) {
    for (const FieldAt& f : fields) {
        // Multi-byte fields are read little-endian, so a negative int16 reads back as its two's
        // complement; -2 reads as 0xFFFE.
        const std::uint32_t got = f.width == 1   ? bytes[f.offset]
                                  : f.width == 2 ? platform::LoadLE16(&bytes[f.offset])
                                                 : platform::LoadLE32(&bytes[f.offset]);
        EXPECT_EQ(got, f.value) << "offset " << f.offset;
    }
}

// Every SymbolEntry field is stored into a 36-byte record and read back at its offset, then the
// whole record is loaded back and compared.
TEST(RecordLayouts, SymbolEntryFieldsSitAtTheirOffsets) {
    SymbolEntry e;
    e.kind = -2;
    e.delta = 0x01020304;
    e.dx = -5;
    e.aux = 0x0607;
    e.y = 0x0809;
    e.boxTop = -10;
    e.boxWidth = 11;
    e.boxHeight = 12;
    e.flags = 0x00800200;
    e.line = -3;
    // Spelling(4, 6) is stored as the single byte 0x46 at offset 23.
    e.spelling = Spelling(4, 6);
    e.duration = 480;
    e.status = 0x90;
    e.data1 = 60;
    e.data2 = 100;
    e.midiChannel = 9;
    e.itemCount = 2;
    e.drawLength = 18;
    e.drawOffset = 300;
    // The buffer starts zeroed, so fields left unwritten would read 0 rather than garbage.
    std::array<std::uint8_t, 36> bytes{};
    e.Store(bytes.data());
    ExpectFields(bytes, {{0, 2, 0xFFFE},
                         {2, 4, 0x01020304},
                         {6, 2, 0xFFFB},
                         {8, 2, 0x0607},
                         {10, 2, 0x0809},
                         {12, 2, 0xFFF6},
                         {14, 2, 11},
                         {16, 2, 12},
                         {18, 4, 0x800200},
                         {22, 1, 0xFD},
                         {23, 1, 0x46},
                         {24, 2, 480},
                         {26, 1, 0x90},
                         {27, 1, 60},
                         {28, 1, 100},
                         {29, 1, 9},
                         {30, 2, 2},
                         {32, 2, 18},
                         {34, 2, 300}});
    EXPECT_EQ(SymbolEntry::Load(bytes.data()), e);
    EXPECT_EQ(AccidentalGlyph(e.spelling), 85) << "natural";
}

TEST(RecordLayouts, FixedRecordsSitAtTheirOffsets) {
    std::array<std::uint8_t, 10> measure{};
    // A measure is 10 bytes: length, width, beats, beat unit and a 32-bit flags word.
    const MeasureRecord m{1440, -7, 3, 4, 0x80000009};
    m.Store(measure.data());
    ExpectFields(measure, {{0, 2, 1440}, {2, 2, 0xFFF9}, {4, 1, 3}, {5, 1, 4}, {6, 4, 0x80000009}});
    EXPECT_EQ(MeasureRecord::Load(measure.data()), m);

    std::array<std::uint8_t, 14> column{};
    // A grid column is 14 bytes. It holds two 16-bit values, a 32-bit word, two more 16-bit values
    // and two single bytes, in the order of the braced list.
    const GridColumn c{60, 120, 0x80000080, -3, 7, 2, 1};
    c.Store(column.data());
    ExpectFields(column, {{0, 2, 60},
                          {2, 2, 120},
                          {4, 4, 0x80000080},
                          {8, 2, 0xFFFD},
                          {10, 2, 7},
                          {12, 1, 2},
                          {13, 1, 1}});
    EXPECT_EQ(GridColumn::Load(column.data()), c);

    std::array<std::uint8_t, 11> tempo{};
    // The values are consistent with QuarterTempo(8, 120) = 60, which is checked below.
    const TempoMark t{96000, -1, 2, 60, 8, 120};
    t.Store(tempo.data());
    ExpectFields(tempo,
                 {{0, 4, 96000}, {4, 2, 0xFFFF}, {6, 2, 2}, {8, 1, 60}, {9, 1, 8}, {10, 1, 120}});
    EXPECT_EQ(TempoMark::Load(tempo.data()), t);

    std::array<std::uint8_t, 7> clef{};
    const ClefMark cm{52, 0x00010203, -30};
    cm.Store(clef.data());
    ExpectFields(clef, {{0, 1, 52}, {1, 4, 0x00010203}, {5, 2, 0xFFE2}});
    EXPECT_EQ(ClefMark::Load(clef.data()), cm);

    std::array<std::uint8_t, 5> key{};
    const KeyMark km{480, 9};
    km.Store(key.data());
    ExpectFields(key, {{0, 4, 480}, {4, 1, 9}});
    EXPECT_EQ(KeyMark::Load(key.data()), km);

    std::array<std::uint8_t, 22> span{};
    // The 0xAA fill shows that Store writes every byte of the 22. Offset 1 and offsets 16..21 read
    // back as 0 rather than 0xAA.
    span.fill(0xAA);
    const SpanMark sm{116, 100, 900, -4, 5, -6};
    sm.Store(span.data());
    ExpectFields(span, {{0, 1, 116},
                        {1, 1, 0},
                        {2, 4, 100},
                        {6, 4, 900},
                        {10, 2, 0xFFFC},
                        {12, 2, 5},
                        {14, 2, 0xFFFA},
                        {16, 4, 0},
                        {20, 2, 0}});
    EXPECT_EQ(SpanMark::Load(span.data()), sm);
}

// The base durations visible here are 480 for kind 1, 240 for kind 2, 120 for kind 3, 60 for kind
// 4, 30 for kind 5 and 15 for kind 6. Triplets take 2/3, quintuplets 4/5 and septuplets 4/7, each
// rounded down. A dot adds half; a double dot gives 2d - d/4.
TEST(DurationTable, ModifiersApplyInOrderAndRoundDown) {
    struct Case {
        int kind;
        std::uint32_t flags;
        std::uint32_t ticks;
    };
    // For a double-dotted kind 6, 2*15 - 15/4 = 30 - 3 = 27. For a kind 4 quintuplet, 60*4/5 = 48.
    // For a kind 6 triplet, 15*2/3 = 10. When the flags combine, dotted wins over triplet, and
    // triplet wins over quintuplet.
    const Case cases[] = {
        {1, 0, 480},
        {3, kTriplet, 80},       // a quarter triplet
        {5, kSeptuplet, 17},     // a 16th septuplet: 120 / 7
        {2, kDotted, 360},       // a dotted half
        {3, kDoubleDotted, 210}, // 240 - 30
        {6, kDoubleDotted, 27},  // 30 - 15 / 4 = 30 - 3
        {4, kQuintuplet, 48},
        {6, kTriplet, 10},
        {6, kSeptuplet, 8},           // 60 / 7
        {3, kDotted | kTriplet, 180}, // the first modifier wins
        {3, kTriplet | kQuintuplet, 80},
        {21, kDotted, 180}, // rests as notes
        {27, 0, 120},       // cross-head notes as notes
        {10, kDotted, 0},   // a clef has no duration
        {0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SymbolDuration(c.kind, c.flags), c.ticks)
            << "kind " << c.kind << " flags " << c.flags;
    }
}

TEST(DurationTable, KindsHaveTheirClassAndGlyph) {
    struct Case {
        int kind;
        SymbolClass symbolClass;
        std::uint8_t glyph;
    };
    // Kinds 88 and 219 fall outside every class. Kind 500 still maps to Mark, with glyph 0.
    const Case cases[] = {
        {1, SymbolClass::Note, 33},           {6, SymbolClass::Note, 38},
        {9, SymbolClass::Accidental, 85},     {13, SymbolClass::Clef, 54},
        {15, SymbolClass::KeySignature, 182}, {19, SymbolClass::Rest, 39},
        {30, SymbolClass::CrossNote, 50},     {33, SymbolClass::Accidental, 84},
        {34, SymbolClass::Accidental, 83},    {37, SymbolClass::Dynamic, 106},
        {44, SymbolClass::Dynamic, 111},      {47, SymbolClass::DynamicRamp, 181},
        {49, SymbolClass::MeasureMark, 93},   {54, SymbolClass::Mark, 100},
        {58, SymbolClass::SpanMark, 147},     {66, SymbolClass::Mark, 135},
        {68, SymbolClass::MeasureMark, 95},   {69, SymbolClass::Mark, 151},
        {81, SymbolClass::Mark, 131},         {82, SymbolClass::Tool, 185},
        {83, SymbolClass::Tool, 0},           {87, SymbolClass::Mark, 189},
        {200, SymbolClass::Mark, 0},          {201, SymbolClass::Tool, 0},
        {207, SymbolClass::Mark, 0},          {213, SymbolClass::Mark, 0},
        {218, SymbolClass::Tool, 0},          {500, SymbolClass::Mark, 0},
        {88, SymbolClass::None, 0},           {219, SymbolClass::None, 0},
    };
    for (const Case& c : cases) {
        const SymbolKindInfo info = KindInfo(c.kind);
        EXPECT_EQ(info.symbolClass, c.symbolClass) << "kind " << c.kind;
        EXPECT_EQ(info.glyph, c.glyph) << "kind " << c.kind;
    }
}

TEST(ScoreTables, KeyNamesTemposAndMeasureLengths) {
    // Index 7 is C, with flats below it and sharps above. One-letter names are padded with a space
    // to two characters, and kNoKey gives the empty string.
    EXPECT_STREQ(KeyName(0), "Cb");
    EXPECT_STREQ(KeyName(6), "F ");
    EXPECT_STREQ(KeyName(7), "C ");
    EXPECT_STREQ(KeyName(14), "C#");
    EXPECT_STREQ(KeyName(kNoKey), "");

    struct Tempo {
        std::uint32_t unit, count, quarter;
    };
    // The quarter tempo is count * 4 / unit: 120 eighths is 60, 50 halves is 100 and 90 at unit 3
    // is 120. A whole-note count of 255 gives 255 rather than four times the count, and unit 0
    // gives 0.
    for (const Tempo& t :
         {Tempo{8, 120, 60}, Tempo{2, 50, 100}, Tempo{4, 100, 100}, Tempo{3, 90, 120},
          Tempo{16, 200, 50}, Tempo{1, 255, 255}, Tempo{0, 100, 0}}) {
        EXPECT_EQ(QuarterTempo(t.unit, t.count), t.quarter) << t.unit << "/" << t.count;
    }
    // A measure is beats * 480 / unit: 6/8 gives 6*60 = 360 and 5/32 gives 5*15 = 75. Units 0 and
    // 512 both give 0.
    EXPECT_EQ(MeasureLength(4, 4), 480u);
    EXPECT_EQ(MeasureLength(6, 8), 360u);
    EXPECT_EQ(MeasureLength(3, 2), 720u);
    EXPECT_EQ(MeasureLength(5, 32), 75u);
    EXPECT_EQ(MeasureLength(4, 0), 0u);
    EXPECT_EQ(MeasureLength(4, 512), 0u);
}

} // namespace
} // namespace notation
