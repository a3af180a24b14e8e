#include "notation/score/model/list_walker.h"

#include "notation/score/model/list_page.h"
#include "notation/score/model/score.h"
#include "notation/score/model/symbol_pages.h"

#include <algorithm>
#include <cstring>

namespace notation {

RecordWalker::RecordWalker(Score& score, ScoreList list, int staff)
    : score_(score), list_(list), layout_(LayoutOf(list)),
      page_(*ListRefOf(score, list, staff).firstPage) {}

bool RecordWalker::Next(WalkedRecord& out) {
    store::PageStore& store = score_.storeOf(list_);
    while (page_ != 0) {
        const std::uint8_t* page = store.GetPage(page_);
        if (page == nullptr) {
            failed_ = true;
            score_.Fail(store);
            return false;
        }
        if (index_ < EntryCount(page)) {
            const std::uint8_t* record = RecordAt(page, layout_, index_);
            out.bytes.fill(0);
            std::memcpy(out.bytes.data(), record, layout_.recordSize);
            out.size = layout_.recordSize;
            switch (list_) {
            case ScoreList::Measure: // a measure starts where the ones before end
                out.time = time_;
                time_ += SumValue(layout_, record);
                break;
            case ScoreList::Grid:
                time_ += SumValue(layout_, record);
                out.time = time_;
                break;
            default:
                out.time = RecordTime(layout_, record);
                break;
            }
            out.at = ListPosition{page_, index_};
            out.ordinal = ordinal_++;
            ++index_;
            return true;
        }
        page_ = NextPage(page);
        index_ = 0;
    }
    return false;
}

SymbolWalker::SymbolWalker(Score& score, int staff)
    : score_(score), page_(score.staves[static_cast<std::size_t>(staff)].firstPage) {}

bool SymbolWalker::Next(WalkedSymbol& out) {
    store::PageStore& store = score_.symbolStore;
    while (page_ != 0) {
        const std::uint8_t* page = store.GetPage(page_);
        if (page == nullptr) {
            failed_ = true;
            score_.Fail(store);
            return false;
        }
        if (index_ < EntryCount(page)) {
            const std::uint8_t* entry = SymbolEntryAt(page, index_);
            std::memcpy(out.bytes.data(), entry, kSymbolEntrySize);
            out.entry = SymbolEntry::Load(entry);
            out.drawList.fill(0);
            const std::uint32_t used = SymbolUsedBytes(page);
            const std::uint32_t from = std::min(EntryDrawOffset(entry), used);
            const std::uint32_t n = std::min({EntryDrawLength(entry), used - from,
                                              static_cast<std::uint32_t>(out.drawList.size())});
            std::memcpy(out.drawList.data(), DrawArea(page) + from, n);
            time_ += EntryDelta(entry);
            out.time = time_;
            out.at = ListPosition{page_, index_};
            out.ordinal = ordinal_++;
            ++index_;
            return true;
        }
        page_ = NextPage(page);
        index_ = 0;
    }
    return false;
}

} // namespace notation
