// The page of a score list that holds a given entry.

#include "notation/score/model/entry_page.h"

#include "notation/score/model/list_page.h"
#include "notation/score/model/score.h"

namespace notation {

std::uint8_t* EntryPage(Score& score, store::PageStore& store, ListPosition at) {
    std::uint8_t* page = store.GetPage(at.page);
    if (page == nullptr) {
        score.Fail(store);
        return nullptr;
    }
    if (at.index >= EntryCount(page)) {
        score.Refuse();
        return nullptr;
    }
    return page;
}

} // namespace notation
