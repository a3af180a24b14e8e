// Score files: the written layout chunk by chunk, the page-layout block, round
// trips through the model, how reading fills pages, what damage does, saving
// that never loses the old file, and `sonavel dump-score` and `sonavel convert`
// run as a user runs them.

#include "apps/sonavel/tests/tool_run.h"
#include "formats/chunk_walker.h"
#include "formats/score_layout.h"
#include "notation/score/files/score_file.h"
#include "notation/score/model/fixed_record_list.h"
#include "notation/score/model/grid_list.h"
#include "notation/score/model/list_invariants.h"
#include "notation/score/model/list_page.h"
#include "notation/score/model/list_walker.h"
#include "notation/score/model/mark_lists.h"
#include "notation/score/model/measure_list.h"
#include "notation/score/model/score.h"
#include "notation/score/model/symbol_store.h"
#include "platform/files.h"
#include "platform/globalmem.h"
#include "platform/le_bytes.h"
#include "platform/message_numbers.h"
#include "platform/tests/file_bytes.h"
#include "store/tests/store_test_support.h"
#include "support/file_type.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace notation {
namespace {

namespace fs = std::filesystem;
using platform::test::Bytes;
using platform::test::le16;
using platform::test::le32;
using platform::test::slurp;
using platform::test::spit;
using platform::test::text;
using platform::test::operator+;
using platform::WORD;

// ---- Building files ---------------------------------------------------------------

Bytes field(const std::string& s, std::size_t size) {
    // Copies s to the front of a zero-filled buffer of the given size; for example, "Violin" in
    // the title field leaves every byte after the sixth at zero.
    Bytes b(size, 0);
    std::copy(s.begin(), s.end(), b.begin());
    return b;
}

// The buffer starts zeroed and the record's Store fills it, so any byte Store skips stays zero in
// the expected bytes.
template <class Record>
Bytes recordBytes(const Record& r, std::uint32_t size) {
    Bytes b(size, 0);
    r.Store(b.data());
    return b;
}
// A grid column of width 40 with one duration class. The dump test shows column(0) followed by
// column(240) coming out at times 0 and 240.
Bytes column(std::uint16_t delta, std::uint16_t refCount = 1) {
    GridColumn c;
    c.delta = delta;
    c.width = 40;
    c.durationClasses = 1;
    c.refCount = refCount;
    return recordBytes(c, kColumnSize);
}
// A measure with the time signature shown and the whole-note class; the width is fixed at 40, as
// in column.
Bytes measure(std::uint16_t length, std::uint8_t beats, std::uint8_t unit) {
    MeasureRecord m;
    m.length = length;
    m.width = 40;
    m.beats = beats;
    m.beatUnit = unit;
    m.measureFlags = kWholeNoteClass | kShowsTimeSignature;
    return recordBytes(m, kMeasureSize);
}
// The quarter tempo and the count get the same value, with the beat unit fixed at 4.
Bytes tempo(std::uint32_t time, std::uint8_t count) {
    TempoMark t;
    t.time = time;
    t.dx = -9;
    t.dy = -7;
    t.quarterTempo = count;
    t.beatUnit = 4;
    t.count = count;
    return recordBytes(t, kTempoMarkSize);
}
Bytes keyMark(std::uint32_t time, std::uint8_t key) {
    return recordBytes(KeyMark{time, key}, kKeyMarkSize);
}
Bytes clefMark(std::uint8_t glyph, std::uint32_t time, std::int16_t dx = -30) {
    return recordBytes(ClefMark{glyph, time, dx}, kClefMarkSize);
}
Bytes spanMark(std::uint8_t glyph, std::uint32_t start, std::uint32_t end) {
    SpanMark m;
    m.glyph = glyph;
    m.startTime = start;
    m.endTime = end;
    m.startDx = -2;
    m.endDx = 3;
    m.dy = -14;
    return recordBytes(m, kSpanMarkSize);
}
// A symbol entry and its draw list as the file holds them; drawOffset is
// written as garbage, since readers must not use it.
Bytes symbol(std::int16_t kind, std::uint32_t delta, const Bytes& drawList,
             std::uint16_t items = 1) {
    // The entry's drawLength is taken from the draw list it is given, and the list is appended
    // directly after the entry, as in a staff chunk.
    SymbolEntry e;
    e.kind = kind;
    e.delta = delta;
    e.dx = -3;
    e.y = 21;
    e.flags = kSounding;
    e.line = 4;
    e.duration = 120;
    e.status = kNoteStatus;
    e.data1 = 71;
    e.data2 = 100;
    e.itemCount = items;
    e.drawLength = static_cast<std::uint16_t>(drawList.size());
    // A junk offset shows that reading recomputes drawOffset instead of keeping the file's value.
    e.drawOffset = 0xBEEF;
    return recordBytes(e, kSymbolEntrySize) + drawList;
}
// Draw items: a command with its operands, and a text item.
Bytes item(std::uint16_t command, std::initializer_list<std::int16_t> operands) {
    // Each word is little-endian, so a glyph item (command 1 with three operands) takes 8 bytes
    // and a line item (command 4 with four) takes 10.
    Bytes b = le16(command);
    for (std::int16_t v : operands) {
        b = b + le16(static_cast<std::uint16_t>(v));
    }
    return b;
}
Bytes textItem(const std::string& s, std::int16_t dx, std::int16_t dy) {
    // The length counts the terminating zero; the item is length + 10 rounded
    // down to even.
    const auto length = static_cast<std::uint16_t>(s.size() + 1);
    // The item is built from a 10-byte head, the characters and a zero. For "Allegro" the length
    // is 8, (8 + 10) & ~1 = 18, and 10 + 7 + 1 = 18 bytes.
    Bytes b = item(15, {1, static_cast<std::int16_t>(length), dx, dy}) + text(s) + Bytes{0};
    // The resize can drop the zero: "mf" is built as 13 bytes and cut to (3 + 10) & ~1 = 12.
    b.resize((length + 10u) & ~1u);
    return b;
}
// For n = 250, 250 is not a multiple of 8, so the first loop adds nothing. One 10-byte line item
// then leaves 240, a multiple of 8, and 30 glyph items finish the list at 250.
Bytes drawOfSize(std::size_t n) {
    // Glyph items (8 bytes) and one line item (10 bytes) to make up n.
    Bytes b;
    while (b.size() + 8 <= n && (n - b.size()) % 8 == 0) {
        b = b + item(1, {static_cast<std::int16_t>(b.size()), -2, 35});
    }
    while (b.size() < n) {
        b = b + item(4, {1, 2, 3, 4});
        while (b.size() + 8 <= n && (n - b.size()) % 8 == 0) {
            b = b + item(1, {0, 0, 35});
        }
    }
    return b;
}

Bytes staffHeader(const std::string& title, std::uint8_t mute = 0, std::uint8_t channel = 0,
                  std::int8_t volume = 0, std::int8_t transpose = 0, std::uint16_t flags = 4,
                  std::uint16_t position = 20, std::uint16_t w1 = 0, std::uint16_t w2 = 0) {
    // The header is four single bytes (mute, channel, volume, transpose), the zero-padded title
    // and then four little-endian words: flags, position and the two extra words.
    return Bytes{mute, channel, std::uint8_t(volume), std::uint8_t(transpose)} +
           field(title, kStaffTitleSize) + le16(flags) + le16(position) + le16(w1) + le16(w2);
}
// These are the defaults SetDefaultPageLayout gives, and NewScoreIsWritten shows that a new score
// writes the same block.
Bytes defaultLayout() {
    std::array<std::uint8_t, kPageLayoutBlockSize> block{};
    SetDefaultPageLayout(block);
    return Bytes(block.begin(), block.end());
}
// Five 32-bit markers (20 bytes) are followed by the layout block, giving the 488 bytes of a new
// score's settings chunk.
Bytes settings(std::array<std::uint32_t, 5> markers, const Bytes& layout = defaultLayout()) {
    Bytes b;
    for (auto m : markers) {
        b = b + le32(m);
    }
    return b + layout;
}

Bytes header(std::uint16_t chunks, std::uint16_t version = 30) {
    // The head is "CMPS", a 32-bit 6, the version word at offset 8, the chunk count at offset 10
    // and a zero word: 14 bytes, which NewScoreIsWritten compares with the written head.
    return text("CMPS") + le32(6) + le16(version) + le16(chunks) + le16(0);
}
// The length is passed separately, so tests can write a length that does not match the body.
Bytes chunk(const std::string& name, const Bytes& body, std::uint32_t length) {
    return text(name) + le32(length) + body;
}
Bytes chunk(const std::string& name, const Bytes& body) {
    return chunk(name, body, static_cast<std::uint32_t>(body.size()));
}
Bytes records(const std::vector<Bytes>& rs) {
    Bytes b;
    for (const Bytes& r : rs) {
        b = b + r;
    }
    return b;
}
// A staff chunk: the header, then the symbols; the length counts 36 per symbol.
Bytes staffChunk(const Bytes& head, const std::vector<Bytes>& symbols) {
    // Like the writer, the length counts 36 bytes per symbol, while the body also holds the header
    // and every draw list.
    return chunk("CPTR", head + records(symbols),
                 static_cast<std::uint32_t>(symbols.size() * kSymbolEntrySize));
}
// The head's chunk count is taken from the number of chunks passed, so a test changes the count by
// writing its own header.
Bytes scoreFile(const std::vector<Bytes>& chunks) {
    Bytes out = header(static_cast<std::uint16_t>(chunks.size()));
    for (const Bytes& c : chunks) {
        out = out + c;
    }
    return out;
}

// The chunks of a small sound score: one 4/4 measure, one column, tempo 100,
// and `staves` staves each with a C major key, a treble clef and its clef
// symbol.
std::vector<Bytes> smallScoreChunks(int staves = 1) {
    // Chunks 0 to 3 are score-wide, and staff s has chunks 4 + 4s to 4 + 4s + 3, its staff chunk
    // last; tests index replacements this way (c[4 + 4 * 1 + 3]).
    std::vector<Bytes> c = {chunk("CPGR", column(0)), chunk("CPTE", tempo(0, 100)),
                            chunk("CPME", measure(480, 4, 4)),
                            chunk("CPSE", settings({0, 0, 0, 0, 0}))};
    for (int s = 0; s < staves; ++s) {
        c.push_back(chunk("CPKS", keyMark(0, 7)));
        c.push_back(chunk("CPPH", {}));
        c.push_back(chunk("CPCL", clefMark(51, 0)));
        c.push_back(staffChunk(staffHeader("Staff " + std::to_string(s + 1)),
                               {symbol(kTrebleClefKind, 0, item(1, {0, 0, 51}))}));
    }
    return c;
}

// A chunk of a written file: name, length field and the bytes it spans.
struct Chunk {
    std::string name;
    std::uint32_t length;
    Bytes body;
};
// Splits a written file into its chunks, following each staff chunk's entries.
std::vector<Chunk> parseChunks(const Bytes& file) {
    // Parsing starts after the file head. A non-staff chunk's length is its body size; a staff
    // chunk's body is instead the header plus each entry and its draw list.
    std::vector<Chunk> out;
    std::size_t at = formats::kFileHeadBytes;
    while (at + 8 <= file.size()) {
        Chunk c{std::string(file.begin() + static_cast<std::ptrdiff_t>(at),
                            file.begin() + static_cast<std::ptrdiff_t>(at + 4)),
                platform::LoadLE32(file.data() + at + 4),
                {}};
        at += 8;
        std::size_t size = c.length;
        if (c.name == "CPTR") {
            size = kStaffHeaderSize;
            for (std::uint32_t i = 0; i < c.length / kSymbolEntrySize; ++i) {
                // drawLength sits at byte 32 of each entry, and size already points at the current
                // entry, so at + size + 32 reads that entry's word.
                size += kSymbolEntrySize + platform::LoadLE16(file.data() + at + size + 32);
            }
        }
        // An overlong chunk is reported and ends the parse, so one bad length cannot read outside
        // the file.
        if (at + size > file.size()) {
            ADD_FAILURE() << "chunk " << c.name << " runs past the end";
            break;
        }
        c.body.assign(file.begin() + static_cast<std::ptrdiff_t>(at),
                      file.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
        out.push_back(std::move(c));
    }
    // After the last chunk, every byte of the file must have been used.
    EXPECT_EQ(at, file.size()) << "bytes after the last chunk";
    return out;
}

// ---- Reading a score back ------------------------------------------------------------

struct Rec {
    std::uint32_t time;
    Bytes bytes;
    friend bool operator==(const Rec&, const Rec&) = default;
};
// Collects each record of the list with its time, trimmed to the record size. Pages are released
// afterwards, so the next walk or write starts with none held.
std::vector<Rec> walk(Score& score, ScoreList list, int staff = 0) {
    std::vector<Rec> out;
    RecordWalker w(score, list, staff);
    WalkedRecord r;
    while (w.Next(r)) {
        out.push_back({r.time, Bytes(r.bytes.begin(), r.bytes.begin() + r.size)});
    }
    EXPECT_FALSE(w.failed()) << score.lastError();
    score.ReleasePages();
    return out;
}
// gtest finds this printer by argument-dependent lookup and uses it to show records in failure
// messages.
void PrintTo(const Rec& r, std::ostream* os) {
    *os << "{t " << r.time << ":";
    for (auto b : r.bytes) {
        *os << " " << int{b};
    }
    *os << "}";
}
struct Sym {
    std::uint32_t time;
    // Two writes of the same score can pack draw lists differently, so only the packing-dependent
    // field is cleared.
    Bytes entry; // the 36 bytes with drawOffset cleared: it depends on the packing
    Bytes draw;
    friend bool operator==(const Sym&, const Sym&) = default;
};
std::vector<Sym> symbols(Score& score, int staff) {
    std::vector<Sym> out;
    SymbolWalker w(score, staff);
    WalkedSymbol s;
    while (w.Next(s)) {
        Bytes entry(s.bytes.begin(), s.bytes.end());
        // drawOffset is the word at bytes 34 and 35. drawLength at bytes 32 and 33 is kept, so a
        // change in length still shows.
        entry[34] = entry[35] = 0;
        out.push_back(
            {s.time, entry, Bytes(s.drawList.begin(), s.drawList.begin() + s.entry.drawLength)});
    }
    EXPECT_FALSE(w.failed()) << score.lastError();
    score.ReleasePages();
    return out;
}

void PrintTo(const Sym& s, std::ostream* os) {
    *os << "{t " << s.time << ":";
    for (auto b : s.entry) {
        *os << " " << int{b};
    }
    *os << " |";
    for (auto b : s.draw) {
        *os << " " << int{b};
    }
    *os << "}";
}

// The entry counts of a list's pages, following nextPage from its head.
std::vector<std::uint32_t> pageCounts(store::PageStore& store, PageNumber first) {
    // The chain ends at page number 0; the cap of 100000 pages stops a looping nextPage link from
    // running forever.
    std::vector<std::uint32_t> out;
    for (PageNumber n = first; n != 0 && out.size() < 100000;) {
        const std::uint8_t* page = store.GetPage(n);
        if (page == nullptr) {
            ADD_FAILURE() << "page " << n << " error " << store.lastError();
            break;
        }
        out.push_back(EntryCount(page));
        n = NextPage(page);
    }
    store.ReleasePage();
    return out;
}

// Everything a score file holds is the same in both scores (markers aside when
// asked: a reset keeps them).
void expectSameScore(Score& a, Score& b, bool markers = true) {
    // Compares the counts, the layout and every list by walking it, then each staff's header and
    // records up to the smaller staff count; differing staff counts are already caught by the
    // first expectation.
    EXPECT_EQ(a.staffCount, b.staffCount);
    EXPECT_EQ(a.measureCount, b.measureCount);
    EXPECT_EQ(a.columnCount, b.columnCount);
    EXPECT_EQ(a.tempoCount, b.tempoCount);
    EXPECT_EQ(a.scoreLength, b.scoreLength);
    if (markers) {
        EXPECT_EQ(a.markers, b.markers);
    }
    EXPECT_EQ(a.pageLayout, b.pageLayout);
    EXPECT_EQ(walk(a, ScoreList::Grid), walk(b, ScoreList::Grid));
    EXPECT_EQ(walk(a, ScoreList::Tempo), walk(b, ScoreList::Tempo));
    EXPECT_EQ(walk(a, ScoreList::Measure), walk(b, ScoreList::Measure));
    for (std::uint32_t s = 0; s < std::min(a.staffCount, b.staffCount); ++s) {
        SCOPED_TRACE("staff " + std::to_string(s));
        const int staff = static_cast<int>(s);
        EXPECT_EQ(a.staves[s].header, b.staves[s].header);
        EXPECT_EQ(a.staves[s].symbolCount, b.staves[s].symbolCount);
        EXPECT_EQ(a.staves[s].keyCount, b.staves[s].keyCount);
        EXPECT_EQ(a.staves[s].clefCount, b.staves[s].clefCount);
        EXPECT_EQ(a.staves[s].spanCount, b.staves[s].spanCount);
        EXPECT_EQ(walk(a, ScoreList::Key, staff), walk(b, ScoreList::Key, staff));
        EXPECT_EQ(walk(a, ScoreList::Clef, staff), walk(b, ScoreList::Clef, staff));
        EXPECT_EQ(walk(a, ScoreList::Span, staff), walk(b, ScoreList::Span, staff));
        EXPECT_EQ(symbols(a, staff), symbols(b, staff));
    }
}

// ---- The fixture ----------------------------------------------------------------------

class ScoreFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = tmp_.dir();
        ASSERT_FALSE(dir_.empty());
        ASSERT_TRUE(NewScore(score)) << score.lastError();
        ASSERT_TRUE(NewScore(fresh)) << fresh.lastError();
        score.ReleasePages();
        fresh.ReleasePages();
    }
    void TearDown() override {
        platform::ClearFileFaults();
        platform::ClearGlobalFaults();
    }

    // The bytes are read through a span view of the vector.
    WORD read(const Bytes& file, Score& into) {
        return LoadScoreFile(std::span<const std::uint8_t>(file), into);
    }
    // Writes to memory only, so neither the disk nor the unchanged flag is touched.
    Bytes bytesOf(Score& s) {
        Bytes b;
        EXPECT_EQ(WriteScoreBytes(s, b), 0) << s.lastError();
        return b;
    }
    // The score is what a failed load leaves: a new score, unchanged.
    void expectNewScore(Score& s) {
        // The title is the prefix joined with the unnamed name; fresh came from NewScore in SetUp.
        EXPECT_EQ(s.unchanged, 1);
        EXPECT_EQ(s.title, std::string(kScoreTitlePrefix) + std::string(kUnnamedScore));
        expectSameScore(s, fresh, false);
        EXPECT_TRUE(CheckScore(s));
    }

    // Three staves with every kind of record; staff 2 gets enough symbols,
    // inserted out of order, to spread over half-full pages.
    void buildRichScore(Score& s) {
        // The new score starts with one staff, so the two added staves make three.
        ASSERT_TRUE(AddStaff(s, true)) << s.lastError();
        ASSERT_TRUE(AddStaff(s, true)) << s.lastError();
        ASSERT_TRUE(InsertMeasure(s, 480, 3, 4)) << s.lastError();
        ASSERT_TRUE(InsertMeasure(s, 840, 6, 8)) << s.lastError();
        for (std::uint32_t t : {120u, 240u, 360u, 480u, 600u, 960u}) {
            ASSERT_TRUE(InsertColumn(s, t, 40, false, 0, 4)) << s.lastError();
        }
        ASSERT_TRUE(SetTempoMark(s, 480, 8, 200, -10, -7)) << s.lastError();

        SymbolEntry note;
        note.kind = 3;
        note.status = kNoteStatus;
        note.flags = kSounding | kStemUp;
        note.duration = 120;
        note.data1 = 67;
        note.data2 = 90;
        note.line = 3;
        note.spelling = Spelling(0, 4);
        // Staff 0 ends up with the new score's clef plus these four symbols, which is the 5 that
        // RoundTripGivesTheSameRecords expects.
        ASSERT_TRUE(InsertSymbol(s, 0, note, item(1, {0, 21, 35}), 120));
        // Two symbols are placed at time 240, and the round trip must keep their order; the later
        // one has data1 71.
        note.flags |= kChordNoteFollows;
        ASSERT_TRUE(InsertSymbol(s, 0, note, item(1, {0, 21, 35}) + item(4, {5, 0, 5, 40}), 240));
        note.flags = kSounding | kChordNotePrecedes;
        note.data1 = 71;
        ASSERT_TRUE(InsertSymbol(s, 0, note, item(1, {0, 14, 35}), 240));
        SymbolEntry words;
        words.kind = 14;
        ASSERT_TRUE(InsertSymbol(s, 0, words, textItem("Allegro", -4, -20), 0));

        ASSERT_TRUE(InsertKeyMark(s, 1, KeyMark{480, 9}));
        ASSERT_TRUE(InsertClefMark(s, 1, ClefMark{kBassClefGlyph, 480, -12}));
        SpanMark octave;
        octave.glyph = kOctaveUpGlyph;
        octave.startTime = 120;
        octave.endTime = 360;
        octave.dy = -20;
        ASSERT_TRUE(InsertSpanMark(s, 1, octave));
        octave.glyph = kTrillLineGlyph;
        octave.startTime = 600;
        octave.endTime = 960;
        ASSERT_TRUE(InsertSpanMark(s, 1, octave));

        // Sixty notes go on staff 2, with times taken alternately from both ends: i = 0 gives 960,
        // i = 1 gives 960 + 590 = 1550, and i = 2 gives 980. This makes most inserts land between
        // earlier ones.
        for (std::uint32_t i = 0; i < 60; ++i) {
            note.data1 = static_cast<std::uint8_t>(40 + i);
            const std::uint32_t t = i % 2 == 0 ? 960 + 10 * i : 960 + 10 * (60 - i);
            // Draw lists grow by 2 bytes with i and repeat every 50 notes.
            ASSERT_TRUE(InsertSymbol(s, 2, note, drawOfSize(8 + 2 * (i % 50)), t)) << s.lastError();
        }

        s.staves[1].setMute(1);
        s.staves[1].setChannel(10);
        s.staves[1].setVolume(-12);
        s.staves[1].setTranspose(5);
        s.staves[1].setTitle("Bass \"low\"");
        s.staves[1].setExtraWord(0, 0x1234);
        s.staves[1].setExtraWord(1, 0xBEEF);
        s.markers = {0, 480, 0, 1200, 7};
        std::copy_n("Sonate", 6, s.pageLayout.begin() + 1);
        s.pageLayout[151] = 'Z';
        s.pageLayout[152] = 0xE9;
        s.pageLayout[458] = 0x15;
        // Pages are released so that CheckScore and the writes after it start without a held page.
        s.ReleasePages();
        ASSERT_TRUE(CheckScore(s));
    }

    store::test::PrivateTempDir tmp_;
    fs::path dir_;
    Score score;
    Score fresh; // a new score to compare with
    Score other;
};

// ---- The page-layout block ----------------------------------------------------------

TEST(PageLayoutBlock, FieldsCoverTheBlockInOrder) {
    // Each field must start where the one before it ended, and the fixed types must have their
    // byte size, so that the fields tile the block with no gap and no overlap.
    std::uint32_t next = 0;
    for (const LayoutField& f : kPageLayoutFields) {
        EXPECT_EQ(f.offset, next) << f.name;
        const std::uint16_t want = f.type == LayoutFieldType::Byte    ? 1
                                   : f.type == LayoutFieldType::Word  ? 2
                                   : f.type == LayoutFieldType::DWord ? 4
                                                                      : f.size;
        EXPECT_EQ(f.size, want) << f.name;
        next = f.offset + f.size;
    }
    EXPECT_EQ(next, kPageLayoutBlockSize);
}

// A default given as text is compared as a string, and any other default as a number.
TEST(PageLayoutBlock, NewScoreDefaultsByName) {
    std::array<std::uint8_t, kPageLayoutBlockSize> block{};
    SetDefaultPageLayout(block);
    struct Row {
        std::string_view name;
        std::uint32_t number;
        const char* text;
    } rows[] = {
        {"startLeft", 1, nullptr},
        {"mainTitle", 0, ""},
        {"copyright", 0, ""},
        {"titlePageNumberText", 0, "##"},
        {"leftPageNumberText", 0, "##"},
        {"rightPageNumberText", 0, "##"},
        {"titleMarginLeft", 4, nullptr},
        {"titleMarginBottom", 4, nullptr},
        {"leftMarginTop", 4, nullptr},
        {"rightMarginRight", 4, nullptr},
        {"pageWidth", 68, nullptr},
        {"pageHeight", 88, nullptr},
        {"firstPageNumberLess1", 0, nullptr},
        {"characterScaling", 100, nullptr},
        {"leftRightScaling", 0, nullptr},
        {"printOptions", 1, nullptr},
        {"printStaves1to32", 0xFFFFFFFFu, nullptr},
        {"printStaves33to64", 0xFFFFFFFFu, nullptr},
    };
    for (const Row& r : rows) {
        const auto f = std::find_if(kPageLayoutFields.begin(), kPageLayoutFields.end(),
                                    [&](const LayoutField& x) { return x.name == r.name; });
        ASSERT_NE(f, kPageLayoutFields.end()) << r.name;
        if (r.text != nullptr) {
            EXPECT_EQ(LayoutText(block, *f), r.text) << r.name;
        } else {
            EXPECT_EQ(LayoutNumber(block, *f), r.number) << r.name;
        }
    }
}

// Field 6 holds bytes 251 to 275. Filled with no zero, it is read as exactly 25 characters,
// without the 'y' that follows it.
TEST(PageLayoutBlock, AFullTextFieldEndsAtItsEnd) {
    std::array<std::uint8_t, kPageLayoutBlockSize> block{};
    std::fill(block.begin() + 251, block.begin() + 276, 'x'); // 25 bytes, no zero
    block[276] = 'y';
    EXPECT_EQ(LayoutText(block, kPageLayoutFields[6]), std::string(25, 'x'));
}

// ---- The written layout -------------------------------------------------------------

TEST_F(ScoreFileTest, NewScoreIsWrittenChunkByChunk) {
    // The written head matches header(8): one staff means 4 score-wide chunks plus 4 for the
    // staff.
    const Bytes file = bytesOf(score);
    ASSERT_GE(file.size(), formats::kFileHeadBytes);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 14), header(8));
    const std::vector<Chunk> chunks = parseChunks(file);
    struct Row {
        const char* name;
        std::uint32_t length;
    } rows[] = {{"CPGR", 14}, {"CPTE", 11}, {"CPME", 10}, {"CPSE", 488},
                {"CPKS", 5},  {"CPPH", 0},  {"CPCL", 7},  {"CPTR", 36}};
    ASSERT_EQ(chunks.size(), std::size(rows));
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].name, rows[i].name) << i;
        EXPECT_EQ(chunks[i].length, rows[i].length) << rows[i].name;
    }
    // The records are those of the pages.
    EXPECT_EQ(chunks[0].body, walk(score, ScoreList::Grid)[0].bytes);
    EXPECT_EQ(chunks[1].body, walk(score, ScoreList::Tempo)[0].bytes);
    EXPECT_EQ(chunks[2].body, walk(score, ScoreList::Measure)[0].bytes);
    EXPECT_EQ(chunks[3].body, settings({0, 0, 0, 0, 0}));
    // The first 62 bytes of the staff chunk's body are the staff header, and the clef entry and
    // its draw list follow.
    EXPECT_EQ(Bytes(chunks[7].body.begin(), chunks[7].body.begin() + 62),
              Bytes(score.staves[0].header.begin(), score.staves[0].header.end()));
}

// The staves build up across rows, since the score is never reset; 63 staves give ChunkCount(63) =
// 4 + 4 × 63 = 256.
TEST_F(ScoreFileTest, ChunkCountAndOrderFollowTheStaves) {
    for (std::uint32_t staves : {1u, 2u, 3u, 63u}) {
        SCOPED_TRACE(staves);
        while (score.staffCount < staves) {
            ASSERT_TRUE(AddStaff(score, true)) << score.lastError();
        }
        const Bytes file = bytesOf(score);
        // The chunk count is the little-endian word at offset 10 of the head.
        EXPECT_EQ(platform::LoadLE16(file.data() + 10), formats::score::ChunkCount(staves));
        const std::vector<Chunk> chunks = parseChunks(file);
        ASSERT_EQ(chunks.size(), formats::score::ChunkCount(staves));
        const char* perStaff[] = {"CPKS", "CPPH", "CPCL", "CPTR"};
        // From chunk 4 on, the four per-staff names repeat in the order key, span, clef, staff.
        for (std::size_t i = 4; i < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i].name, perStaff[(i - 4) % 4]) << i;
        }
    }
    EXPECT_FALSE(AddStaff(score, true)); // a 64th staff is refused, so 256 chunks at most
}

// The clef and two inserted symbols make 3 × 36 = 108. The body is 62 for the header, 108 for the
// entries, the clef's draw list, 250 and 12, the "p" text item.
TEST_F(ScoreFileTest, StaffChunkLengthCountsEntriesNotDrawLists) {
    SymbolEntry e;
    e.kind = 3;
    ASSERT_TRUE(InsertSymbol(score, 0, e, drawOfSize(250), 0));
    ASSERT_TRUE(InsertSymbol(score, 0, e, textItem("p", 0, 0), 0));
    ASSERT_EQ(score.staves[0].symbolCount, 3u);
    const std::vector<Chunk> chunks = parseChunks(bytesOf(score));
    ASSERT_EQ(chunks.size(), 8u);
    EXPECT_EQ(chunks[7].length, 108u);
    const std::vector<Sym> syms = symbols(score, 0);
    ASSERT_EQ(syms.size(), 3u);
    EXPECT_EQ(chunks[7].body.size(), 62u + 108u + syms[0].draw.size() + 250u + 12u);
}

// ---- Round trips --------------------------------------------------------------------

TEST_F(ScoreFileTest, RoundTripGivesTheSameRecords) {
    // Writing to a file must give the same bytes as writing to memory, and it marks the score
    // unchanged.
    buildRichScore(score);
    const fs::path path = dir_ / "rich.cmp";
    score.unchanged = 0;
    ASSERT_EQ(WriteScoreFile(score, path.c_str()), 0);
    EXPECT_EQ(score.unchanged, 1);
    const Bytes first = slurp(path);
    EXPECT_EQ(first, bytesOf(score));

    other.unchanged = 0;
    ASSERT_EQ(read(first, other), 0) << other.lastError();
    EXPECT_EQ(other.unchanged, 1);
    EXPECT_TRUE(CheckScore(other));
    expectSameScore(score, other);

    // What the records must hold, looked at directly.
    EXPECT_EQ(other.staffCount, 3u);
    EXPECT_EQ(other.scoreLength, 480u + 360u + 360u);
    EXPECT_EQ(other.staves[1].title(), "Bass \"low\"");
    EXPECT_EQ(other.staves[1].volume(), -12);
    EXPECT_EQ(other.staves[1].extraWord(1), 0xBEEF);
    EXPECT_EQ(other.markers, (std::array<std::uint32_t, 5>{0, 480, 0, 1200, 7}));
    const std::vector<Rec> tempos = walk(other, ScoreList::Tempo);
    ASSERT_EQ(tempos.size(), 2u);
    // The tempo mark set at 480 comes back with its offsets and its quarter tempo, computed from
    // count 8 and unit 200.
    EXPECT_EQ(TempoMark::Load(tempos[1].bytes.data()),
              (TempoMark{480, -10, -7, QuarterTempo(8, 200), 8, 200}));
    const std::vector<Sym> staff0 = symbols(other, 0);
    ASSERT_EQ(staff0.size(), 5u);
    // The clef of the new staff at 0: a glyph item of character 51.
    ASSERT_EQ(staff0[0].draw.size(), 8u);
    // The clef's draw list is one glyph item: command 1 in the first word and character 51 in the
    // fourth word, at byte 6.
    EXPECT_EQ(platform::LoadLE16(staff0[0].draw.data()), 1);
    EXPECT_EQ(platform::LoadLE16(staff0[0].draw.data() + 6), 51);
    EXPECT_EQ(staff0[1].draw, textItem("Allegro", -4, -20));
    EXPECT_EQ(staff0[3].time, 240u);
    EXPECT_EQ(staff0[4].time, 240u);
    EXPECT_EQ(SymbolEntry::Load(staff0[4].entry.data()).data1, 71);
    const std::vector<Sym> staff2 = symbols(other, 2);
    // Sixty inserted notes plus the clef make 61, read back in time order even though they were
    // inserted out of order.
    ASSERT_EQ(staff2.size(), 61u);
    EXPECT_TRUE(std::is_sorted(staff2.begin(), staff2.end(),
                               [](const Sym& a, const Sym& b) { return a.time < b.time; }));

    // Reading packs pages full, editing left them half full: the second write
    // may differ from the first in drawOffsets only, and from then on every
    // write gives the same bytes.
    const Bytes second = bytesOf(other);
    // Only drawOffsets may differ, so both writes have the same size.
    ASSERT_EQ(second.size(), first.size());
    Score third;
    ASSERT_EQ(read(second, third), 0);
    EXPECT_EQ(bytesOf(third), second);
    // Reading packs pages full, so staff 2 needs at most as many pages as the edited score used.
    EXPECT_LE(other.staves[2].pageCount, score.staves[2].pageCount);
}

TEST_F(ScoreFileTest, ReadingRecomputesDrawOffsetsAndPageFields) {
    // drawOffset in the file is garbage (0xBEEF); the reader packs draw lists
    // from offset 26 in entry order.
    const Bytes draws[] = {item(1, {0, 0, 51}), textItem("mf", 0, 0), drawOfSize(30)};
    // The reader places the draw lists one after another: drawOffset is 0, then 8, then 8 plus the
    // "mf" item.
    std::vector<Bytes> c = smallScoreChunks();
    c[7] = staffChunk(staffHeader("S"),
                      {symbol(10, 0, draws[0]), symbol(14, 60, draws[1]), symbol(3, 60, draws[2])});
    ASSERT_EQ(read(scoreFile(c), other), 0);
    ASSERT_TRUE(CheckScore(other));
    const std::uint8_t* page = other.symbolStore.GetPage(other.staves[0].firstPage);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(EntryCount(page), 3u);
    std::uint32_t used = 0;
    for (std::uint32_t i = 0; i < 3; ++i) {
        const SymbolEntry e = SymbolEntry::Load(SymbolEntryAt(page, i));
        EXPECT_EQ(e.drawOffset, used) << i;
        EXPECT_TRUE(std::equal(draws[i].begin(), draws[i].end(), DrawArea(page) + used)) << i;
        used += e.drawLength;
    }
    EXPECT_EQ(SymbolUsedBytes(page), used);
    // Free space is what an empty page has, less the draw bytes and 36 bytes for each of the three
    // entries.
    EXPECT_EQ(SymbolFreeBytes(page), kEmptySymbolPageFree - used - 3 * kSymbolEntrySize);
    // The deltas 0, 60 and 60 add up to a span of 120.
    EXPECT_EQ(SymbolSpan(page), 120u);
    other.ReleasePages();
    EXPECT_EQ(other.staves[0].lastPage, other.staves[0].firstPage);
    EXPECT_EQ(other.staves[0].pageCount, 1u);
}

// ---- Filling pages -----------------------------------------------------------------

TEST_F(ScoreFileTest, FixedListsFillPagesToCapacity) {
    // Each row writes capacity + 1 records to one list, which must come back as one full page and
    // one page holding a single record.
    struct Row {
        const char* name;
        ScoreList list;
        std::uint32_t capacity;
        bool staffList;
    } rows[] = {
        {"CPGR", ScoreList::Grid, 144, false},    {"CPTE", ScoreList::Tempo, 184, false},
        {"CPME", ScoreList::Measure, 202, false}, {"CPKS", ScoreList::Key, 406, true},
        {"CPPH", ScoreList::Span, 92, true},      {"CPCL", ScoreList::Clef, 290, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // capacity + 1 records: a full first page and one on the second.
        std::vector<Bytes> recs;
        for (std::uint32_t i = 0; i <= r.capacity; ++i) {
            switch (r.list) {
            case ScoreList::Grid:
                // Only the first column has delta 0; the rest are 30 apart.
                recs.push_back(column(i == 0 ? 0 : 30));
                break;
            case ScoreList::Tempo:
                recs.push_back(tempo(30 * i, 100));
                break;
            case ScoreList::Measure:
                recs.push_back(measure(480, 4, 4));
                break;
            case ScoreList::Key:
                recs.push_back(keyMark(30 * i, 7));
                break;
            case ScoreList::Span:
                // The end times shrink by one per mark relative to the start, so a page's largest
                // end time is not just start plus 1000.
                recs.push_back(spanMark(116, 30 * i, 30 * i + 1000 - i));
                break;
            default:
                recs.push_back(clefMark(51, 30 * i));
                break;
            }
        }
        std::vector<Bytes> c = smallScoreChunks();
        // These are the slots of smallScoreChunks: score-wide lists at 0 to 2, staff lists at 4 to
        // 6.
        const std::size_t slot = r.list == ScoreList::Grid      ? 0
                                 : r.list == ScoreList::Tempo   ? 1
                                 : r.list == ScoreList::Measure ? 2
                                 : r.list == ScoreList::Key     ? 4
                                 : r.list == ScoreList::Span    ? 5
                                                                : 6;
        c[slot] = chunk(r.name, records(recs));
        ASSERT_EQ(read(scoreFile(c), other), 0) << other.lastError();
        store::PageStore& st = other.storeOf(r.list);
        const PageNumber head = r.list == ScoreList::Grid      ? other.gridFirstPage
                                : r.list == ScoreList::Tempo   ? other.tempoFirstPage
                                : r.list == ScoreList::Measure ? other.measureFirstPage
                                : r.list == ScoreList::Key     ? other.staves[0].keyFirstPage
                                : r.list == ScoreList::Span    ? other.staves[0].spanFirstPage
                                                               : other.staves[0].clefFirstPage;
        // The read allocates each list's head page first, in its own store, so the head is page 1.
        EXPECT_EQ(head, 1u);
        EXPECT_EQ(pageCounts(st, head), (std::vector<std::uint32_t>{r.capacity, 1}));
        EXPECT_TRUE(CheckScore(other));
        const std::vector<Rec> back = walk(other, r.list);
        ASSERT_EQ(back.size(), recs.size());
        for (std::size_t i = 0; i < recs.size(); ++i) {
            ASSERT_EQ(back[i].bytes, recs[i]) << i;
        }
        if (r.list == ScoreList::Measure) {
            // 203 measures is capacity 202 plus one, and the score length is 203 × 480.
            EXPECT_EQ(other.measureCount, 203u);
            EXPECT_EQ(other.scoreLength, 203u * 480u);
        }
        if (r.list == ScoreList::Span) {
            // Each page keeps the largest end time of its marks.
            const std::uint8_t* page = st.GetPage(1);
            ASSERT_NE(page, nullptr);
            // Page 1 holds marks 0 to 91, with end 29i + 1000 largest at i = 91.
            EXPECT_EQ(LargestEndTime(page), 30u * 91 + 1000 - 91);
            other.ReleasePages();
        }
    }
}

TEST_F(ScoreFileTest, SymbolsStartANewPageWhenTheyDoNotFitAndAreNeverSplit) {
    // Entries of 36 + 250 bytes: seven fill 2002 of a page's 2022 bytes, so the
    // eighth starts page 2; then small ones fill page 2 exactly.
    std::vector<Bytes> syms;
    for (int i = 0; i < 8; ++i) {
        syms.push_back(symbol(3, 10, drawOfSize(250)));
    }
    // left = 2022 − 286 = 1736; 1736 / 44 gives 39 small symbols of 36 + 8 bytes, so page 2 holds
    // 40.
    const std::uint32_t left = kEmptySymbolPageFree - (36 + 250);
    for (std::uint32_t i = 0; i < left / 44; ++i) {
        syms.push_back(symbol(3, 10, drawOfSize(8)));
    }
    std::vector<Bytes> c = smallScoreChunks();
    c[7] = staffChunk(staffHeader("S"), syms);
    ASSERT_EQ(read(scoreFile(c), other), 0);
    EXPECT_TRUE(CheckScore(other));
    const StaffRecord& st = other.staves[0];
    EXPECT_EQ(st.symbolCount, syms.size());
    EXPECT_EQ(pageCounts(other.symbolStore, st.firstPage),
              (std::vector<std::uint32_t>{7, 1 + left / 44}));
    EXPECT_EQ(st.pageCount, 2u);
    EXPECT_NE(st.lastPage, st.firstPage);
    // After a read, the symbol cursor rests on the staff's first page.
    EXPECT_EQ(st.symbolCursor.page, st.firstPage);
    const std::vector<Sym> back = symbols(other, 0);
    ASSERT_EQ(back.size(), syms.size());
    // Every symbol has delta 10, and times add up the deltas, so the last time is 10 × count.
    EXPECT_EQ(back.back().time, 10u * syms.size());
}

// ---- Reading rules -------------------------------------------------------------------

TEST_F(ScoreFileTest, EachPerStaffKindCountsItsOwnStaves) {
    // Chunks grouped by kind instead of by staff, staff 1 without span marks
    // (its span chunk has length 0): every kind still reaches the right staff.
    const std::vector<Bytes> small = smallScoreChunks();
    // The chunks are grouped by kind, with an unknown chunk in between; the n-th chunk of each
    // kind goes to staff n.
    const std::vector<Bytes> c = {
        small[0],
        small[1],
        small[2],
        small[3],
        chunk("CPPH", spanMark(116, 0, 100)),
        chunk("CPPH", {}),
        chunk("CPPH", spanMark(147, 0, 300)),
        chunk("CPKS", keyMark(0, 7)),
        chunk("CPKS", keyMark(0, 8)),
        chunk("CPKS", keyMark(0, 9)),
        chunk("XTRA", text("ignored")),
        chunk("CPCL", clefMark(51, 0)),
        chunk("CPCL", clefMark(52, 0)),
        chunk("CPCL", clefMark(53, 0)),
        staffChunk(staffHeader("One"), {symbol(10, 0, item(1, {0, 0, 51}))}),
        staffChunk(staffHeader("Two", 1, 3), {symbol(11, 0, item(1, {0, 0, 52}))}),
        staffChunk(staffHeader("Three"), {symbol(12, 0, item(1, {0, 0, 53}))}),
    };
    ASSERT_EQ(read(scoreFile(c), other), 0) << other.lastError();
    EXPECT_TRUE(CheckScore(other));
    ASSERT_EQ(other.staffCount, 3u);
    EXPECT_EQ(other.staves[0].spanCount, 1u);
    EXPECT_EQ(other.staves[1].spanCount, 0u);
    // A span chunk of length 0 gives the staff no span page at all.
    EXPECT_EQ(other.staves[1].spanFirstPage, 0u);
    EXPECT_EQ(other.staves[2].spanCount, 1u);
    EXPECT_EQ(SpanMark::Load(walk(other, ScoreList::Span, 2)[0].bytes.data()).glyph, 147);
    for (int s = 0; s < 3; ++s) {
        EXPECT_EQ(KeyMark::Load(walk(other, ScoreList::Key, s)[0].bytes.data()).key, 7 + s);
        EXPECT_EQ(ClefMark::Load(walk(other, ScoreList::Clef, s)[0].bytes.data()).glyph, 51 + s);
    }
    EXPECT_EQ(other.staves[1].title(), "Two");
    EXPECT_EQ(other.staves[1].channel(), 3);
}

// Every row's read sets unchanged to 1. A result of 0 must pass CheckScore, and a result of 34
// must leave a new score.
TEST_F(ScoreFileTest, LeniencyTable) {
    const std::vector<Bytes> small = smallScoreChunks();
    const Bytes good = scoreFile(small);
    // with replaces one chunk, and plus appends one; many appends n − 1 empty chunks to the one of
    // that name already in the small score, making n in all.
    auto with = [&](std::size_t at, const Bytes& replacement) {
        std::vector<Bytes> c = small;
        c[at] = replacement;
        return scoreFile(c);
    };
    auto plus = [&](const Bytes& extra) {
        std::vector<Bytes> c = small;
        c.push_back(extra);
        return scoreFile(c);
    };
    auto many = [&](const char* name, int n) {
        std::vector<Bytes> c = small;
        for (int i = 1; i < n; ++i) {
            c.push_back(chunk(name, {}));
        }
        return scoreFile(c);
    };
    // The 4 bytes past 488 are ignored, and the markers are still read from the front.
    Bytes longSettings = chunk("CPSE", settings({1, 2, 3, 4, 5}) + text("more"));
    Bytes cutSymbol = symbol(3, 0, drawOfSize(20));
    // The cut symbol's draw list is one byte shorter than its drawLength.
    cutSymbol.pop_back();
    Bytes bigDraw = symbol(3, 0, drawOfSize(250));
    // A drawLength of 251 is refused with 34 even though all its bytes are present; 250, as used
    // in other tests, reads.
    platform::StoreLE16(bigDraw.data() + 32, 251);
    bigDraw.push_back(0);
    struct Row {
        const char* what;
        Bytes file;
        WORD code;
    } rows[] = {
        {"a whole small score", good, 0},
        {"no chunks at all", header(0), 0},
        {"the header cut short", Bytes(good.begin(), good.begin() + 13), 34},
        {"a chunk head cut short", Bytes(good.begin(), good.begin() + 20), 34},
        {"more chunks counted than present", plus(Bytes{}), 34},
        {"fewer chunks counted: the rest is not read",
         header(4) + Bytes(good.begin() + 14, good.end()), 0},
        {"an unknown chunk is skipped by its length", plus(chunk("ZZZZ", text("abcdef"))), 0},
        // Skipping past the end is not a read: only a chunk after it fails.
        {"a last unknown chunk longer than the file", plus(chunk("ZZZZ", {}, 1000)), 0},
        {"an unknown chunk longer than the file, more counted",
         header(2) + chunk("ZZZZ", {}, 1000) + chunk("CPGR", column(0)), 34},
        {"a list chunk with a rest of a record", with(0, chunk("CPGR", column(0) + Bytes{9, 9})),
         0},
        {"a list chunk longer than the file", with(0, chunk("CPGR", column(0), 14 * 1000)), 34},
        {"a settings chunk longer than 488", with(3, longSettings), 0},
        {"a settings chunk of 487", with(3, chunk("CPSE", settings({0, 0, 0, 0, 0}), 487)), 34},
        {"a second grid chunk", plus(chunk("CPGR", column(0))), 34},
        {"a second tempo chunk", plus(chunk("CPTE", tempo(0, 90))), 34},
        {"a second measure chunk", plus(chunk("CPME", measure(480, 4, 4))), 34},
        {"a second settings chunk", plus(chunk("CPSE", settings({0, 0, 0, 0, 0}))), 34},
        {"63 key chunks", many("CPKS", 63), 0},
        {"64 key chunks", many("CPKS", 64), 34},
        {"64 span chunks", many("CPPH", 64), 34},
        {"64 clef chunks", many("CPCL", 64), 34},
        {"64 staff chunks", many("CPTR", 64), 34},
        {"a draw list of 251 bytes", with(7, staffChunk(staffHeader("S"), {bigDraw})), 34},
        {"a staff header cut short", scoreFile({small[0], chunk("CPTR", Bytes(30, 0), 0)}), 34},
        {"a draw list cut short", scoreFile({chunk("CPTR", staffHeader("S") + cutSymbol, 36)}), 34},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        other.unchanged = 0;
        EXPECT_EQ(read(r.file, other), r.code);
        // A read sets unchanged to 1 on success and on failure alike.
        EXPECT_EQ(other.unchanged, 1);
        if (r.code != 0) {
            expectNewScore(other);
        } else {
            EXPECT_TRUE(CheckScore(other));
        }
    }
}

TEST_F(ScoreFileTest, SettingsAndStaffHeadersComeFromTheFile) {
    Bytes layout = defaultLayout();
    // The first layout byte is changed from its default so that the test shows the block is taken
    // whole.
    layout[0] = 0;
    std::copy_n("Kyrie", 5, layout.begin() + 1);
    platform::StoreLE16(layout.data() + 450, 85);
    std::vector<Bytes> c = smallScoreChunks();
    c[3] = chunk("CPSE", settings({10, 20, 30, 40, 50}, layout));
    // The header uses the extreme values volume −64 and transpose 64, with flags 4 | 2 = 6, which
    // is what staffFlags returns.
    c[7] = staffChunk(staffHeader("Violin", 1, 16, -64, 64, 4 | 2, 40, 7, 8),
                      {symbol(10, 0, item(1, {0, 0, 51}))});
    ASSERT_EQ(read(scoreFile(c), other), 0);
    EXPECT_EQ(other.markers, (std::array<std::uint32_t, 5>{10, 20, 30, 40, 50}));
    EXPECT_EQ(Bytes(other.pageLayout.begin(), other.pageLayout.end()), layout);
    const StaffRecord& s = other.staves[0];
    EXPECT_EQ(s.title(), "Violin");
    EXPECT_EQ(s.mute(), 1);
    EXPECT_EQ(s.channel(), 16);
    EXPECT_EQ(s.volume(), -64);
    EXPECT_EQ(s.transpose(), 64);
    EXPECT_EQ(s.staffFlags(), 6);
    EXPECT_EQ(s.position(), 40);
    EXPECT_EQ(s.extraWord(0), 7);
    EXPECT_EQ(s.extraWord(1), 8);

    // A file without a settings chunk leaves the markers (a reset keeps them)
    // and gives the layout its defaults.
    c.erase(c.begin() + 3);
    // The read without a settings chunk runs on the score that already holds markers 10 to 50.
    ASSERT_EQ(read(scoreFile(c), other), 0);
    EXPECT_EQ(other.markers, (std::array<std::uint32_t, 5>{10, 20, 30, 40, 50}));
    EXPECT_EQ(Bytes(other.pageLayout.begin(), other.pageLayout.end()), defaultLayout());
}

TEST_F(ScoreFileTest, AStaffWithoutSymbolsStillCountsAsAStaff) {
    // Staves 2 and 3 of 3 have no symbols, the last one included.
    std::vector<Bytes> c = smallScoreChunks(3);
    // Staff chunks with no symbols have length 0 and hold just a header.
    c[4 + 4 * 1 + 3] = staffChunk(staffHeader("Empty", 0, 5), {});
    c[4 + 4 * 2 + 3] = staffChunk(staffHeader("Last", 1), {});
    ASSERT_EQ(read(scoreFile(c), other), 0);
    ASSERT_EQ(other.staffCount, 3u);
    EXPECT_EQ(other.staves[1].title(), "Empty");
    EXPECT_EQ(other.staves[1].symbolCount, 0u);
    EXPECT_EQ(other.staves[1].firstPage, 0u);
    EXPECT_EQ(other.staves[1].keyCount, 1u);
    EXPECT_EQ(other.staves[2].title(), "Last");
    EXPECT_EQ(other.staves[2].mute(), 1);
    EXPECT_EQ(other.staves[2].symbolCount, 0u);
    // And they are written back as they came.
    const std::vector<Chunk> back = parseChunks(bytesOf(other));
    ASSERT_EQ(back.size(), 16u);
    // Chunk 11 is staff 1's staff chunk (4 + 4 × 1 + 3), and chunk 15 is staff 2's.
    EXPECT_EQ(back[11].length, 0u);
    EXPECT_EQ(back[11].body, staffHeader("Empty", 0, 5));
    EXPECT_EQ(back[15].length, 0u);
    EXPECT_EQ(back[15].body, staffHeader("Last", 1));
}

TEST_F(ScoreFileTest, EmptyScoreWideChunksStillGiveTheirFirstPage) {
    // Without settings or staff chunks, the three lists still get their head pages while the score
    // has no staff.
    const std::vector<Bytes> c = {chunk("CPGR", {}), chunk("CPTE", {}), chunk("CPME", {})};
    ASSERT_EQ(read(scoreFile(c), other), 0);
    EXPECT_EQ(other.gridFirstPage, 1u);
    EXPECT_EQ(other.tempoFirstPage, 1u);
    EXPECT_EQ(other.measureFirstPage, 1u);
    EXPECT_EQ(other.staffCount, 0u);
    EXPECT_EQ(other.columnCount, 0u);
}

// ---- Damage -----------------------------------------------------------------------------

class DamagedScoreFile : public ScoreFileTest {
protected:
    // A read of damaged bytes ends in 0 or 34 and never leaves a broken score:
    // after 34 a new score; after 0 a score that writes and reads back to the
    // same bytes.
    void expectCleanRead(const Bytes& file, const std::string& what) {
        const WORD err = read(file, other);
        ASSERT_TRUE(err == 0 || err == msg::kFileError) << what << ": " << err;
        if (err != 0) {
            ASSERT_EQ(other.staffCount, 1u) << what;
            ASSERT_EQ(other.measureCount, 1u) << what;
            ASSERT_EQ(other.staves[0].symbolCount, 1u) << what;
            return;
        }
        const Bytes once = bytesOf(other);
        ASSERT_EQ(read(once, other), 0) << what;
        ASSERT_EQ(bytesOf(other), once) << what;
    }
};

// Every length from 0 to one byte short must fail with 34, leaving the one-staff new score.
TEST_F(DamagedScoreFile, CutAtEveryLength) {
    buildRichScore(score);
    const Bytes file = bytesOf(score);
    int failed = 0;
    for (std::size_t n = 0; n < file.size(); ++n) {
        const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
        const WORD err = read(cut, other);
        ASSERT_EQ(err, msg::kFileError) << "cut at " << n;
        ASSERT_EQ(other.staffCount, 1u) << "cut at " << n;
        ASSERT_EQ(other.staves[0].symbolCount, 1u) << "cut at " << n;
        ++failed;
    }
    EXPECT_EQ(failed, static_cast<int>(file.size()));
    EXPECT_TRUE(CheckScore(other));
    ASSERT_EQ(read(file, other), 0);
}

TEST_F(DamagedScoreFile, FlippedBytesInGrowingAmounts) {
    buildRichScore(score);
    const Bytes file = bytesOf(score);
    // A fixed seed makes each damaged file, and any failure it causes, repeat from run to run.
    std::mt19937 rng(1234);
    for (int flips : {1, 2, 4, 8, 16, 64, 256}) {
        for (int round = 0; round < 40; ++round) {
            Bytes damaged = file;
            for (int i = 0; i < flips; ++i) {
                // XOR with a value from 1 to 255 always changes the chosen byte.
                damaged[rng() % damaged.size()] ^= static_cast<std::uint8_t>(1 + rng() % 255);
            }
            expectCleanRead(damaged,
                            std::to_string(flips) + " flips, round " + std::to_string(round));
            if (HasFatalFailure()) {
                return;
            }
        }
    }
}

TEST_F(DamagedScoreFile, HugeLengthFieldsAllocateNothingBeyondTheFile) {
    // Lengths near 2^32 in every position where one is read: the reader must
    // stop at the end of the bytes with 34, having allocated pages only for the
    // records that were there.
    for (std::size_t c = 0; c < 8; ++c) {
        // The chunks are the 8 chunks of a one-staff score, and each in turn gets a huge length.
        std::vector<Bytes> chunks = smallScoreChunks();
        Bytes& victim = chunks[c];
        platform::StoreLE32(victim.data() + 4, 0xFFFFFFF0u);
        SCOPED_TRACE(std::string(victim.begin(), victim.begin() + 4));
        EXPECT_EQ(read(scoreFile(chunks), other), msg::kFileError);
        // A new score needs one page in each store it uses.
        EXPECT_LE(other.gridStore.pageCount(), 2u);
        // Whatever the reader did, a new score uses at most two pages in each of these stores.
        EXPECT_LE(other.symbolStore.pageCount(), 2u);
    }
}

TEST_F(DamagedScoreFile, PageFailureGivesTheStoreCodeAndANewScore) {
    // The n-th page allocation of the read fails, for n = 0, 1, 2, ... until the
    // read needs fewer: each time the store's code comes back and a new score
    // stays behind.
    buildRichScore(score);
    const Bytes file = bytesOf(score);
    int failures = 0;
    // skip is how many allocations succeed before one fails; the loop stops at the first skip for
    // which the read needs no more.
    for (int skip = 0; skip < 1000; ++skip) {
        ASSERT_TRUE(ResetScore(other)); // the read starts without blocks of its own
        platform::FailNextGlobal(platform::GlobalOp::Alloc, 1, skip);
        const WORD err = read(file, other);
        platform::ClearGlobalFaults();
        if (err == 0) {
            break;
        }
        ++failures;
        ASSERT_EQ(err, msg::kAlloc) << "allocation " << skip;
        expectNewScore(other);
    }
    // More than three allocations were hit, so the failure was reached at several points of the
    // read.
    EXPECT_GT(failures, 3);
    ASSERT_EQ(read(file, other), 0);
    expectSameScore(score, other);
}

// ---- Saving ------------------------------------------------------------------------------

TEST_F(ScoreFileTest, FailedSaveKeepsTheOldFile) {
    // The old file must survive a failure on opening the new file, a failed write and a short
    // write alike.
    const fs::path target = dir_ / "keep.cmp";
    const Bytes old = text("the old file");
    struct Row {
        const char* what;
        platform::FileOp op;
        platform::FaultKind kind;
    } rows[] = {
        {"the new file cannot be created", platform::FileOp::Open, platform::FaultKind::Fail},
        {"a write fails", platform::FileOp::Write, platform::FaultKind::Fail},
        {"the disk fills up", platform::FileOp::Write, platform::FaultKind::Short},
    };
    buildRichScore(score);
    for (const Row& r : rows) {
        spit(target, old);
        score.unchanged = 0;
        // The fault matches the target's file name on the first operation of the given kind.
        platform::InjectFileFault(target.filename().string(), r.op, 1, r.kind,
                                  platform::dos::kDiskFull);
        EXPECT_EQ(WriteScoreFile(score, target.c_str()), msg::kSaveFailed) << r.what;
        platform::ClearFileFaults();
        // Neither the old bytes nor the changed flag are touched by a failed save.
        EXPECT_EQ(slurp(target), old) << r.what;
        EXPECT_EQ(score.unchanged, 0) << r.what;
        // Nothing is left beside it.
        std::vector<fs::path> left;
        for (const auto& e : fs::directory_iterator(dir_)) {
            if (e.path().filename().string().rfind("keep", 0) == 0) {
                left.push_back(e.path());
            }
        }
        EXPECT_EQ(left, std::vector<fs::path>{target}) << r.what;
    }
    // A target in a missing folder fails with kSaveFailed, like the other failures.
    EXPECT_EQ(WriteScoreFile(score, (dir_ / "no-such-folder" / "x.cmp").c_str()), msg::kSaveFailed);
    ASSERT_EQ(WriteScoreFile(score, target.c_str()), 0);
    EXPECT_EQ(slurp(target), bytesOf(score));
    EXPECT_EQ(score.unchanged, 1);
}

// ---- The command-line tool ------------------------------------------------------------

using sonavel_tool::test::runTool;
using sonavel_tool::test::ToolRun;

TEST_F(ScoreFileTest, FileTypeDetectionRefusesVersion31) {
    Bytes v31 = scoreFile(smallScoreChunks());
    // The version word at offset 8 is set to 31, and detection then refuses the file although the
    // rest is a valid score.
    platform::StoreLE16(v31.data() + 8, 31);
    EXPECT_EQ(support::FileKindOf(v31.data(), 14), support::kKindUnknown);
    EXPECT_EQ(support::FileKindOf(bytesOf(score).data(), 14), support::kKindScore);
}

TEST_F(ScoreFileTest, DumpScorePrintsTheScoreAsJson) {
    Bytes layout = defaultLayout();
    std::copy_n("Fugue", 5, layout.begin() + 1);
    layout[151] = 'J';
    layout[152] = 0xE9;
    // The grid's two columns have reference counts 2 and 1, and the second symbol has two draw
    // items: a text item and a bare command 6.
    const std::vector<Bytes> c = {
        chunk("CPGR", column(0, 2) + column(240, 1)),
        chunk("CPTE", tempo(0, 100)),
        chunk("CPME", measure(480, 4, 4)),
        chunk("CPSE", settings({0, 480, 0, 0, 9}, layout)),
        chunk("CPKS", keyMark(0, 14)),
        chunk("CPPH", spanMark(116, 0, 240)),
        chunk("CPCL", clefMark(51, 0, -30)),
        staffChunk(staffHeader("Vi\"o", 1, 2, -3, 4, 6, 20, 7, 65535),
                   {symbol(10, 0, item(1, {0, 0, 51})),
                    symbol(14, 240, textItem("dolce", -5, 30) + item(6, {}), 2)}),
    };
    spit(dir_ / "in.cmp", scoreFile(c));

    const ToolRun r = runTool({"dump-score", (dir_ / "in.cmp").string()}, dir_);
    ASSERT_EQ(r.status, 0) << r.err;
    std::string layoutJson;
    for (const LayoutField& f : kPageLayoutFields) {
        // The expected layout text is rebuilt from the same field table, so only the field values,
        // not their list, are fixed by hand.
        std::array<std::uint8_t, kPageLayoutBlockSize> block{};
        std::copy(layout.begin(), layout.end(), block.begin());
        layoutJson +=
            std::string(layoutJson.empty() ? "" : ",") + "\n    \"" + std::string(f.name) + "\": ";
        if (f.name == "author") {
            layoutJson += "\"J\\u00e9\"";
        } else if (f.type == LayoutFieldType::Text) {
            layoutJson += "\"" + LayoutText(block, f) + "\"";
        } else {
            layoutJson += std::to_string(LayoutNumber(block, f));
        }
    }
    EXPECT_NE(layoutJson.find("\"mainTitle\": \"Fugue\""), std::string::npos);
    EXPECT_NE(layoutJson.find("\"pageHeight\": 88"), std::string::npos);
    EXPECT_EQ(r.out,
              "{\n"
              "  \"markers\": [0, 480, 0, 0, 9],\n"
              "  \"layout\": {" +
                  layoutJson +
                  "\n  },\n"
                  "  \"measures\": [\n"
                  "    {\"length\": 480, \"width\": 40, \"beats\": 4, \"beatUnit\": 4, \"flags\": "
                  "2147483649}\n"
                  "  ],\n"
                  "  \"grid\": [\n"
                  "    {\"time\": 0, \"width\": 40, \"classes\": 1, \"extraWidth\": 0, "
                  "\"refCount\": 2, \"clefCount\": 0, \"keyCount\": 0},\n"
                  "    {\"time\": 240, \"width\": 40, \"classes\": 1, \"extraWidth\": 0, "
                  "\"refCount\": 1, \"clefCount\": 0, \"keyCount\": 0}\n"
                  "  ],\n"
                  "  \"tempo\": [\n"
                  "    {\"time\": 0, \"dx\": -9, \"dy\": -7, \"quarterTempo\": 100, \"beatUnit\": "
                  "4, \"count\": 100}\n"
                  "  ],\n"
                  "  \"staves\": [\n"
                  "    {\"staff\": 1, \"mute\": 1, \"channel\": 2, \"volume\": -3, \"transpose\": "
                  "4, \"title\": \"Vi\\\"o\", \"staffFlags\": 6, \"position\": 20, \"words\": [7, "
                  "65535],\n"
                  "      \"keys\": [\n"
                  "        {\"time\": 0, \"key\": 14}],\n"
                  "      \"clefs\": [\n"
                  "        {\"glyph\": 51, \"time\": 0, \"dx\": -30}],\n"
                  "      \"spans\": [\n"
                  "        {\"glyph\": 116, \"startTime\": 0, \"endTime\": 240, \"startDx\": -2, "
                  "\"endDx\": 3, \"dy\": -14}],\n"
                  "      \"symbols\": [\n"
                  "        {\"time\": 0, \"kind\": 10, \"dx\": -3, \"aux\": 0, \"y\": 21, "
                  "\"boxTop\": 0, \"boxWidth\": 0, \"boxHeight\": 0, \"flags\": 512, \"line\": 4, "
                  "\"spelling\": 0, \"duration\": 120, \"status\": 144, \"data1\": 71, \"data2\": "
                  "100, \"channel\": 0, \"draw\": [[1, 0, 0, 51]]},\n"
                  "        {\"time\": 240, \"kind\": 14, \"dx\": -3, \"aux\": 0, \"y\": 21, "
                  "\"boxTop\": 0, \"boxWidth\": 0, \"boxHeight\": 0, \"flags\": 512, \"line\": 4, "
                  "\"spelling\": 0, \"duration\": 120, \"status\": 144, \"data1\": 71, \"data2\": "
                  "100, \"channel\": 0, \"draw\": [[15, 1, 6, -5, 30, \"dolce\"], [6]]}]}\n"
                  "  ]\n"
                  "}\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(ScoreFileTest, ConvertWritesTheSameBytesAndDumpAgrees) {
    buildRichScore(score);
    const fs::path in = dir_ / "rich.cmp";
    ASSERT_EQ(WriteScoreFile(score, in.c_str()), 0);
    const fs::path out = dir_ / "copy.cmp";
    // Converting reads the rich file, whose pages were left half full, and writes it again from
    // full pages.
    const ToolRun conv = runTool({"convert", in.string(), out.string()}, dir_);
    ASSERT_EQ(conv.status, 0) << conv.err;
    // The copy was read from filled pages; read and written once more it is
    // byte for byte the same, and its records are those of the original.
    const fs::path again = dir_ / "again.cmp";
    ASSERT_EQ(runTool({"convert", out.string(), again.string()}, dir_).status, 0);
    EXPECT_EQ(slurp(again), slurp(out));
    const ToolRun a = runTool({"dump-score", in.string()}, dir_);
    const ToolRun b = runTool({"dump-score", out.string()}, dir_);
    ASSERT_EQ(a.status, 0) << a.err;
    // Both dumps must match: converting changes the packing only, never a record.
    EXPECT_EQ(a.out, b.out);
    EXPECT_NE(a.out.find("\"title\": \"Bass \\\"low\\\"\""), std::string::npos);
    EXPECT_NE(a.out.find("\"author\": \"Z\\u00e9\""), std::string::npos);
    EXPECT_NE(a.out.find("[15, 1, 8, -4, -20, \"Allegro\"]"), std::string::npos);

    // A file written from full pages is converted to the very same bytes.
    ASSERT_EQ(read(scoreFile(smallScoreChunks(2)), other), 0);
    const Bytes small = bytesOf(other);
    spit(dir_ / "small.cmp", small);
    ASSERT_EQ(runTool({"convert", (dir_ / "small.cmp").string(), out.string()}, dir_).status, 0);
    // A file written from full pages converts to identical bytes.
    EXPECT_EQ(slurp(out), small);
}

TEST_F(ScoreFileTest, ToolErrors) {
    Bytes cut = scoreFile(smallScoreChunks());
    cut.resize(cut.size() - 3);
    spit(dir_ / "cut.cmp", cut);
    Bytes v31 = scoreFile(smallScoreChunks());
    platform::StoreLE16(v31.data() + 8, 31);
    spit(dir_ / "v31.cmp", v31);
    // A failure exits with 1 and names the message number on standard error; a missing argument
    // gives usage and 64, and nothing goes to standard output.
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string err; // a part of standard error
    } rows[] = {
        {{"dump-score", (dir_ / "cut.cmp").string()}, 1, "message 34"},
        {{"dump-score", (dir_ / "v31.cmp").string()}, 1, "message 34"},
        {{"dump-score", (dir_ / "missing.cmp").string()}, 1, "message 10"},
        {{"dump-score"}, 64, "usage: sonavel dump-score FILE"},
        {{"convert", (dir_ / "cut.cmp").string(), (dir_ / "o.cmp").string()}, 1, "message 34"},
        {{"convert", (dir_ / "v31.cmp").string(), (dir_ / "o.cmp").string()}, 1, ""},
    };
    for (const Row& r : rows) {
        const ToolRun run = runTool(r.args, dir_);
        EXPECT_EQ(run.status, r.status) << r.args[0] << " " << run.err;
        EXPECT_NE(run.err.find(r.err), std::string::npos) << run.err;
        EXPECT_EQ(run.out, "") << r.args[0];
    }
    // No conversion that failed left an output file behind.
    EXPECT_FALSE(fs::exists(dir_ / "o.cmp"));
}

} // namespace
} // namespace notation
