// The music face is checked the way the notation code uses it: every character the
// suite draws exists, and its ink lies where the drawing rules put the staff
// around it. Rows are counted down from the top of the character cell; the
// reference line is row 37 (row 32 for the line-mark characters). Inside a note or
// rest cell the staff line a head belongs to occupies row 36.

#include "platform/files.h"
#include "platform/font.h"
#include "platform/message_numbers.h"
#include "platform/tests/glyph_raster.h"
#include "platform/tests/private_tmpdir_env.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include <vector>

namespace platform {
namespace {

namespace fs = std::filesystem;
using test::GlyphRaster;
using test::InkMap;
using test::PixelBox;

const auto* const kTmpDir =
    ::testing::AddGlobalTestEnvironment(new test::PrivateTmpDir("font_test"));

constexpr int kRef = 37;

// Every character code the suite draws with the music face.
std::vector<int> UsedCodes() {
    std::vector<int> codes;
    auto range = [&codes](int first, int last) {
        for (int c = first; c <= last; ++c) {
            codes.push_back(c);
        }
    };
    range(32, 78);   // blank, notes, rests, cross-head notes, clefs, flags, heads, time digits
    range(81, 96);   // accidentals, stem-down and cross-head notes, barline signs
    range(98, 112);  // pedal, segno, D.C., D.S., coda, dynamics, sf
    range(114, 135); // fermatas, octave signs, measure digits, marks
    range(139, 147);
    range(149, 153);
    range(157, 167);
    range(169, 185);
    range(188, 189);
    return codes;
}

class MusicFontTest : public ::testing::Test {
protected:
    // The font this build made, whatever an earlier installation left elsewhere.
    static void SetUpTestSuite() {
        ::setenv("SONAVEL_FONT_DIR", SONAVEL_FONT_BUILD_DIR, 1);
        widths_ = new FontWidths(MusicGlyphWidths());
        raster_ = new GlyphRaster(MusicFontPath(), kMusicPixelSize);
    }
    static void TearDownTestSuite() {
        ::unsetenv("SONAVEL_FONT_DIR");
        delete raster_;
        delete widths_;
    }
    static int W(int code) { return widths_->widths[static_cast<std::size_t>(code)]; }
    static InkMap Ink(int code) {
        return raster_->render(MusicCodePoint(static_cast<std::uint8_t>(code)));
    }

    static FontWidths* widths_;
    static GlyphRaster* raster_;
};
FontWidths* MusicFontTest::widths_ = nullptr;
GlyphRaster* MusicFontTest::raster_ = nullptr;

TEST_F(MusicFontTest, FileIsMeasuredAtTheSuitesSize) {
    ASSERT_EQ(widths_->error, 0) << widths_->path;
    EXPECT_EQ(fs::path(widths_->path).filename(), kMusicFontFile);
    EXPECT_EQ(fs::path(widths_->path).parent_path(), fs::path(SONAVEL_FONT_BUILD_DIR));
    ASSERT_TRUE(raster_->ok());
    EXPECT_EQ(raster_->familyName(), kMusicFamily);
    // The cell is 78 pixels with the reference line 37 pixels below its top.
    EXPECT_EQ(raster_->ascent(), kMusicAscent);
    EXPECT_EQ(raster_->ascent() + raster_->descent(), kMusicPixelSize);
}

TEST_F(MusicFontTest, EveryUsedCodeHasAGlyphWithAnAdvance) {
    for (int code : UsedCodes()) {
        EXPECT_TRUE(raster_->maps(MusicCodePoint(static_cast<std::uint8_t>(code)))) << code;
        EXPECT_GT(W(code), 0) << code;
        if (code != 32) {
            EXPECT_FALSE(Ink(code).box().empty()) << code;
        }
    }
    // Printable codes are also reachable as Latin-1 characters; control codes not.
    for (int code : {35, 81, 93, 165, 179}) {
        EXPECT_TRUE(raster_->maps(char32_t(code))) << code;
    }
    EXPECT_FALSE(raster_->maps(char32_t(150)));
    // The blank that pads patch marks has width and no ink.
    EXPECT_TRUE(Ink(32).box().empty());
    // Codes the suite never draws are not mapped and measure 0.
    for (int code : {0, 1, 31, 79, 80, 97, 113, 136, 154, 168, 186, 187, 190, 255}) {
        EXPECT_FALSE(raster_->maps(MusicCodePoint(static_cast<std::uint8_t>(code)))) << code;
        EXPECT_EQ(W(code), 0) << code;
    }
}

TEST_F(MusicFontTest, InkStaysInsideTheCharacterCell) {
    for (int code : UsedCodes()) {
        const PixelBox box = Ink(code).box();
        if (!box.empty()) {
            EXPECT_GE(box.top, 0) << code;
            EXPECT_LT(box.bottom, kMusicPixelSize) << code;
        }
    }
}

// The widths the layout and the renderer take as metrics, for a 7-pixel staff step.
TEST_F(MusicFontTest, MetricWidthsFitTheStaffStep) {
    // Note head: stems stand at x 10 (up) and x 0 (down), a displaced head 10 to
    // the right; W[35] is the head's box and the partial beam (W['=']).
    EXPECT_GE(W(35), 10);
    EXPECT_LE(W(35), 12);
    EXPECT_EQ(W('='), W(35));
    EXPECT_EQ(W(62), W(35));
    // Barline pens: thick W['['], thin W[96].
    EXPECT_EQ(W('['), 3);
    EXPECT_EQ(W(96), 1);
    // Room for a clef change: as wide as the widest clef's ink.
    for (int clef : {51, 52, 53, 54}) {
        EXPECT_GT(W(53), Ink(clef).box().right) << clef;
    }
    EXPECT_GE(W(53), 14);
    EXPECT_LE(W(53), 24);
    // Time-signature digits share one width that holds each digit.
    for (int code = 'E'; code <= 'N'; ++code) {
        EXPECT_EQ(W(code), W(69)) << code;
    }
    EXPECT_GE(W(69), 9);
    EXPECT_LE(W(69), 14);
    // Key-signature accidentals are set W['Q'], W['R'], W['U'] + 1 apart.
    EXPECT_GE(W(81), 7);
    EXPECT_LE(W(81), 11);
    EXPECT_GE(W(82), 6);
    EXPECT_LE(W(82), W(81));
    // The header: clef, seven accidentals and a two-digit time signature.
    const int headerW = 2 * W('E') + 7 * W('Q') + W('5') + 2;
    EXPECT_GE(headerW, 80);
    EXPECT_LE(headerW, 130);
    // Tempo and patch marks: the "note =" glyph stands left of its column by its
    // width; the hit box of a patch mark is the sign and one digit.
    EXPECT_GE(W(165), 12);
    EXPECT_LE(W(165), 20);
    EXPECT_GE(W(166), W(165));
    EXPECT_GE(W(179), 8);
    EXPECT_LE(W(179), 14);
    EXPECT_GE(W(169), 5);
    EXPECT_LE(W(169), 8);
    EXPECT_EQ(W(32), W(169));
}

// Where each character's ink must lie. Rows from the cell top, columns from the
// drawing x; a bound of kAny is not checked.
constexpr int kAny = -1000;
struct Range {
    int lo = kAny;
    int hi = kAny;
};
struct InkCase {
    int code;
    const char* what;
    Range top, bottom, left, right;
};

// Note heads centre on the staff line of their reference (row 36); stems reach 24
// pixels beyond the reference (rows 13 and 61); accidentals centre on row 37 (a
// key signature's line) or row 36 (a note's line). Rests are drawn for the middle
// line, so their staff is rows 22-50. Clefs hang from a cell top 8 pixels above the
// staff (lines 8-36), barline signs from 9 above (lines 9-37); time digits span two
// spaces from a cell top 30 above their middle line. Marks lie in their hit boxes.
const InkCase kInkCases[] = {
    // Heads and whole notes: about 8 rows tall around row 36.5, from x 0.
    {33, "whole note", {32, 34}, {39, 41}, {0, 1}, {10, 13}},
    {61, "black head", {32, 34}, {39, 41}, {0, 1}, {9, 10}},
    {62, "half head", {32, 34}, {39, 41}, {0, 1}, {9, 10}},
    {63, "cross head", {32, 34}, {39, 41}, {0, 1}, {9, 10}},
    {45, "whole cross", {32, 34}, {39, 41}, {0, 1}, {10, 13}},
    // Stems up end at row 13; flags of stem-up notes stand right of the stem.
    {34, "half up", {12, 14}, {39, 41}, {0, 1}, {10, 10}},
    {35, "quarter up", {12, 14}, {39, 41}, {0, 1}, {10, 10}},
    {36, "eighth up", {12, 14}, {39, 41}, {0, 1}, {14, 18}},
    {37, "16th up", {12, 14}, {39, 41}, {0, 1}, {14, 18}},
    {38, "32nd up", {12, 14}, {39, 41}, {0, 1}, {14, 18}},
    {46, "cross half up", {12, 14}, {39, 41}, {0, 1}, {10, 10}},
    {47, "cross quarter up", {12, 14}, {39, 41}, {0, 1}, {10, 10}},
    {48, "cross eighth up", {12, 14}, {39, 41}, {0, 1}, {14, 18}},
    {49, "cross 16th up", {12, 14}, {39, 41}, {0, 1}, {14, 18}},
    {50, "cross 32nd up", {12, 14}, {39, 41}, {0, 1}, {14, 18}},
    // Stems down end at row 61 (last ink row 60).
    {64, "half down", {32, 34}, {59, 61}, {0, 0}, {9, 10}},
    {65, "quarter down", {32, 34}, {59, 61}, {0, 0}, {9, 10}},
    {66, "eighth down", {32, 34}, {59, 61}, {0, 0}, {9, 10}},
    {67, "16th down", {32, 34}, {59, 61}, {0, 0}, {9, 10}},
    {68, "32nd down", {32, 34}, {59, 61}, {0, 0}, {9, 10}},
    {86, "cross half down", {32, 34}, {59, 61}, {0, 0}, {9, 10}},
    {87, "cross quarter down", {32, 34}, {59, 61}, {0, 0}, {9, 10}},
    {88, "cross eighth down", {32, 34}, {59, 61}, {0, 0}, {9, 10}},
    {89, "cross 16th down", {32, 34}, {59, 61}, {0, 0}, {9, 10}},
    {90, "cross 32nd down", {32, 34}, {59, 61}, {0, 0}, {9, 10}},
    // Separate flags: drawn at (stem x, stem end + 21) up and (stem x, end - 21)
    // down, so they meet the stem at row 16 and row 58.
    {55, "eighth flag up", {15, 17}, {30, 34}, {0, 1}, {5, 8}},
    {56, "16th flag up", {15, 17}, {32, 36}, {0, 1}, {5, 8}},
    {57, "32nd flag up", {15, 17}, {34, 38}, {0, 1}, {5, 8}},
    {58, "eighth flag down", {39, 43}, {56, 58}, {0, 1}, {5, 8}},
    {59, "16th flag down", {37, 41}, {56, 58}, {0, 1}, {5, 8}},
    {60, "32nd flag down", {35, 39}, {56, 58}, {0, 1}, {5, 8}},
    // Rests inside the staff of rows 22-50.
    {39, "whole rest", {28, 30}, {32, 34}, {0, 1}, {9, 11}},
    {40, "half rest", {31, 33}, {35, 37}, {0, 1}, {9, 11}},
    {41, "quarter rest", {23, 27}, {44, 47}, {0, 2}, {kAny, kAny}},
    {42, "eighth rest", {29, 32}, {42, 45}, {0, 2}, {kAny, kAny}},
    {43, "16th rest", {29, 32}, {49, 51}, {0, 2}, {kAny, kAny}},
    {44, "32nd rest", {22, 25}, {49, 51}, {0, 2}, {kAny, kAny}},
    {162, "whole rest with ledger", {28, 30}, {32, 34}, {0, 1}, {kAny, kAny}},
    {163, "half rest with ledger", {31, 33}, {36, 38}, {0, 1}, {kAny, kAny}},
    // Clefs: treble from above the staff to below it, alto spanning it.
    {51, "treble clef", {0, 3}, {42, 47}, {0, 2}, {kAny, kAny}},
    {52, "bass clef", {7, 10}, {27, 30}, {0, 2}, {kAny, kAny}},
    {53, "alto clef", {7, 9}, {35, 37}, {0, 2}, {kAny, kAny}},
    {54, "percussion clef", {14, 17}, {28, 30}, {kAny, kAny}, {kAny, kAny}},
    // Accidentals.
    {81, "sharp", {25, 28}, {46, 49}, {0, 1}, {kAny, kAny}},
    {83, "double sharp", {32, 34}, {40, 42}, {0, 1}, {kAny, kAny}},
    {85, "natural", {25, 28}, {46, 49}, {0, 1}, {kAny, kAny}},
    {82, "flat", {22, 26}, {40, 43}, {0, 1}, {kAny, kAny}},
    {84, "double flat", {22, 26}, {40, 43}, {0, 1}, {kAny, kAny}},
    // Barline signs: repeat dots in the spaces around row 23, clear of the strokes
    // the renderer draws (start: x 0-4; end: the last 6 columns), one 3-pixel dot
    // each side of the middle line (row 23).
    {92, "start repeat", {18, 18}, {28, 28}, {6, 6}, {8, 8}},
    {93, "end repeat", {18, 18}, {28, 28}, {1, 1}, {3, 3}},
    // Ledger line: one row on row 36, 3 pixels beyond a head drawn 5 to the right.
    {150, "ledger line", {36, 36}, {36, 36}, {2, 2}, {18, 18}},
    // Dot: centred on the head's row, half a pixel right of its x.
    {135, "dot", {35, 35}, {37, 38}, {-1, -1}, {1, 2}},
    // Tempo notes stand on the reference, at most 16 rows tall.
    {164, "tempo dotted quarter", {21, 22}, {36, 36}, {0, 0}, {kAny, kAny}},
    {165, "tempo quarter", {21, 22}, {36, 36}, {0, 0}, {kAny, kAny}},
    {166, "tempo dotted eighth", {21, 22}, {36, 36}, {0, 0}, {kAny, kAny}},
    {167, "tempo eighth", {21, 22}, {36, 36}, {0, 0}, {kAny, kAny}},
    {179, "patch sign", {28, 28}, {36, 36}, {0, 1}, {kAny, kAny}},
};

TEST_F(MusicFontTest, InkLiesWherePlacementExpectsIt) {
    auto within = [](int value, Range r) {
        return (r.lo == kAny || value >= r.lo) && (r.hi == kAny || value <= r.hi);
    };
    for (const InkCase& c : kInkCases) {
        SCOPED_TRACE(::testing::Message() << c.code << " " << c.what);
        const PixelBox box = Ink(c.code).box();
        ASSERT_FALSE(box.empty());
        EXPECT_TRUE(within(box.top, c.top)) << "top " << box.top;
        EXPECT_TRUE(within(box.bottom, c.bottom)) << "bottom " << box.bottom;
        EXPECT_TRUE(within(box.left, c.left)) << "left " << box.left;
        EXPECT_TRUE(within(box.right, c.right)) << "right " << box.right;
    }
}

TEST_F(MusicFontTest, HeadsCentreOnTheReferenceLine) {
    for (int code : {33, 34, 35, 36, 37, 38, 45, 46, 47, 48, 49, 50, 61,
                     62, 63, 64, 65, 66, 67, 68, 86, 87, 88, 89, 90}) {
        // The head is the first run of rows, from above, with ink on both sides
        // (hollow heads too): left of x 4, clear of a down stem, and right of x 6;
        // stems and flags are a few pixels wide.
        const InkMap ink = Ink(code);
        auto wide = [&ink](int row) {
            return ink.anyIn(1, 3, row, row) && ink.anyIn(7, 11, row, row);
        };
        int top = 25;
        while (top < 48 && !wide(top)) {
            ++top;
        }
        int bottom = top;
        while (wide(bottom + 1)) {
            ++bottom;
        }
        const double centre = (top + bottom + 1) / 2.0;
        EXPECT_NEAR(centre, kRef - 0.5, 1.0) << code;
        EXPECT_GE(bottom - top + 1, 5) << code;
        EXPECT_LE(bottom - top + 1, 9) << code;
    }
}

TEST_F(MusicFontTest, StemsRunFromTheHeadToTheirEnd) {
    const std::initializer_list<int> up = {34, 35, 36, 37, 38, 46, 47, 48, 49, 50};
    const std::initializer_list<int> down = {64, 65, 66, 67, 68, 86, 87, 88, 89, 90};
    for (int code : up) {
        const InkMap ink = Ink(code);
        for (int row = 14; row <= 34; ++row) {
            EXPECT_TRUE(ink.at(10, row)) << code << " row " << row;
        }
        EXPECT_FALSE(ink.anyIn(0, 9, 13, 28)) << code; // nothing left of an up stem
    }
    for (int code : down) {
        const InkMap ink = Ink(code);
        for (int row = 39; row <= 60; ++row) {
            EXPECT_TRUE(ink.at(0, row)) << code << " row " << row;
        }
    }
    // Flags start at the stem's end and go right.
    for (int code : {36, 37, 38, 48, 49, 50}) {
        EXPECT_TRUE(Ink(code).anyIn(11, 12, 13, 15)) << code;
    }
    for (int code : {66, 67, 68, 88, 89, 90}) {
        EXPECT_TRUE(Ink(code).anyIn(1, 3, 57, 60)) << code;
    }
    // More flags, more ink beside the stem.
    auto flagPixels = [this](int code, int top, int bottom, int left) {
        int n = 0;
        const InkMap ink = Ink(code);
        for (int row = top; row <= bottom; ++row) {
            for (int x = left; x < left + 10; ++x) {
                n += ink.at(x, row) ? 1 : 0;
            }
        }
        return n;
    };
    EXPECT_LT(flagPixels(36, 13, 35, 11), flagPixels(37, 13, 35, 11));
    EXPECT_LT(flagPixels(37, 13, 35, 11), flagPixels(38, 13, 35, 11));
    EXPECT_LT(flagPixels(66, 38, 61, 1), flagPixels(67, 38, 61, 1));
    EXPECT_LT(flagPixels(67, 38, 61, 1), flagPixels(68, 38, 61, 1));
}

TEST_F(MusicFontTest, ClefsSitOnTheirLines) {
    // Treble clef: its curl winds around the G line, the second line from the
    // bottom (row 29 in the clef's cell): the lowest enclosed hole is centred there.
    const std::vector<test::Region> holes = Ink(51).holes();
    ASSERT_FALSE(holes.empty());
    const auto lowest = std::max_element(
        holes.begin(), holes.end(),
        [](const test::Region& a, const test::Region& b) { return a.row < b.row; });
    EXPECT_NEAR(lowest->row, 29.5, 2.0);
    // Bass clef: its two dots lie in the spaces around the F line (row 15).
    std::vector<test::Region> parts = Ink(52).inkRegions();
    ASSERT_GE(parts.size(), 3u);
    const test::Region& upper = parts[1].row < parts[2].row ? parts[1] : parts[2];
    const test::Region& lower = parts[1].row < parts[2].row ? parts[2] : parts[1];
    EXPECT_NEAR(upper.row, 12.0, 1.5);
    EXPECT_NEAR(lower.row, 19.0, 1.5);
    EXPECT_NEAR((upper.row + lower.row) / 2, 15.5, 1.0);
    EXPECT_GT(upper.box.left, parts[0].box.right - 3); // right of the body
    // Alto and percussion clefs centre on the middle line (row 22).
    EXPECT_NEAR(Ink(53).box().centreRow(), 22.5, 1.0);
    EXPECT_NEAR(Ink(54).box().centreRow(), 22.5, 1.0);
}

TEST_F(MusicFontTest, AccidentalsCentreOnTheReferenceAndFitTheirWidth) {
    for (int code : {81, 83, 85}) {
        EXPECT_NEAR(Ink(code).box().centreRow(), kRef, 1.0) << code;
    }
    // A flat's bowl, the widest part of its lower half, surrounds the reference.
    for (int code : {82, 84}) {
        const InkMap ink = Ink(code);
        EXPECT_TRUE(ink.anyIn(0, 20, kRef - 1, kRef + 1)) << code;
        EXPECT_NEAR(ink.box().bottom, kRef + 4, 1.5) << code;
    }
    // A chord's accidental stands W[a] + 1 left of its head: its ink must end
    // inside its advance.
    for (int code : {81, 82, 83, 84, 85, 132}) {
        EXPECT_LT(Ink(code).box().right, W(code)) << code;
        EXPECT_GE(Ink(code).box().left, 0) << code;
    }
}

TEST_F(MusicFontTest, DigitsSpanTheirRows) {
    for (int d = 0; d < 10; ++d) {
        // Time-signature digits fill two spaces around their reference line.
        const PixelBox time = Ink('E' + d).box();
        EXPECT_NEAR(time.top, 30, 1) << d;
        EXPECT_NEAR(time.bottom, 44, 1) << d;
        EXPECT_GE(time.left, 0) << d;
        EXPECT_LT(time.right, W(69)) << d;
        // Measure-number, tuplet and tempo digits stand on the reference.
        for (int base : {118, 169}) {
            const PixelBox small = Ink(base + d).box();
            EXPECT_EQ(small.bottom, kRef - 1) << base + d;
            EXPECT_GE(small.top, kRef - 10) << base + d;
            EXPECT_LE(small.top, kRef - 7) << base + d;
            EXPECT_GE(small.left, 0) << base + d;
            EXPECT_LT(small.right, W(base + d)) << base + d;
        }
    }
}

TEST_F(MusicFontTest, LineMarksCentreOnTheirLine) {
    // Octave and trill signs end where their line begins (right-aligned on it).
    for (int code : {116, 117, 147}) {
        const PixelBox box = Ink(code).box();
        EXPECT_NEAR(box.centreRow(), kLineMarkAscent, 2.0) << code;
        EXPECT_LE(box.height(), 14) << code;
        EXPECT_LT(box.right, W(code)) << code;
        EXPECT_GE(box.left, 0) << code;
    }
    // The printed trill wave is repeated at its advance: each copy reaches its
    // neighbours.
    const PixelBox wave = Ink(184).box();
    EXPECT_NEAR(wave.centreRow(), kLineMarkAscent, 1.0);
    EXPECT_LE(wave.left, 0);
    EXPECT_GE(wave.right, W(184) - 1);
}

TEST_F(MusicFontTest, TempoAndPatchMarksLeaveRoomForTheirNumber) {
    // The number follows at the glyph's advance: the note and its "=" end before.
    for (int code : {164, 165, 166, 167}) {
        EXPECT_LT(Ink(code).box().right, W(code)) << code;
        EXPECT_GE(Ink(code).box().height(), 14) << code;
    }
    EXPECT_LT(Ink(179).box().right, W(179));
}

// Marks are drawn at the pointer's row; their ink lies in the hit box the
// placement gives their kind (rows from the reference, within 2 pixels).
struct MarkCase {
    int code;
    int boxTop;
    int boxHeight;
};
const MarkCase kMarkCases[] = {
    {98, -13, 14},
    {99, -12, 9},
    {104, -7, 14},
    {105, -7, 14},
    {106, -7, 14},
    {107, -7, 8},
    {109, -11, 17},
    {110, -11, 17},
    {111, -11, 17},
    {180, -9, 6},
    {181, -9, 6},
    {128, -12, 12},
    {101, -9, 9},
    {102, -9, 9},
    {103, -9, 9},
    {100, -9, 9},
    {152, -9, 9},
    {157, -10, 10},
    {151, -10, 10},
    {159, -10, 10},
    {143, -12, 12},
    {145, -12, 12},
    {142, -12, 12},
    {144, -12, 12},
    {146, -12, 12},
    {158, -12, 12},
    {129, -6, 7},
    {130, -6, 7},
    {134, -1, 3},
    {135, -2, 4},
    {160, -5, 5},
    {149, -5, 5},
    {132, -5, 10},
    {141, -5, 5},
    {153, -5, 5},
    {140, -5, 5},
    {131, -5, 5},
    {133, 0, 5},
    {139, 0, 5},
    {115, 0, 8},
    {114, -8, 8},
    {188, -7, 5},
    {189, -10, 8},
    // mf and sf: the hit box covers the letters' x-height; the f reaches out as in f.
    {108, -11, 17},
    {112, -11, 17},
};

TEST_F(MusicFontTest, MarksLieInTheirHitBoxes) {
    for (const MarkCase& c : kMarkCases) {
        const PixelBox box = Ink(c.code).box();
        const int top = kRef + c.boxTop;
        const int bottom = top + c.boxHeight;
        EXPECT_GE(box.top, top - 2) << c.code;
        EXPECT_LE(box.bottom, bottom + 2) << c.code;
        if (c.code != 135) { // the dot is centred half a pixel right of its x
            EXPECT_GE(box.left, 0) << c.code;
        }
    }
}

// ---- The text face ------------------------------------------------------------------

TEST(TextFontTest, CellIsItsPixelSizeAndCoversWindows1252) {
    ::setenv("SONAVEL_FONT_DIR", SONAVEL_FONT_BUILD_DIR, 1);
    const FontWidths text = TextGlyphWidths();
    ::unsetenv("SONAVEL_FONT_DIR");
    ASSERT_EQ(text.error, 0) << text.path;
    GlyphRaster raster(text.path, kTextPixelSize);
    ASSERT_TRUE(raster.ok());
    EXPECT_EQ(raster.familyName(), kTextFamily);
    EXPECT_EQ(raster.ascent() + raster.descent(), kTextPixelSize);
    // Letters fit the 16-pixel cell: a capital and a descender stay inside.
    const PixelBox capital = raster.render(U'H').box();
    const PixelBox descender = raster.render(U'g').box();
    EXPECT_GE(capital.top, 0);
    EXPECT_LT(descender.bottom, kTextPixelSize);
    EXPECT_GE(capital.height(), 8);
    for (int code : {int('A'), int('z'), int('0'), int(' '), 0x80 /* euro */, 0x85 /* ellipsis */,
                     0xE9, 0xFF}) {
        EXPECT_GT(text.widths[static_cast<std::size_t>(code)], 0) << code;
    }
    for (int code : {0, 0x0A, 0x7F, 0x81, 0x8D}) {
        EXPECT_EQ(text.widths[static_cast<std::size_t>(code)], 0) << code;
    }
    EXPECT_LT(text.widths['i'], text.widths['M']); // a proportional face
}

// ---- Finding the files and failing ----------------------------------------------------

class FontFailureTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::path(std::getenv("TMPDIR")) /
                  ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::create_directories(folder_);
        ::setenv("SONAVEL_FONT_DIR", folder_.c_str(), 1);
        ClearFileFaults();
    }
    void TearDown() override {
        ::unsetenv("SONAVEL_FONT_DIR");
        ClearFileFaults();
    }
    static void CopyBuilt(std::string_view from, std::string_view to, const fs::path& folder) {
        fs::copy_file(fs::path(SONAVEL_FONT_BUILD_DIR) / from, folder / to,
                      fs::copy_options::overwrite_existing);
    }
    fs::path folder_;
};

TEST_F(FontFailureTest, MissingFileIsMessageTenWithFileNotFound) {
    const FontWidths music = MusicGlyphWidths();
    EXPECT_EQ(music.error, msg::kCannotOpenFile);
    EXPECT_EQ(music.path, (folder_ / kMusicFontFile).string());
    EXPECT_EQ(GetLastFileError(), dos::kFileNotFound);
    const FontWidths text = TextGlyphWidths();
    EXPECT_EQ(text.error, msg::kCannotOpenFile);
    EXPECT_EQ(text.path, (folder_ / kTextFontFile).string());
}

TEST_F(FontFailureTest, MissingFolderIsPathNotFound) {
    ::setenv("SONAVEL_FONT_DIR", (folder_ / "absent").c_str(), 1);
    EXPECT_EQ(MusicGlyphWidths().error, msg::kCannotOpenFile);
    EXPECT_EQ(GetLastFileError(), dos::kPathNotFound);
}

TEST_F(FontFailureTest, ReadFailureIsMessageTenWithTheReadError) {
    CopyBuilt(kMusicFontFile, kMusicFontFile, folder_);
    InjectFileFault(std::string(kMusicFontFile), FileOp::Read, 1, FaultKind::Fail, dos::kReadFault);
    EXPECT_EQ(MusicGlyphWidths().error, msg::kCannotOpenFile);
    EXPECT_EQ(GetLastFileError(), dos::kReadFault);
    EXPECT_EQ(FiredFileFaults(), 1);
    // The file itself is fine: the next start-up reads it.
    EXPECT_EQ(MusicGlyphWidths().error, 0);
}

TEST_F(FontFailureTest, FileThatIsNotTheSuitesFontIsMessageSeven) {
    {
        std::ofstream junk(folder_ / kMusicFontFile, std::ios::binary);
        junk << "OTTO this is not a font at all";
    }
    EXPECT_EQ(MusicGlyphWidths().error, msg::kUnknownFileKind);
    { std::ofstream empty(folder_ / kMusicFontFile, std::ios::binary | std::ios::trunc); }
    EXPECT_EQ(MusicGlyphWidths().error, msg::kUnknownFileKind);
    // A real font of another family in the music font's place.
    CopyBuilt(kTextFontFile, kMusicFontFile, folder_);
    EXPECT_EQ(MusicGlyphWidths().error, msg::kUnknownFileKind);
    CopyBuilt(kMusicFontFile, kTextFontFile, folder_);
    EXPECT_EQ(TextGlyphWidths().error, msg::kUnknownFileKind);
}

TEST_F(FontFailureTest, FolderChoiceOrder) {
    const fs::path prefix = folder_ / "prefix";
    const fs::path install = folder_ / "install";
    const fs::path build = folder_ / "build";
    const fs::path prefixFonts = prefix / "share/sonavel/fonts";
    for (const fs::path& dir : {prefixFonts, install, build}) {
        fs::create_directories(dir);
    }
    auto choose = [&](const char* env) {
        return ChooseFontDirectory(env, prefix.string(), install.string(), build.string());
    };
    // Nothing holds the font: the install folder, so the error names it.
    EXPECT_EQ(choose(nullptr), install.string());
    std::ofstream(build / kMusicFontFile) << "x";
    EXPECT_EQ(choose(nullptr), build.string());
    std::ofstream(install / kMusicFontFile) << "x";
    EXPECT_EQ(choose(nullptr), install.string());
    std::ofstream(prefixFonts / kMusicFontFile) << "x";
    EXPECT_EQ(choose(nullptr), prefixFonts.string());
    EXPECT_EQ(choose(""), prefixFonts.string());
    // The variable wins, even over folders that hold the font.
    EXPECT_EQ(choose("/some/where"), "/some/where");
    // An unknown executable prefix is skipped.
    EXPECT_EQ(ChooseFontDirectory(nullptr, "", install.string(), build.string()), install.string());
}

} // namespace
} // namespace platform
