#include "sequencer/model/page_links.h"

namespace sequencer {
namespace {

using SetLink = void (*)(std::uint8_t* page, PageNumber n);

std::uint8_t* Relink(store::PageStore& store, PageNumber n, SetLink setLink, PageNumber to) {
    std::uint8_t* page = store.GetPage(n);
    if (page != nullptr) {
        setLink(page, to);
        MarkPageDirty(page);
    }
    return page;
}

} // namespace

std::uint8_t* RelinkPrev(store::PageStore& store, PageNumber n, PageNumber to) {
    return Relink(store, n, SetPrevPage, to);
}

std::uint8_t* RelinkNext(store::PageStore& store, PageNumber n, PageNumber to) {
    return Relink(store, n, SetNextPage, to);
}

std::uint8_t* PageHoldingSlot(store::PageStore& store, PageNumber& n, std::uint32_t& slot,
                              bool& failed) {
    if (n == 0) {
        return nullptr;
    }
    std::uint8_t* page = store.GetPage(n);
    if (page == nullptr) {
        failed = true;
        return nullptr;
    }
    while (slot >= EntryCount(page)) {
        n = NextPage(page);
        slot = 0;
        if (n == 0) {
            return nullptr;
        }
        page = store.GetPage(n);
        if (page == nullptr) {
            failed = true;
            return nullptr;
        }
    }
    return page;
}

} // namespace sequencer
