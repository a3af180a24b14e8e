// The byte layouts written once for both programs: song records and the suite's
// file head survive a round trip through their bytes, every score record's
// fields tile the record exactly, and the clipboard block reads back as written.

#include "formats/byte_cursor.h"
#include "formats/chunk_walker.h"
#include "formats/clipboard_layout.h"
#include "formats/score_layout.h"
#include "formats/song_layout.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <gtest/gtest.h>
#include <vector>

namespace formats {
namespace {

TEST(SongLayout, RecordsRoundTripThroughTheirBytes) {
    using namespace song;
    const EventRecord events[] = {
        {0, 0, kNoteKind, 0, 0, 0},
        {0x12345678, 0x9ABCDEF0, kPitchWheelKind, 15, 127, 127},
        {kAllBits, kAllBits, 0xFF, 0xFF, 0xFF, 0xFF},
    };
    for (const EventRecord& e : events) {
        std::array<std::uint8_t, kEventSize + 1> bytes{};
        bytes.back() = 0x5A;
        EncodeEvent(bytes.data(), e);
        EXPECT_EQ(DecodeEvent(bytes.data()), e);
        EXPECT_EQ(bytes.back(), 0x5A) << "wrote past the record";
    }
    // Little-endian, fields where the file has them.
    std::array<std::uint8_t, kEventSize> bytes{};
    EncodeEvent(bytes.data(), EventRecord{0x04030201, 0x08070605, 0x90, 9, 10, 11});
    EXPECT_EQ(bytes,
              (std::array<std::uint8_t, kEventSize>{1, 2, 3, 4, 5, 6, 7, 8, 0x90, 9, 10, 11}));

    const MeterEntry meter{7, 8, 0x0102, 0x03040506, kAllBits};
    std::array<std::uint8_t, kMeterEntrySize> m{};
    EncodeMeter(m.data(), meter);
    EXPECT_EQ(DecodeMeter(m.data()), meter);
    EXPECT_EQ(m[2], 0x02);
    EXPECT_EQ(m[4], 0x06);

    // The byte between a map entry's value and its time is written 0.
    std::array<std::uint8_t, kTempoEntrySize> t{};
    t.fill(0xEE);
    EncodeTempo(t.data(), TempoEntry{240, 0x00ABCDEF});
    EXPECT_EQ(t, (std::array<std::uint8_t, kTempoEntrySize>{240, 0, 0xEF, 0xCD, 0xAB, 0}));
    EXPECT_EQ(DecodeTempo(t.data()), (TempoEntry{240, 0x00ABCDEF}));

    std::array<std::uint8_t, kKeyEntrySize> k{};
    k.fill(0xEE);
    EncodeKey(k.data(), KeyEntry{-7, 480});
    EXPECT_EQ(k[0], 0xF9);
    EXPECT_EQ(k[1], 0);
    EXPECT_EQ(DecodeKey(k.data()), (KeyEntry{-7, 480}));

    EXPECT_EQ(kChunkCount, 68);
    EXPECT_EQ(kTrackName + kTrackNameSize, kTrackHeaderSize);
}

TEST(SuiteFileHead, WrittenAndReadBack) {
    const auto head = SuiteFileHead(score::kSignature, 0xBEEF);
    EXPECT_EQ(head, (std::array<std::uint8_t, kFileHeadBytes>{'C', 'M', 'P', 'S', 6, 0, 0, 0, 30, 0,
                                                              0xEF, 0xBE, 0, 0}));
    ByteCursor in(head);
    FileHead read;
    ASSERT_TRUE(ReadFileHead(in, ByteOrder::Little, read));
    EXPECT_EQ(read.chunkCount, 0xBEEF);
    EXPECT_EQ(read.bytes, head);
}

// A record's fields (offset, width) in offset order cover it without a gap or
// an overlap: a mistyped offset shows here before it shows in a file.
struct Field {
    std::size_t offset;
    std::size_t width;
};
void ExpectTiles(const char* what, std::size_t size, const std::vector<Field>& fields) {
    std::size_t at = 0;
    for (const Field& f : fields) {
        EXPECT_EQ(f.offset, at) << what;
        at = f.offset + f.width;
    }
    EXPECT_EQ(at, size) << what;
}

TEST(ScoreLayout, FieldsTileEveryRecord) {
    using namespace score;
    ExpectTiles("symbol entry", kSymbolEntrySize,
                {{kSymbolKind, 2},
                 {kSymbolDelta, 4},
                 {kSymbolDx, 2},
                 {kSymbolAux, 2},
                 {kSymbolY, 2},
                 {kSymbolBoxTop, 2},
                 {kSymbolBoxWidth, 2},
                 {kSymbolBoxHeight, 2},
                 {kSymbolFlags, 4},
                 {kSymbolLine, 1},
                 {kSymbolSpelling, 1},
                 {kSymbolDuration, 2},
                 {kSymbolStatus, 1},
                 {kSymbolData1, 1},
                 {kSymbolData2, 1},
                 {kSymbolChannel, 1},
                 {kSymbolItemCount, 2},
                 {kSymbolDrawLength, 2},
                 {kSymbolDrawOffset, 2}});
    ExpectTiles("measure", kMeasureSize,
                {{kMeasureLength, 2},
                 {kMeasureWidth, 2},
                 {kMeasureBeats, 1},
                 {kMeasureBeatUnit, 1},
                 {kMeasureFlags, 4}});
    ExpectTiles("grid column", kColumnSize,
                {{kColumnDelta, 2},
                 {kColumnWidth, 2},
                 {kColumnDurationClasses, 4},
                 {kColumnExtraWidth, 2},
                 {kColumnRefCount, 2},
                 {kColumnClefCount, 1},
                 {kColumnKeyCount, 1}});
    ExpectTiles("tempo mark", kTempoMarkSize,
                {{kTempoMarkTime, 4},
                 {kTempoMarkDx, 2},
                 {kTempoMarkDy, 2},
                 {kTempoMarkTempo, 1},
                 {kTempoMarkBeatUnit, 1},
                 {kTempoMarkCount, 1}});
    ExpectTiles("clef mark", kClefMarkSize,
                {{kClefMarkGlyph, 1}, {kClefMarkTime, 4}, {kClefMarkDx, 2}});
    ExpectTiles("key mark", kKeyMarkSize, {{kKeyMarkTime, 4}, {kKeyMarkKey, 1}});
    ExpectTiles("span mark", kSpanMarkSize,
                {{kSpanMarkGlyph, 2},
                 {kSpanMarkStartTime, 4},
                 {kSpanMarkEndTime, 4},
                 {kSpanMarkStartDx, 2},
                 {kSpanMarkEndDx, 2},
                 {kSpanMarkDy, 2},
                 {kSpanMarkUnused, 6}});
    ExpectTiles("staff header", kStaffHeaderSize,
                {{kStaffMute, 1},
                 {kStaffChannel, 1},
                 {kStaffVolume, 1},
                 {kStaffTranspose, 1},
                 {kStaffTitle, kStaffTitleSize},
                 {kStaffFlags, 2},
                 {kStaffPosition, 2},
                 {kStaffExtraWords, 4}});
    std::vector<Field> layout;
    for (const LayoutField& f : kPageLayoutFields) {
        layout.push_back({f.offset, f.size});
    }
    ExpectTiles("page-layout block", kPageLayoutBlockSize, layout);
    EXPECT_EQ(kSettingsChunkBytes, 488u);
    EXPECT_EQ(ChunkCount(63), 256u);
}

TEST(ScoreLayout, FlagBitsAreDistinct) {
    using namespace score;
    const std::uint32_t symbolBits[] = {
        kLedgerItems,  kStemLine,    kChordNoteFollows, kChordNotePrecedes, kHeadOtherSide,
        kStemUp,       kTieArcAbove, kAccidentalShown,  kSounding,          kDotted,
        kDoubleDotted, kTiedToNext,  kTiedFromPrevious, kTriplet,           kQuintuplet,
        kSeptuplet,    kBeamFirst,   kBeamMiddle,       kBeamLast,          kBeamMember,
        kStaccato,     kOctaveUp,    kOctaveDown};
    std::uint32_t seen = 0;
    for (std::uint32_t bit : symbolBits) {
        EXPECT_EQ(bit & (bit - 1), 0u) << std::hex << bit << " is one bit";
        EXPECT_EQ(seen & bit, 0u) << std::hex << bit << " only once";
        seen |= bit;
    }
    const std::uint32_t measureBits[] = {kShowsTimeSignature, kKeyChangeInMeasure, kRepeatStart,
                                         kRepeatEnd,          kDoubleBar,          kFinalBar};
    seen = kDurationClassBits;
    for (std::uint32_t bit : measureBits) {
        EXPECT_EQ(seen & bit, 0u) << std::hex << bit;
        seen |= bit;
    }
}

TEST(ClipboardLayout, BlockRoundTrip) {
    const std::string path(clip::kMaxBlockPath, 'p');
    const auto block = clip::EncodeClipboardBlock(0xCAFEF00D, path);
    ASSERT_EQ(block.size(), 4 + path.size() + 1);
    EXPECT_EQ(block.back(), 0);
    const auto back = clip::DecodeClipboardBlock(block);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->clipboardOffset, 0xCAFEF00Du);
    EXPECT_EQ(back->path, path);
    // One character longer than a block may name.
    EXPECT_FALSE(clip::DecodeClipboardBlock(clip::EncodeClipboardBlock(0, path + "p")));
}

} // namespace
} // namespace formats
