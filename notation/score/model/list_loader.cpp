#include "notation/score/model/list_loader.h"

#include "notation/score/model/list_page.h"
#include "notation/score/model/mark_search.h"
#include "notation/score/model/score.h"
#include "notation/score/model/symbol_pages.h"

#include <cstring>

namespace notation {

RecordAppender::RecordAppender(Score& score, ScoreList list, int staff)
    : score_(score), ref_(ListRefOf(score, list, staff)), layout_(LayoutOf(list)), staff_(staff) {}

bool RecordAppender::Append(std::span<const std::uint8_t> record) {
    store::PageStore& store = score_.storeOf(ref_.list);
    if (record.size() < layout_.recordSize) {
        return score_.Refuse();
    }
    const bool firstRecord = *ref_.firstPage == 0 || *ref_.count == 0;
    if (*ref_.firstPage == 0) {
        if (!EnsureFirstPage(score_, ref_, last_)) {
            return false;
        }
    } else if (last_ == 0) {
        // Continuing a list that has records: find its end once.
        last_ = *ref_.firstPage;
        for (;;) {
            const std::uint8_t* page = store.GetPage(last_);
            if (page == nullptr) {
                return score_.Fail(store);
            }
            if (NextPage(page) == 0) {
                break;
            }
            last_ = NextPage(page);
        }
    }
    const std::uint8_t* page = store.GetPage(last_);
    if (page == nullptr) {
        return score_.Fail(store);
    }
    // At the end of a full page a new page follows: pages fill completely.
    ListPosition placed;
    PageNumber newPage = 0;
    if (!InsertRecordAt(score_, ref_, ListPosition{last_, EntryCount(page)}, record.data(), placed,
                        newPage)) {
        return false;
    }
    last_ = placed.page;
    switch (ref_.list) {
    case ScoreList::Measure:
        score_.scoreLength += SumValue(layout_, record.data());
        if (firstRecord) {
            score_.measureCursor = ListCursor{*ref_.firstPage, 0, 0};
        }
        return true;
    case ScoreList::Grid:
        if (firstRecord) {
            score_.gridCursor = TimeCursor{*ref_.firstPage, 0};
        }
        return true;
    default:
        break;
    }
    return !firstRecord || SetMarkCursor(score_, ref_.list, staff_, *ref_.firstPage);
}

SymbolAppender::SymbolAppender(Score& score, int staff) : score_(score), staff_(staff) {}

bool SymbolAppender::Append(std::span<const std::uint8_t, 36> entryBytes,
                            std::span<const std::uint8_t> drawList) {
    StaffRecord& staff = score_.staves[static_cast<std::size_t>(staff_)];
    store::PageStore& store = score_.symbolStore;
    const std::uint32_t length = static_cast<std::uint32_t>(drawList.size());
    if (length > kMaxDrawLength || length != EntryDrawLength(entryBytes.data())) {
        return score_.Refuse();
    }
    if (!EnsureFirstSymbolPage(score_, staff)) {
        return false;
    }
    PageNumber p = staff.lastPage;
    std::uint8_t* page = store.GetPage(p);
    if (page == nullptr) {
        return score_.Fail(store);
    }
    if (SymbolFreeBytes(page) < kSymbolEntrySize + length) {
        p = NewSymbolPageAfter(score_, staff, p);
        if (p == 0) {
            return score_.Fail(store);
        }
        page = store.GetPage(p);
        if (page == nullptr) {
            return score_.Fail(store);
        }
    }
    const std::uint32_t count = EntryCount(page);
    const std::uint32_t used = SymbolUsedBytes(page);
    std::uint8_t* slot = SymbolEntryAt(page, count);
    std::memcpy(slot, entryBytes.data(), kSymbolEntrySize);
    SetEntryDrawOffset(slot, used);
    if (length > 0) {
        std::memcpy(DrawArea(page) + used, drawList.data(), length);
    }
    SetSymbolUsedBytes(page, used + length);
    SetSymbolFreeBytes(page, SymbolFreeBytes(page) - length - kSymbolEntrySize);
    SetSymbolSpan(page, SymbolSpan(page) + EntryDelta(slot));
    SetEntryCount(page, count + 1);
    MarkPageDirty(page);
    ++staff.symbolCount;
    return true;
}

} // namespace notation
