#pragma once
// The cache half of the page caches (page_cache.cpp): slots of platform memory
// blocks, their locks, the write-back before a block is reused, dropping every
// block, and the invariant checks both caches share. Private to store/.
//
// A cache is two parallel tables, slotPage and slotBlock, searched linearly;
// PageStore and RecordBuffer each keep their own and pass them in.

#include "platform/globalmem.h"
#include "store/page_store.h"

#include <cstdint>
#include <string>
#include <vector>

namespace store::detail {

// Bytes of a block holding one page after a header of headerLength bytes.
inline std::uint32_t BlockSize(const StoreParams& p, std::uint32_t headerLength) {
    return headerLength + p.pageSize;
}

bool IsDiscarded(HGLOBAL block);
bool IsLocked(HGLOBAL block);
int FindSlot(const std::vector<PageNumber>& slotPage, PageNumber n);
// The block that holds page n (0 for page 0 or a page not cached).
HGLOBAL BlockOf(const std::vector<PageNumber>& slotPage, const std::vector<HGLOBAL>& slotBlock,
                PageNumber n);
// Takes the block out of `slot` in both tables: until a load puts a page in it
// again, it belongs to the request alone.
void EmptySlot(std::vector<PageNumber>& slotPage, std::vector<HGLOBAL>& slotBlock, int slot);
void FillSlot(std::vector<PageNumber>& slotPage, std::vector<HGLOBAL>& slotBlock, int slot,
              PageNumber n, HGLOBAL block);

// Asks the notification procedure for the page size to write the block's page
// back before the block is reused; true when the block may be reused.
bool WriteBackForReuse(const StoreParams& p, HGLOBAL block);
// Zeroes a whole block, header and page. 0 or error 25.
WORD ClearBlock(HGLOBAL block);
// Readies a block just taken out of its slot for a load: a discarded block is
// reallocated to blockSize (error 24), a live one zeroed (error 25). On failure
// the block is freed.
WORD ReuseBlock(HGLOBAL block, std::uint32_t blockSize);
// Frees every block without writing anything back: all locks are dropped, and a
// block that still holds its page first gets `clearBytes` bytes zeroed from the
// dirty byte on, so that no notification could write it. Empties every slot.
void DropAllBlocks(const StoreParams& p, std::uint32_t headerLength,
                   std::vector<PageNumber>& slotPage, std::vector<HGLOBAL>& slotBlock,
                   std::uint32_t clearBytes);

// Invariant checks (page_cache.cpp and page_store.cpp number them); each prints
// what is broken and returns false. CheckSlots covers 1-3 and 7, CheckCurrent 6
// for one current page, CheckHeaderLength 8.
bool Broken(const char* cache, int number, const char* what);
bool CheckSlots(const char* cache, const StoreParams& p, std::uint32_t headerLength,
                const std::vector<PageNumber>& slotPage, const std::vector<HGLOBAL>& slotBlock,
                std::uint32_t evictCursor);
bool CheckCurrent(const char* cache, const std::vector<PageNumber>& slotPage,
                  const std::vector<HGLOBAL>& slotBlock, PageNumber page, HGLOBAL block,
                  const std::uint8_t* address);
bool CheckHeaderLength(const char* cache, const std::string& path, std::uint32_t headerLength);

} // namespace store::detail
