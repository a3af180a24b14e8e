// LoadScoreFile on arbitrary bytes, into a real score over its seven stores.
// Besides crashes, leaks and sanitizer reports it checks what a read must
// leave: the result is 0 or 34; after 34 a new score (one staff with its clef,
// one measure, one tempo mark); after 0 every list holds as many records as
// its count says, and the score survives being written, read and written
// again with both writes giving the same bytes.

#include "notation/score/files/score_file.h"
#include "notation/score/model/list_walker.h"
#include "notation/score/model/score.h"
#include "platform/globalmem.h"
#include "store/mem_notify.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using notation::Score;
using notation::ScoreList;

void check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

struct Fixture {
    Fixture() { platform::GlobalNotify(store::C3MEMNOTIFYPROC); }
    Score score;
};

std::uint32_t countRecords(Score& score, ScoreList list, int staff) {
    notation::RecordWalker walker(score, list, staff);
    notation::WalkedRecord r;
    std::uint32_t n = 0;
    while (walker.Next(r)) {
        ++n;
    }
    check(!walker.failed());
    return n;
}

void checkCounts(Score& score) {
    check(score.staffCount <= notation::kMaxStaves);
    check(countRecords(score, ScoreList::Grid, 0) == score.columnCount);
    check(countRecords(score, ScoreList::Tempo, 0) == score.tempoCount);
    check(countRecords(score, ScoreList::Measure, 0) == score.measureCount);
    for (int s = 0; s < static_cast<int>(score.staffCount); ++s) {
        const notation::StaffRecord& st = score.staves[static_cast<std::size_t>(s)];
        check(countRecords(score, ScoreList::Key, s) == st.keyCount);
        check(countRecords(score, ScoreList::Clef, s) == st.clefCount);
        check(countRecords(score, ScoreList::Span, s) == st.spanCount);
        notation::SymbolWalker walker(score, s);
        notation::WalkedSymbol w;
        std::uint32_t n = 0;
        while (walker.Next(w)) {
            ++n;
        }
        check(!walker.failed() && n == st.symbolCount);
    }
    score.ReleasePages();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Fixture f;
    Score& score = f.score;
    const platform::WORD err = notation::LoadScoreFile(std::span(data, size), score);
    check(err == 0 || err == msg::kFileError);
    check(score.unchanged == 1);
    if (err != 0) {
        check(score.staffCount == 1 && score.measureCount == 1 && score.tempoCount == 1 &&
              score.staves[0].symbolCount == 1);
    }
    checkCounts(score);
    if (err == 0) {
        std::vector<std::uint8_t> first;
        std::vector<std::uint8_t> second;
        check(notation::WriteScoreBytes(score, first) == 0);
        check(notation::LoadScoreFile(std::span<const std::uint8_t>(first), score) == 0);
        check(notation::WriteScoreBytes(score, second) == 0);
        check(first == second);
    }
    return 0;
}
