#include "notation/score/placement/staff_cursor.h"

#include "notation/score/model/list_page.h"
#include "notation/score/model/score.h"
#include "notation/score/model/symbol_store.h"

namespace notation {

bool StaffCursor::SeekAfter(std::int64_t t) {
    started_ = false;
    ended_ = true;
    failed_ = false;
    SymbolFind found;
    if (!FindSymbol(score_, staff_, t, found)) {
        failed_ = true;
        return false;
    }
    at_ = found.at;
    time_ = found.timeBefore;
    ordinal_ = found.ordinal;
    if (at_.page == 0) {
        return true; // the staff has no entry
    }
    const std::uint8_t* page = score_.symbolStore.GetPage(at_.page);
    if (page == nullptr) {
        failed_ = true;
        return score_.Fail(score_.symbolStore);
    }
    ended_ = at_.index >= EntryCount(page);
    return true;
}

bool StaffCursor::Next(SymbolEntry& entry) {
    if (ended_ || failed_) {
        return false;
    }
    if (started_) {
        bool moved = false;
        if (!NextSymbol(score_, at_, moved)) {
            failed_ = true;
            return false;
        }
        if (!moved) {
            ended_ = true;
            return false;
        }
        ++ordinal_;
    }
    if (!ReadSymbol(score_, at_, entry)) {
        failed_ = true;
        return false;
    }
    started_ = true;
    time_ += entry.delta;
    return true;
}

bool FindEntryAt(Score& score, int staff, std::uint32_t t, SymbolClass symbolClass,
                 ListPosition& at, SymbolEntry& entry, bool& found) {
    found = false;
    StaffCursor cursor(score, staff);
    if (!cursor.SeekAfter(static_cast<std::int64_t>(t) - 1)) {
        return false;
    }
    SymbolEntry e;
    while (cursor.Next(e) && cursor.time() == t) {
        if (KindInfo(e.kind).symbolClass == symbolClass) {
            at = cursor.at();
            entry = e;
            found = true;
            return true;
        }
    }
    return !cursor.failed();
}

} // namespace notation
