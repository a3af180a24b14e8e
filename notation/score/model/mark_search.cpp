#include "notation/score/model/mark_search.h"

#include "notation/score/model/list_page.h"
#include "notation/score/model/mark_lists.h"
#include "notation/score/model/score.h"

namespace notation {
namespace {

// The time of record i of a page of the list.
std::uint32_t TimeAt(const FixedLayout& layout, const std::uint8_t* page, std::uint32_t i) {
    return RecordTime(layout, RecordAt(page, layout, i));
}

// The record in force at t: the last one at or before t. `found` false when
// every record is later (or there is none); `first` then tells whether the
// list has a record at all, and `at` points at its first record.
bool LastAtOrBefore(Score& score, ScoreList list, int staff, std::uint32_t t, ListPosition& at,
                    bool& found, bool& any) {
    store::PageStore& store = score.storeOf(list);
    found = false;
    any = false;
    ListPosition after;
    if (!SearchMarks(score, list, staff, t, true, after)) {
        return false;
    }
    if (after.page == 0) {
        return true;
    }
    const std::uint8_t* page = store.GetPage(after.page);
    if (page == nullptr) {
        return score.Fail(store);
    }
    any = EntryCount(page) > 0;
    if (after.index > 0) {
        at = ListPosition{after.page, after.index - 1};
        found = true;
        return true;
    }
    const PageNumber prev = PrevPage(page);
    if (prev != 0) {
        page = store.GetPage(prev);
        if (page == nullptr) {
            return score.Fail(store);
        }
        at = ListPosition{prev, EntryCount(page) - 1};
        found = true;
        any = true;
        return true;
    }
    at = after; // the first record, later than t
    return true;
}

} // namespace

MarkCursorRef MarkCursorOf(Score& score, ScoreList list, int staff) {
    StaffRecord& s = score.staves[static_cast<std::size_t>(staff)];
    switch (list) {
    case ScoreList::Clef:
        return MarkCursorRef{&s.clefCursorPage, &s.clefCursorTime};
    case ScoreList::Key:
        return MarkCursorRef{&s.keyCursorPage, &s.keyCursorTime};
    case ScoreList::Span:
        return MarkCursorRef{&s.spanCursorPage, &s.spanCursorTime};
    default:
        break;
    }
    return MarkCursorRef{&score.tempoCursor.page, &score.tempoCursor.time};
}

bool SearchMarks(Score& score, ScoreList list, int staff, std::uint32_t t, bool after,
                 ListPosition& at) {
    store::PageStore& store = score.storeOf(list);
    const FixedLayout& layout = LayoutOf(list);
    const FixedListRef ref = ListRefOf(score, list, staff);
    const MarkCursorRef cursor = MarkCursorOf(score, list, staff);
    at = ListPosition{};
    if (*ref.firstPage == 0) {
        return true;
    }
    // The records wanted are those at or after `target`.
    const std::uint64_t target = after ? std::uint64_t{t} + 1 : t;
    PageNumber p = *cursor.page != 0 ? *cursor.page : *ref.firstPage;
    const std::uint8_t* page = store.GetPage(p);
    if (page == nullptr) {
        return score.Fail(store);
    }
    if (EntryCount(page) > 0 && target <= TimeAt(layout, page, 0)) {
        // Back while the previous page still holds a record at or after target.
        for (PageNumber prev = PrevPage(page); prev != 0;) {
            const std::uint8_t* before = store.GetPage(prev);
            if (before == nullptr) {
                return score.Fail(store);
            }
            const std::uint32_t n = EntryCount(before);
            if (n > 0 && TimeAt(layout, before, n - 1) < target) {
                break;
            }
            p = prev;
            prev = PrevPage(before);
        }
    } else {
        while (NextPage(page) != 0 &&
               (EntryCount(page) == 0 || TimeAt(layout, page, EntryCount(page) - 1) < target)) {
            p = NextPage(page);
            page = store.GetPage(p);
            if (page == nullptr) {
                return score.Fail(store);
            }
        }
    }
    page = store.GetPage(p);
    if (page == nullptr) {
        return score.Fail(store);
    }
    const std::uint32_t count = EntryCount(page);
    std::uint32_t i = 0;
    while (i < count && TimeAt(layout, page, i) < target) {
        ++i;
    }
    *cursor.page = p;
    *cursor.time = count > 0 ? TimeAt(layout, page, 0) : 0;
    at = ListPosition{p, i};
    return true;
}

bool SetMarkCursor(Score& score, ScoreList list, int staff, PageNumber p) {
    store::PageStore& store = score.storeOf(list);
    const FixedListRef ref = ListRefOf(score, list, staff);
    const MarkCursorRef cursor = MarkCursorOf(score, list, staff);
    if (p == 0) {
        p = *ref.firstPage;
    }
    if (p == 0) {
        *cursor.page = 0;
        *cursor.time = 0;
        return true;
    }
    const std::uint8_t* page = store.GetPage(p);
    if (page == nullptr) {
        return score.Fail(store);
    }
    *cursor.page = p;
    *cursor.time = EntryCount(page) > 0 ? TimeAt(LayoutOf(list), page, 0) : 0;
    return true;
}

bool InsertMark(Score& score, ScoreList list, int staff, std::uint32_t t,
                const std::uint8_t* record) {
    const FixedListRef ref = ListRefOf(score, list, staff);
    if (*ref.firstPage == 0) {
        PageNumber first = 0;
        if (!EnsureFirstPage(score, ref, first) || !SetMarkCursor(score, list, staff, first)) {
            return false;
        }
    }
    ListPosition at;
    if (!SearchMarks(score, list, staff, t, true, at)) {
        return false;
    }
    ListPosition placed;
    PageNumber newPage = 0;
    if (!InsertRecordAt(score, ref, at, record, placed, newPage)) {
        return false;
    }
    return SetMarkCursor(score, list, staff, placed.page);
}

bool FindMarkAt(Score& score, ScoreList list, int staff, std::uint32_t t, ListPosition& at,
                bool& found) {
    found = false;
    if (!SearchMarks(score, list, staff, t, false, at)) {
        return false;
    }
    if (at.page == 0) {
        return true;
    }
    store::PageStore& store = score.storeOf(list);
    const std::uint8_t* page = store.GetPage(at.page);
    if (page == nullptr) {
        return score.Fail(store);
    }
    found = at.index < EntryCount(page) && TimeAt(LayoutOf(list), page, at.index) == t;
    return true;
}

bool RemoveMark(Score& score, ScoreList list, int staff, ListPosition at) {
    RemovalResult done;
    if (!RemoveRecordAt(score, ListRefOf(score, list, staff), at, done)) {
        return false;
    }
    const MarkCursorRef cursor = MarkCursorOf(score, list, staff);
    const PageNumber keep = *cursor.page == done.freedPage ? 0 : *cursor.page;
    return SetMarkCursor(score, list, staff, keep);
}

// ---- Lookups ----------------------------------------------------------------------

bool FindClef(Score& score, int staff, std::uint32_t t, ListPosition& at) {
    return SearchMarks(score, ScoreList::Clef, staff, t, false, at);
}
bool FindKey(Score& score, int staff, std::uint32_t t, ListPosition& at) {
    return SearchMarks(score, ScoreList::Key, staff, t, false, at);
}
bool FindSpan(Score& score, int staff, std::uint32_t t, ListPosition& at) {
    return SearchMarks(score, ScoreList::Span, staff, t, false, at);
}
bool FindTempo(Score& score, std::uint32_t t, ListPosition& at) {
    return SearchMarks(score, ScoreList::Tempo, 0, t, false, at);
}

bool ClefAt(Score& score, int staff, std::uint32_t t, std::uint8_t& glyph) {
    glyph = 0;
    ListPosition at;
    bool found = false;
    bool any = false;
    if (!LastAtOrBefore(score, ScoreList::Clef, staff, t, at, found, any)) {
        return false;
    }
    if (!found && !any) {
        return true;
    }
    // Before the first mark, that first mark's clef counts.
    ClefMark mark;
    if (!ReadRecord(score, at, mark)) {
        return false;
    }
    glyph = mark.glyph;
    return true;
}

bool KeyAt(Score& score, int staff, std::uint32_t t, std::uint8_t& key) {
    key = kNoKey;
    ListPosition at;
    bool found = false;
    bool any = false;
    if (!LastAtOrBefore(score, ScoreList::Key, staff, t, at, found, any)) {
        return false;
    }
    if (!found) {
        return true;
    }
    KeyMark mark;
    if (!ReadRecord(score, at, mark)) {
        return false;
    }
    key = mark.key;
    return true;
}

} // namespace notation
