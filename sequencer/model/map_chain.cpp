/*
 * Manages ordered chains of fixed-size records spread over linked store pages, each page holding
 * an entry count and up to perPage records. Append, find, keyed insert, delete and free all go
 * through SongChain to link or unlink pages, and they write the head's first and last page back
 * into the MapChain after every call that may move them. A page address from GetPage is used only
 * until another page is fetched, so a step that needs two pages either pins one or fetches again.
 * ChainWalker reads records in order and passes its own page, slot and failure flag to SeekSlot on
 * each call.
 */
#include "sequencer/model/map_chain.h"

#include <cstring>

namespace sequencer {
namespace {

std::uint8_t* Record(std::uint8_t* page, std::uint32_t slot, ChainLayout layout) {
    return RecordAt(page, slot, layout.recordSize);
}

// Copies the chain's ends into the form SongChain updates; SetEnds must follow every SongChain
// call that can move them, or the head goes stale.
store::ChainEnds EndsOf(const MapChain& chain) {
    return store::ChainEnds{chain.firstPage, chain.lastPage};
}

void SetEnds(MapChain& chain, const store::ChainEnds& ends) {
    chain.firstPage = ends.first;
    chain.lastPage = ends.last;
}

} // namespace

// A full last page (entryCount >= perPage) gets a new page linked after it; otherwise the record
// goes into the last page's next free slot. Example: with perPage 84 and 84 records on the last
// page, a new page is linked and the record lands in its slot 0.
bool AppendRecord(store::PageStore& store, MapChain& chain, ChainLayout layout,
                  const std::uint8_t* record) {
    store::PageChain links = SongChain(store);
    store::ChainEnds ends = EndsOf(chain);
    PageNumber n = 0;
    if (chain.firstPage == 0) {
        n = links.Start(ends);
    } else {
        std::uint8_t* last = store.GetPage(chain.lastPage);
        if (last == nullptr) {
            return false;
        }
        n = EntryCount(last) >= layout.perPage ? links.Append(ends) : chain.lastPage;
    }
    // Runs before the failure check, so the head matches whatever Start or Append linked even when
    // no page came back.
    SetEnds(chain, ends);
    // n is the current page: fetching it again only hands out its address.
    std::uint8_t* page = n != 0 ? store.GetPage(n) : nullptr;
    if (page == nullptr) {
        return false;
    }
    // count is the slot the record goes into, and writing count + 1 keeps entryCount equal to the
    // records held.
    const std::uint32_t count = EntryCount(page);
    std::memcpy(Record(page, count, layout), record, layout.recordSize);
    SetEntryCount(page, count + 1);
    MarkPageDirty(page);
    ++chain.count;
    return true;
}

// Subtracts each page's entryCount from index until it falls inside a page. Example: two pages of
// 84 records, index 100 skips the first (100 - 84 = 16) and returns slot 16 of the second.
bool FindRecord(store::PageStore& store, const MapChain& chain, std::uint32_t index,
                PageNumber& pageNumber, std::uint8_t*& page, std::uint32_t& slot) {
    PageNumber n = chain.firstPage;
    while (n != 0) {
        std::uint8_t* p = store.GetPage(n);
        if (p == nullptr) {
            return false;
        }
        const std::uint32_t count = EntryCount(p);
        if (index < count) {
            pageNumber = n;
            page = p;
            slot = index;
            return true;
        }
        index -= count;
        n = NextPage(p);
    }
    // Past the end: a caller's fault, not a store failure.
    return false;
}

// Needs chain.firstPage nonzero, since the first fetch is not checked against 0. Empty pages are
// passed over unless they are last, and before collects the counts of the pages passed.
bool FindPageByKey(store::PageStore& store, const MapChain& chain, ChainLayout layout,
                   RecordKey keyOf, std::uint32_t key, PageNumber& pageNumber, std::uint8_t*& page,
                   std::uint32_t& before) {
    PageNumber n = chain.firstPage;
    std::uint32_t base = 0;
    for (;;) {
        std::uint8_t* p = store.GetPage(n);
        if (p == nullptr) {
            return false;
        }
        const std::uint32_t count = EntryCount(p);
        const PageNumber next = NextPage(p);
        if ((count > 0 && keyOf(Record(p, count - 1, layout)) >= key) || next == 0) {
            pageNumber = n;
            page = p;
            before = base;
            return true;
        }
        base += count;
        n = next;
    }
}

bool InsertRecordByKey(store::PageStore& store, MapChain& chain, ChainLayout layout,
                       RecordKey keyOf, std::uint32_t key, const std::uint8_t* record,
                       std::uint32_t& insertedAt) {
    // An empty chain takes the record as its first one through AppendRecord, so its index is 0.
    if (chain.firstPage == 0) {
        insertedAt = 0;
        return AppendRecord(store, chain, layout, record);
    }
    PageNumber n = 0;
    std::uint8_t* page = nullptr;
    std::uint32_t base = 0; // records in the pages before n
    if (!FindPageByKey(store, chain, layout, keyOf, key, n, page, base)) {
        return false;
    }

    if (EntryCount(page) >= layout.perPage) {
        // Split: a new page goes after the full one. The full page stays pinned
        // so its address survives fetching the neighbours.
        store::PagePin pin(store, page);
        std::uint8_t* full = page;
        store::ChainEnds ends = EndsOf(chain);
        const PageNumber fresh = SongChain(store).InsertAfterPinned(pin, ends);
        SetEnds(chain, ends);
        if (fresh == 0) {
            return false;
        }
        std::uint8_t* added = store.GetPage(fresh); // the current page: no fetch
        if (added == nullptr) {
            return false;
        }

        // Example: perPage 84 gives half 42; when the key is below the full page's last key, slots
        // 42 to 83 move to the new page and each page keeps 42.
        const std::uint32_t half = layout.perPage / 2;
        bool intoNew = true;
        if (key < keyOf(Record(full, layout.perPage - 1, layout))) {
            std::memcpy(Record(added, 0, layout), Record(full, half, layout),
                        (layout.perPage - half) * layout.recordSize);
            SetEntryCount(added, layout.perPage - half);
            SetEntryCount(full, half);
            // The record stays on the old page only while its key is <= the last key left there
            // (slot half - 1); otherwise it goes to the new page and base counts the 42 records
            // left behind.
            intoNew = key > keyOf(Record(full, half - 1, layout));
            if (intoNew) {
                base += half;
            }
        } else {
            // At or past the full page's last key: the new page starts empty.
            base += layout.perPage;
        }
        // The pin is let go once both pages are filled; added is still the current page, while the
        // old page is fetched again by number below.
        pin.Release();
        if (intoNew) {
            n = fresh;
            page = added; // still the store's current page
        } else {
            page = store.GetPage(n);
            if (page == nullptr) {
                return false;
            }
        }
    }

    const std::uint32_t count = EntryCount(page);
    std::uint32_t at = 0;
    // Stops at the first record with a larger key, so the new record goes after any equal keys.
    // Example: keys 4, 8, 8, 12 with key 8 give at = 3.
    while (at < count && keyOf(Record(page, at, layout)) <= key) {
        ++at;
    }
    // Moves records at..count-1 up one slot; with at == count the length is zero. The split above
    // ensures the page has room.
    std::memmove(Record(page, at + 1, layout), Record(page, at, layout),
                 (count - at) * layout.recordSize);
    std::memcpy(Record(page, at, layout), record, layout.recordSize);
    SetEntryCount(page, count + 1);
    MarkPageDirty(page);
    ++chain.count;
    // base counts the records in earlier pages, so base + at is the index in the whole chain.
    insertedAt = base + at;
    return true;
}

bool DeleteRecord(store::PageStore& store, MapChain& chain, ChainLayout layout,
                  std::uint32_t index) {
    // Index 0 and indexes at or past count succeed without change, so the first record and first
    // page always stay.
    if (index == 0 || index >= chain.count) {
        return true;
    }
    PageNumber n = 0;
    std::uint8_t* page = nullptr;
    std::uint32_t slot = 0;
    if (!FindRecord(store, chain, index, n, page, slot)) {
        return false;
    }
    MarkPageDirty(page);
    const std::uint32_t count = EntryCount(page);
    // With other records on the page, the later ones slide down one slot over the removed one.
    if (count > 1) {
        std::memmove(Record(page, slot, layout), Record(page, slot + 1, layout),
                     (count - slot - 1) * layout.recordSize);
        SetEntryCount(page, count - 1);
    } else {
        // The page's only record: the page goes. It is never the first page,
        // because index 0 lives there and is never deleted.
        store::ChainEnds ends = EndsOf(chain);
        store::PageLinks was;
        // FreeAndUnlink can move the chain's ends, so SetEnds runs before its result is checked.
        const bool unlinked = SongChain(store).FreeAndUnlink(n, ends, was);
        SetEnds(chain, ends);
        if (!unlinked) {
            return false;
        }
    }
    --chain.count;
    return true;
}

bool FreeMapChain(store::PageStore& store, MapChain& chain) {
    store::ChainEnds ends = EndsOf(chain);
    // On failure the head keeps its old ends and count; it is reset only after every page is
    // freed.
    if (!SongChain(store).FreeAll(ends)) {
        return false;
    }
    chain = MapChain{};
    return true;
}

// remaining_ starts at chain.count, so the walk ends after that many records.
std::uint8_t* ChainWalker::Next() {
    if (remaining_ == 0) {
        return nullptr;
    }
    std::uint8_t* page = SongChain(store_).SeekSlot(page_, slot_, failed_);
    if (page == nullptr) {
        return nullptr;
    }
    // Saved before slot_ advances, so page() and slot() name the record just returned.
    lastPage_ = page_;
    lastSlot_ = slot_;
    ++slot_;
    --remaining_;
    return Record(page, lastSlot_, layout_);
}

} // namespace sequencer
