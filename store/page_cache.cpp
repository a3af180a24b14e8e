// The cache half of the page caches: slots, locks, eviction's write-back.
//
// A cache is two parallel tables of page numbers and platform memory blocks,
// searched linearly. Each block starts with the temporary file's path, so the
// notification procedure (mem_notify.cpp) can write a dirty page back without
// asking the cache anything when the memory manager wants the block. PageStore
// (page_store.cpp) and RecordBuffer (record_buffer.cpp) keep a table pair each
// and run their requests with the pieces here and the file half's
// (page_file.cpp).
//
// The life of a slot:
//
//   EMPTY --GlobalAlloc--> LOADING --LoadPage--> CACHED, locked (current page)
//   CACHED, locked --ReleasePage or the next GetPage--> CACHED, unlocked
//   CACHED, unlocked --GetPage--> CACHED, locked
//   CACHED, unlocked --memory manager, after the procedure let it go--> DISCARDED
//   DISCARDED --GetPage: GlobalReAlloc--> LOADING (same page)
//   CACHED, unlocked --eviction: procedure wrote it, ClearBlock--> LOADING (other page)
//   LOADING --any failure (15, 20-25)--> EMPTY, block freed
//   any --ResetStore, DeleteStore, ClearRecordBuffer--> EMPTY (pages dropped on purpose)
//
// While a slot is LOADING its block belongs to the request alone: the slot is
// empty in both tables until the load succeeds, so a failure only has to free
// the block.
//
// Invariants. One numbering for the whole store: 4, 5 and 12 are the page
// counters' (page_store.cpp), 9 the file's (page_file.cpp), the rest the
// cache's. 1-8 hold between calls and are checked by checkInvariants() (debug
// builds after every call that changes a cache); 9-12 are kept by construction.
//
//   1. slotPage[i] is 0 exactly when slotBlock[i] is 0: a slot is empty in both
//      tables or in neither.
//   2. A page number sits in at most one slot.
//   3. Every slot block is a live handle; one that is not discarded holds
//      headerLength + pageSize bytes: the path with its zero, then the page.
//   6. The current page (each view's page in the record buffer) is nothing at
//      all (number 0, no block, no address) or a cached page whose block is
//      locked and not discarded; its address is that lock's plus headerLength.
//   7. evictCursor < slots.
//   8. headerLength is the path's length + 1, and 0 with no file.
//  10. A dirty page leaves memory only after the notification procedure wrote
//      it. The memory manager asks the procedure before every discard; eviction
//      asks it and, when it refuses, fails with 21 (song store) or passes the slot
//      by (record buffer), leaving the page cached and dirty. The failure cleanup
//      frees only blocks that hold no page of their own: freshly allocated,
//      reallocated after a discard, cleared after a write-back, or half loaded.
//      A cached page whose block cannot be locked stays in its slot. Only
//      ResetStore, DeleteStore and ClearRecordBuffer drop dirty pages, on purpose.
//  11. A locked block (the current page, a pinned page, a record buffer view) is
//      never taken for another page, and the memory manager never discards it.

#include "platform/message_numbers.h"
#include "store/mem_notify.h"
#include "store/page_cache_internal.h"
#include "store/page_file_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace store::detail {

using platform::GlobalFlags;
using platform::GlobalLock;
using platform::GlobalUnlock;

bool IsDiscarded(HGLOBAL block) {
    return (GlobalFlags(block) & platform::GMEM_DISCARDED) != 0;
}

bool IsLocked(HGLOBAL block) {
    return (GlobalFlags(block) & platform::GMEM_LOCKCOUNT) != 0;
}

int FindSlot(const std::vector<PageNumber>& slotPage, PageNumber n) {
    const auto it = std::find(slotPage.begin(), slotPage.end(), n);
    return it == slotPage.end() ? -1 : static_cast<int>(it - slotPage.begin());
}

HGLOBAL BlockOf(const std::vector<PageNumber>& slotPage, const std::vector<HGLOBAL>& slotBlock,
                PageNumber n) {
    if (n == 0) {
        return 0;
    }
    const int slot = FindSlot(slotPage, n);
    return slot < 0 ? 0 : slotBlock[static_cast<std::size_t>(slot)];
}

void EmptySlot(std::vector<PageNumber>& slotPage, std::vector<HGLOBAL>& slotBlock, int slot) {
    FillSlot(slotPage, slotBlock, slot, 0, 0);
}

void FillSlot(std::vector<PageNumber>& slotPage, std::vector<HGLOBAL>& slotBlock, int slot,
              PageNumber n, HGLOBAL block) {
    slotPage[static_cast<std::size_t>(slot)] = n;
    slotBlock[static_cast<std::size_t>(slot)] = block;
}

bool WriteBackForReuse(const StoreParams& p, HGLOBAL block) {
    // The store's own page size decides, not whichever procedure the program
    // registered: a 2048-byte page read as a 1024-byte one has its dirty flag
    // somewhere else.
    const platform::GNOTIFYPROC proc = NotifyProcFor(p.pageSize);
    return proc != nullptr && proc(block) != 0;
}

WORD ClearBlock(HGLOBAL block) {
    auto* base = static_cast<std::uint8_t*>(GlobalLock(block));
    if (base == nullptr) {
        return msg::kLock;
    }
    std::memset(base, 0, platform::GlobalSize(block));
    GlobalUnlock(block);
    return 0;
}

WORD ReuseBlock(HGLOBAL block, std::uint32_t blockSize) {
    WORD error = 0;
    if (IsDiscarded(block)) {
        if (platform::GlobalReAlloc(block, blockSize, kPageBlockFlags) == 0) {
            error = msg::kReAlloc;
        }
    } else {
        error = ClearBlock(block);
    }
    if (error != 0) {
        platform::GlobalFree(block);
    }
    return error;
}

void DropAllBlocks(const StoreParams& p, std::uint32_t headerLength,
                   std::vector<PageNumber>& slotPage, std::vector<HGLOBAL>& slotBlock,
                   std::uint32_t clearBytes) {
    for (std::size_t i = 0; i < slotBlock.size(); ++i) {
        const HGLOBAL block = slotBlock[i];
        if (block == 0) {
            continue;
        }
        // A pin still held by a caller would keep the block alive forever.
        while (GlobalUnlock(block) != 0) {
        }
        if (!IsDiscarded(block)) {
            // GlobalFree never asks the notification procedure, but a clean page is
            // the page's own statement that nothing needs writing.
            if (auto* base = static_cast<std::uint8_t*>(GlobalLock(block))) {
                std::memset(base + headerLength + p.dirtyOffset, 0, clearBytes);
                GlobalUnlock(block);
            }
        }
        platform::GlobalFree(block);
        slotBlock[i] = 0;
        slotPage[i] = 0;
    }
}

bool Broken(const char* cache, int number, const char* what) {
    std::fprintf(stderr, "%s: invariant %d broken: %s\n", cache, number, what);
    return false;
}

bool CheckSlots(const char* cache, const StoreParams& p, std::uint32_t headerLength,
                const std::vector<PageNumber>& slotPage, const std::vector<HGLOBAL>& slotBlock,
                std::uint32_t evictCursor) {
    if (slotPage.size() != p.slotCount || slotBlock.size() != p.slotCount) {
        return Broken(cache, 1, "slot tables do not have one entry per slot");
    }
    std::vector<PageNumber> pages;
    for (std::size_t i = 0; i < p.slotCount; ++i) {
        if ((slotPage[i] == 0) != (slotBlock[i] == 0)) {
            return Broken(cache, 1, "slot empty in one table only");
        }
        if (slotBlock[i] == 0) {
            continue;
        }
        pages.push_back(slotPage[i]);
        const platform::UINT flags = GlobalFlags(slotBlock[i]);
        if (flags == platform::GMEM_INVALID_HANDLE) {
            return Broken(cache, 3, "slot block is not a live handle");
        }
        if ((flags & platform::GMEM_DISCARDED) == 0 &&
            platform::GlobalSize(slotBlock[i]) != BlockSize(p, headerLength)) {
            return Broken(cache, 3, "slot block has the wrong size");
        }
    }
    std::sort(pages.begin(), pages.end());
    if (std::adjacent_find(pages.begin(), pages.end()) != pages.end()) {
        return Broken(cache, 2, "a page sits in two slots");
    }
    if (evictCursor >= p.slotCount) {
        return Broken(cache, 7, "evictCursor out of range");
    }
    return true;
}

bool CheckCurrent(const char* cache, const std::vector<PageNumber>& slotPage,
                  const std::vector<HGLOBAL>& slotBlock, PageNumber page, HGLOBAL block,
                  const std::uint8_t* address) {
    if (page == 0 || block == 0 || address == nullptr) {
        if (page != 0 || block != 0 || address != nullptr) {
            return Broken(cache, 6, "current page half set");
        }
        return true;
    }
    const int slot = FindSlot(slotPage, page);
    if (slot < 0 || slotBlock[static_cast<std::size_t>(slot)] != block) {
        return Broken(cache, 6, "current page is not cached in its block");
    }
    const platform::UINT flags = GlobalFlags(block);
    if ((flags & platform::GMEM_LOCKCOUNT) == 0 || (flags & platform::GMEM_DISCARDED) != 0) {
        return Broken(cache, 6, "current block unlocked or discarded");
    }
    return true;
}

bool CheckHeaderLength(const char* cache, const std::string& path, std::uint32_t headerLength) {
    if (headerLength != HeaderLength(path)) {
        return Broken(cache, 8, "headerLength does not match the path");
    }
    return true;
}

} // namespace store::detail
