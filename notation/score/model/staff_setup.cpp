// Making staves: the default new score and Add New Staff.

#include "notation/score/model/fixed_record_list.h"
#include "notation/score/model/mark_lists.h"
#include "notation/score/model/measure_list.h"
#include "notation/score/model/score.h"
#include "notation/score/model/symbol_store.h"
#include "platform/le_bytes.h"

namespace notation {
namespace {

// The staff step of the score's drawing, in pixels; a clef's hit box is four
// steps high.
constexpr std::int16_t kStaffStep = 7;
constexpr std::uint16_t kGlyphItem = 1;
constexpr std::int16_t kClefItemY = 29;

// The staff's first clef, a treble clef at 0: its mark and its entry, drawn
// left of time 0's column where room is kept for a clef change and a time
// signature.
bool PlaceFirstClef(Score& score, int staff) {
    const std::int16_t dx = FirstClefDx(score);
    if (!InsertClefMark(score, staff, ClefMark{kTrebleClefGlyph, 0, dx})) {
        return false;
    }
    SymbolEntry clef;
    clef.kind = kTrebleClefKind;
    clef.dx = dx;
    clef.boxTop = 0;
    clef.boxWidth = score.glyphWidths[kTrebleClefGlyph];
    clef.boxHeight = 4 * kStaffStep;
    clef.itemCount = 1;
    std::uint8_t item[8];
    platform::StoreLE16(item, kGlyphItem);
    platform::StoreLE16(item + 2, static_cast<std::uint16_t>(dx));
    platform::StoreLE16(item + 4, static_cast<std::uint16_t>(kClefItemY));
    platform::StoreLE16(item + 6, kTrebleClefGlyph);
    return InsertSymbol(score, staff, clef, item, 0);
}

void SetUpStaffRecord(Score& score, int staff) {
    StaffRecord& s = score.staves[static_cast<std::size_t>(staff)];
    s.Clear();
    s.setStaffFlags(kStaffShown);
    const std::uint16_t above =
        staff > 0 ? score.staves[static_cast<std::size_t>(staff - 1)].position() : 0;
    s.setPosition(static_cast<std::uint16_t>(above + kStaffSpacing));
    s.setTitle(DefaultStaffTitle(staff + 1));
}

} // namespace

bool NewScore(Score& score) {
    if (!ResetScore(score)) {
        return false;
    }
    score.staffCount = 1;
    SetUpStaffRecord(score, 0);
    // The measure first: it makes page 1 of the measure and grid stores and
    // the column at 0 that the clef entry counts on.
    if (!InsertMeasure(score, 0, 4, 4) || !PlaceFirstClef(score, 0) ||
        !InsertKeyMark(score, 0, KeyMark{0, kCMajorKey})) {
        score.ReleasePages();
        return false;
    }
    // Page 1 of the tempo store with one zero record, which the tempo mark
    // then overwrites.
    const FixedListRef tempo = ListRefOf(score, ScoreList::Tempo);
    PageNumber first = 0;
    std::uint8_t zero[kTempoMarkSize] = {};
    ListPosition placed;
    PageNumber newPage = 0;
    if (!EnsureFirstPage(score, tempo, first) ||
        !InsertRecordAt(score, tempo, ListPosition{first, 0}, zero, placed, newPage) ||
        !SetTempoMark(score, 0, 4, 100, 0, 0)) {
        score.ReleasePages();
        return false;
    }
    score.tempoCursor = TimeCursor{first, 0};
    score.ReleasePages();
    score.unchanged = 1;
    score.title = std::string(kScoreTitlePrefix) + std::string(kUnnamedScore);
    return true;
}

bool AddStaff(Score& score, bool show) {
    if (score.staffCount >= static_cast<std::uint32_t>(kMaxStaves)) {
        return score.Refuse();
    }
    const int staff = static_cast<int>(score.staffCount);
    std::uint8_t key = kCMajorKey;
    if (staff > 0) {
        if (!KeyAt(score, staff - 1, 0, key)) {
            return false;
        }
        if (key == kNoKey) {
            key = kCMajorKey;
        }
    }
    SetUpStaffRecord(score, staff);
    if (!PlaceFirstClef(score, staff) || !InsertKeyMark(score, staff, KeyMark{0, key})) {
        return false;
    }
    if (show) {
        ++score.staffCount;
    }
    return true;
}

} // namespace notation
