#pragma once
// The page chains the three maps live in: fixed-size records in song-store
// pages linked by nextPage/prevPage, entryCount records per page. The meter,
// tempo and key maps build on these; callers normally use those files' calls.
//
// Every call returns false on a page failure (reason in the store's lastError).

#include "sequencer/model/song.h"

#include <cstdint>

namespace sequencer {

struct ChainLayout {
    std::uint32_t recordSize; // 12 or 6 bytes
    std::uint32_t perPage;    // 84 or 168
};
inline constexpr ChainLayout kMeterLayout{kMeterEntrySize, kMeterEntriesPerPage};
inline constexpr ChainLayout kTempoLayout{kTempoEntrySize, kTempoEntriesPerPage};
inline constexpr ChainLayout kKeyLayout{kKeyEntrySize, kKeyEntriesPerPage};

// Appends one record at the end of the chain, allocating the chain's first page
// when it has none and linking a new page after a full last page.
bool AppendRecord(store::PageStore& store, MapChain& chain, ChainLayout layout,
                  const std::uint8_t* record);

// Finds record `index` (0-based) by walking from the first page. On success
// `page` is the store's current page and `slot` the record's place in it.
bool FindRecord(store::PageStore& store, const MapChain& chain, std::uint32_t index,
                PageNumber& pageNumber, std::uint8_t*& page, std::uint32_t& slot);

// The key a chain's records are ordered by.
using RecordKey = std::uint32_t (*)(const std::uint8_t* record);

// Walks from the first page of a chain that has pages to the first page whose
// last record's key is >= key, or to the last page. On success `page` is the
// store's current page, `pageNumber` its number and `before` the number of
// records in the pages before it.
bool FindPageByKey(store::PageStore& store, const MapChain& chain, ChainLayout layout,
                   RecordKey keyOf, std::uint32_t key, PageNumber& pageNumber, std::uint8_t*& page,
                   std::uint32_t& before);

// Inserts `record` ordered by a key: the walk stops where FindPageByKey does; a
// full page is split in halves (or, for a key at or past its last record, a new
// empty page follows it); the record goes before the first record whose key is
// greater. `insertedAt` receives the record's index in the chain.
bool InsertRecordByKey(store::PageStore& store, MapChain& chain, ChainLayout layout,
                       RecordKey keyOf, std::uint32_t key, const std::uint8_t* record,
                       std::uint32_t& insertedAt);

// Removes record `index`: closes the gap, or frees a page left empty and links
// its neighbours. Index 0 is never removed here.
bool DeleteRecord(store::PageStore& store, MapChain& chain, ChainLayout layout,
                  std::uint32_t index);

// Puts every page of the chain on the free list and empties the head (count
// included). A chain without pages succeeds at once.
bool FreeMapChain(store::PageStore& store, MapChain& chain);

// Walks a chain's records in order. The address returned is valid until the
// next request to the store; the walker fetches its page again on each call.
class ChainWalker {
public:
    ChainWalker(store::PageStore& store, const MapChain& chain, ChainLayout layout)
        : store_(store), layout_(layout), page_(chain.firstPage), remaining_(chain.count) {}
    // The next record, or nullptr at the end of the chain or on a page failure.
    std::uint8_t* Next();
    bool failed() const { return failed_; }
    PageNumber page() const { return lastPage_; } // of the record last returned
    std::uint32_t slot() const { return lastSlot_; }

private:
    store::PageStore& store_;
    ChainLayout layout_;
    PageNumber page_;
    std::uint32_t slot_ = 0;
    std::uint32_t remaining_;
    PageNumber lastPage_ = 0;
    std::uint32_t lastSlot_ = 0;
    bool failed_ = false;
};

} // namespace sequencer
