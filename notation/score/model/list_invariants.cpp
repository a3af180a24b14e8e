#include "notation/score/model/list_invariants.h"

#include "notation/score/model/fixed_record_list.h"
#include "notation/score/model/list_page.h"
#include "notation/score/model/mark_search.h"
#include "notation/score/model/score.h"
#include "notation/score/model/symbol_pages.h"

#include <cstdio>

namespace notation {
namespace {

bool Broken(const char* list, int staff, PageNumber page, const char* what) {
    std::fprintf(stderr, "score list invariant broken: %s (staff %d, page %u): %s\n", list, staff,
                 page, what);
    return false;
}

const char* NameOf(ScoreList list) {
    switch (list) {
    case ScoreList::Symbol:
        return "symbols";
    case ScoreList::Clef:
        return "clefs";
    case ScoreList::Measure:
        return "measures";
    case ScoreList::Grid:
        return "grid";
    case ScoreList::Key:
        return "keys";
    case ScoreList::Tempo:
        return "tempo";
    case ScoreList::Span:
        break;
    }
    return "spans";
}

bool CheckFixedList(Score& score, ScoreList list, int staff) {
    store::PageStore& store = score.storeOf(list);
    const FixedLayout& layout = LayoutOf(list);
    const FixedListRef ref = ListRefOf(score, list, staff);
    const char* name = NameOf(list);
    const PageNumber first = *ref.firstPage;
    if (first == 0) {
        if (*ref.count != 0) {
            return Broken(name, staff, 0, "a count without pages");
        }
        if (list == ScoreList::Measure && score.scoreLength != 0) {
            return Broken(name, staff, 0, "scoreLength without measures");
        }
        return true;
    }
    if (ref.keepsPageOne && first != 1) {
        return Broken(name, staff, first, "the list does not start at page 1");
    }
    bool cursorSeen = false;
    std::uint32_t records = 0;
    std::uint64_t running = 0; // measure start or column time
    std::uint64_t lastTime = 0;
    bool any = false;
    PageNumber prev = 0;
    std::uint32_t pages = 0;
    for (PageNumber p = first; p != 0;) {
        if (++pages > store.pageCount()) {
            return Broken(name, staff, p, "the chain loops or leaves the store");
        }
        const std::uint8_t* page = store.GetPage(p);
        if (page == nullptr) {
            return Broken(name, staff, p, "page failure");
        }
        if (ListPageNumber(page) != p) {
            return Broken(name, staff, p, "pageNumber");
        }
        if (PrevPage(page) != prev) {
            return Broken(name, staff, p, "prevPage");
        }
        const std::uint32_t count = EntryCount(page);
        if (count > layout.capacity) {
            return Broken(name, staff, p, "entryCount above capacity");
        }
        if (count == 0 && !(ref.keepsPageOne && p == first && NextPage(page) == 0)) {
            return Broken(name, staff, p, "an empty page in the list");
        }
        // The cursors stand on pages with the right counts and times.
        if (list == ScoreList::Measure && score.measureCursor.page == p) {
            cursorSeen =
                score.measureCursor.before == records && score.measureCursor.startTime == running;
            if (!cursorSeen) {
                return Broken(name, staff, p, "cursor counts");
            }
        } else if (list == ScoreList::Grid && score.gridCursor.page == p) {
            cursorSeen = score.gridCursor.time == running;
            if (!cursorSeen) {
                return Broken(name, staff, p, "cursor time");
            }
        } else if (layout.timeOffset >= 0) {
            const MarkCursorRef cursor = MarkCursorOf(score, list, staff);
            if (*cursor.page == p) {
                const std::uint32_t firstTime =
                    count > 0 ? RecordTime(layout, RecordAt(page, layout, 0)) : 0;
                cursorSeen = *cursor.time == firstTime;
                if (!cursorSeen) {
                    return Broken(name, staff, p, "cursor time");
                }
            }
        }
        std::uint64_t sum = 0;
        std::uint32_t largest = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* record = RecordAt(page, layout, i);
            const std::uint32_t value = SumValue(layout, record);
            sum += value;
            largest = value > largest ? value : largest;
            std::uint64_t time = 0;
            if (list == ScoreList::Measure) {
                if (value == 0) {
                    return Broken(name, staff, p, "a measure of length 0");
                }
                time = running;
                running += value;
            } else if (list == ScoreList::Grid) {
                running += value;
                time = running;
                if (any && value == 0) {
                    return Broken(name, staff, p, "two columns at one time");
                }
            } else {
                time = RecordTime(layout, record);
            }
            if (any && time < lastTime) {
                return Broken(name, staff, p, "times out of order");
            }
            lastTime = time;
            any = true;
        }
        if (layout.sum == PageSumKind::First16 && PageSum(page) != sum) {
            return Broken(name, staff, p, "page sum");
        }
        if (layout.sum == PageSumKind::LargestEnd && LargestEndTime(page) != largest) {
            return Broken(name, staff, p, "largest end time");
        }
        records += count;
        prev = p;
        p = NextPage(page);
    }
    if (records != *ref.count) {
        return Broken(name, staff, first, "the list's count");
    }
    if (list == ScoreList::Measure && running != score.scoreLength) {
        return Broken(name, staff, first, "scoreLength");
    }
    if (!cursorSeen) {
        return Broken(name, staff, first, "the cursor is not on a page of the list");
    }
    return true;
}

} // namespace

bool CheckSymbolList(Score& score, int staffIndex) {
    const StaffRecord& staff = score.staves[static_cast<std::size_t>(staffIndex)];
    store::PageStore& store = score.symbolStore;
    const char* name = "symbols";
    if (staff.firstPage == 0) {
        if (staff.symbolCount != 0 || staff.pageCount != 0 || staff.lastPage != 0 ||
            staff.symbolCursor.page != 0) {
            return Broken(name, staffIndex, 0, "an empty list with counts or pages");
        }
        return true;
    }
    bool cursorSeen = false;
    std::uint32_t entries = 0;
    std::uint64_t time = 0;
    PageNumber prev = 0;
    std::uint32_t pages = 0;
    for (PageNumber p = staff.firstPage; p != 0;) {
        if (++pages > store.pageCount()) {
            return Broken(name, staffIndex, p, "the chain loops or leaves the store");
        }
        const std::uint8_t* page = store.GetPage(p);
        if (page == nullptr) {
            return Broken(name, staffIndex, p, "page failure");
        }
        if (ListPageNumber(page) != p || PrevPage(page) != prev) {
            return Broken(name, staffIndex, p, "pageNumber or prevPage");
        }
        const std::uint32_t count = EntryCount(page);
        if (count == 0) {
            return Broken(name, staffIndex, p, "an empty page in the list");
        }
        if (staff.symbolCursor.page == p) {
            cursorSeen =
                staff.symbolCursor.before == entries && staff.symbolCursor.startTime == time;
            if (!cursorSeen) {
                return Broken(name, staffIndex, p, "cursor counts");
            }
        }
        std::uint32_t used = 0;
        std::uint64_t span = 0;
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint8_t* entry = SymbolEntryAt(page, i);
            if (EntryDrawOffset(entry) != used) {
                return Broken(name, staffIndex, p, "DrawLists not packed in entry order");
            }
            if (EntryDrawLength(entry) > kMaxDrawLength) {
                return Broken(name, staffIndex, p, "a DrawList above 250 bytes");
            }
            used += EntryDrawLength(entry);
            span += EntryDelta(entry);
        }
        if (SymbolUsedBytes(page) != used) {
            return Broken(name, staffIndex, p, "used bytes");
        }
        if (used + kSymbolEntrySize * count > kEmptySymbolPageFree ||
            SymbolFreeBytes(page) != kEmptySymbolPageFree - used - kSymbolEntrySize * count) {
            return Broken(name, staffIndex, p, "free bytes");
        }
        if (SymbolSpan(page) != span) {
            return Broken(name, staffIndex, p, "span");
        }
        entries += count;
        time += span;
        prev = p;
        p = NextPage(page);
    }
    if (staff.lastPage != prev || staff.pageCount != pages) {
        return Broken(name, staffIndex, prev, "lastPage or pageCount");
    }
    if (staff.symbolCount != entries) {
        return Broken(name, staffIndex, prev, "symbolCount");
    }
    if (!cursorSeen) {
        return Broken(name, staffIndex, prev, "the cursor is not on a page of the list");
    }
    return true;
}

bool CheckClefList(Score& score, int staff) {
    return CheckFixedList(score, ScoreList::Clef, staff);
}
bool CheckKeyList(Score& score, int staff) {
    return CheckFixedList(score, ScoreList::Key, staff);
}
bool CheckSpanList(Score& score, int staff) {
    return CheckFixedList(score, ScoreList::Span, staff);
}
bool CheckMeasureList(Score& score) {
    return CheckFixedList(score, ScoreList::Measure, 0);
}
bool CheckGridList(Score& score) {
    return CheckFixedList(score, ScoreList::Grid, 0);
}
bool CheckTempoList(Score& score) {
    return CheckFixedList(score, ScoreList::Tempo, 0);
}

bool CheckScore(Score& score) {
    bool ok = CheckMeasureList(score) && CheckGridList(score) && CheckTempoList(score);
    for (int s = 0; ok && s < kStaffSlots; ++s) {
        ok = CheckSymbolList(score, s) && CheckClefList(score, s) && CheckKeyList(score, s) &&
             CheckSpanList(score, s);
    }
    return ok;
}

} // namespace notation
