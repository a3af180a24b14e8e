/*
 * Builds, tears down and resets the seven page stores of a score, and fills a new score's
 * page-layout block. storeOf maps each ScoreList to its store member, and the destructor,
 * ReleasePages and ResetScore all walk the seven lists in the same enum order. Fail and Refuse set
 * lastError_ so that callers can tell a page failure (nonzero) from a refused call (0). ResetScore
 * zeroes the score's counts and cursors only after every store has reset.
 */
#include "notation/score/model/score.h"

#include "platform/le_bytes.h"
#include "platform/message_numbers.h"

#include <algorithm>
#include <cstring>

namespace notation {

Score::Score()
    : symbolStore(store::ScoreStoreParams(kSymbolSlots)),
      clefStore(store::ScoreStoreParams(kClefSlots)),
      measureStore(store::ScoreStoreParams(kMeasureSlots)),
      gridStore(store::ScoreStoreParams(kGridSlots)), keyStore(store::ScoreStoreParams(kKeySlots)),
      tempoStore(store::ScoreStoreParams(kTempoSlots)),
      spanStore(store::ScoreStoreParams(kSpanSlots)) {}

Score::~Score() {
    for (ScoreList list : {ScoreList::Symbol, ScoreList::Clef, ScoreList::Measure, ScoreList::Grid,
                           ScoreList::Key, ScoreList::Tempo, ScoreList::Span}) {
        storeOf(list).DeleteStore();
    }
}

// Every ScoreList has a case, and Span breaks out to the final return, so a value outside the enum
// also gets spanStore.
store::PageStore& Score::storeOf(ScoreList list) {
    switch (list) {
    case ScoreList::Symbol:
        return symbolStore;
    case ScoreList::Clef:
        return clefStore;
    case ScoreList::Measure:
        return measureStore;
    case ScoreList::Grid:
        return gridStore;
    case ScoreList::Key:
        return keyStore;
    case ScoreList::Tempo:
        return tempoStore;
    case ScoreList::Span:
        break;
    }
    return spanStore;
}

bool Score::Fail(const store::PageStore& failed) {
    // A store that failed without leaving a code still yields a nonzero lastError, keeping the
    // rule that 0 means a refusal.
    lastError_ = failed.lastError() != 0 ? failed.lastError() : msg::kNullPage;
    return false;
}

bool Score::Refuse() {
    lastError_ = 0;
    return false;
}

void Score::ReleasePages() {
    for (ScoreList list : {ScoreList::Symbol, ScoreList::Clef, ScoreList::Measure, ScoreList::Grid,
                           ScoreList::Key, ScoreList::Tempo, ScoreList::Span}) {
        storeOf(list).ReleasePage();
    }
}

bool ResetScore(Score& score) {
    // The stores in the order of their table; a store without a file creates it.
    const ScoreList order[] = {ScoreList::Symbol, ScoreList::Clef, ScoreList::Measure,
                               ScoreList::Grid,   ScoreList::Key,  ScoreList::Tempo,
                               ScoreList::Span};
    for (ScoreList list : order) {
        store::PageStore& s = score.storeOf(list);
        // On the first store that cannot reset, its code is recorded. Then all seven stores are
        // deleted, including those already reset, and the counts, staves and cursors keep their
        // old values.
        if (!s.ResetStore()) {
            score.Fail(s);
            // No half-made set of files stays behind; the program closes.
            for (ScoreList other : order) {
                score.storeOf(other).DeleteStore();
            }
            return false;
        }
    }
    for (StaffRecord& staff : score.staves) {
        staff.Clear();
    }
    score.staffCount = 0;
    score.measureCount = 0;
    score.columnCount = 0;
    score.tempoCount = 0;
    score.scoreLength = 0;
    score.measureFirstPage = 0;
    score.gridFirstPage = 0;
    score.tempoFirstPage = 0;
    // The cursors point at page 1 with nothing before them and start time 0, even though the
    // FirstPage fields are 0 until a first page is allocated.
    score.measureCursor = ListCursor{1, 0, 0};
    score.gridCursor = TimeCursor{1, 0};
    score.tempoCursor = TimeCursor{1, 0};
    SetDefaultPageLayout(score.pageLayout);
    return true;
}

std::int16_t FirstClefDx(const Score& score) {
    // Worked example: W[53] = 10 and W[69] = 6 give r = 10 + 12 + 4 = 26, so the clef sits at -31.
    const int r = score.glyphWidths[53] + 2 * score.glyphWidths[69] + 4;
    return static_cast<std::int16_t>(-r - 5);
}

void SetDefaultPageLayout(std::array<std::uint8_t, kPageLayoutBlockSize>& block) {
    // Every byte not written below stays 0.
    block.fill(0);
    block[0] = 1; // start on a left page
    // Copies the text without its terminator; the fill leaves the byte after each two-character
    // text at 0.
    const auto text = [&block](std::size_t at, const char* s) {
        std::memcpy(&block[at], s, std::strlen(s));
    };
    const auto word = [&block](std::size_t at, std::uint16_t v) {
        platform::StoreLE16(&block[at], v);
    };
    text(251, "##"); // page-number texts of the title, left and right pages
    text(334, "##");
    text(417, "##");
    // Three groups of four 16-bit words, each set to 4: 276-283, 359-366 and 442-449. The last
    // group ends just before the word at 450.
    for (std::size_t margins : {276u, 359u, 442u}) {
        for (std::size_t i = 0; i < 4; ++i) {
            word(margins + 2 * i, 4);
        }
    }
    word(450, 68);  // page width
    word(452, 88);  // page height
    word(454, 0);   // first page number - 1
    word(456, 100); // character scaling 100 %, left-right scaling 0 (= 100 %)
    word(458, 1);   // headers and footers
    platform::StoreLE32(&block[460], 0xFFFFFFFFu);
    platform::StoreLE32(&block[464], 0xFFFFFFFFu);
}

} // namespace notation
