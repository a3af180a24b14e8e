// The paged record store.
//
// Design
// ------
// Two halves, as in a database pager. The file side owns the temporary file and
// the counters that describe it (fileSize, pageCount, freeHead): a page's place
// is (number - 1) * pageSize, and the file grows only at its end. The cache side
// owns the slots: two parallel tables of page numbers and platform memory blocks,
// searched linearly. Each block starts with the file's path, so the notification
// procedure (mem_notify.cpp) can write a dirty page back without asking the store
// anything when the memory manager wants the block. The store writes pages itself
// only when it appends a new zero page; every other write goes through that
// procedure, called by the memory manager or directly by the store when it takes
// a slot for another page.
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
// Invariants. 1-8 hold between calls and are checked by checkInvariants() (debug
// builds after every call that changes the store); 9-12 are kept by construction.
//
//   1. slotPage[i] is 0 exactly when slotBlock[i] is 0: a slot is empty in both
//      tables or in neither.
//   2. A page number sits in at most one slot.
//   3. Every slot block is a live handle; one that is not discarded holds
//      headerLength + pageSize bytes: the path with its zero, then the page.
//   4. Song store: the file holds exactly the allocated pages, fileSize ==
//      pageCount * pageSize, and every cached page is in 1..pageCount.
//      Record buffer: fileSize is a whole number of pages, cached pages are in
//      1..MaxPageNumber.
//   5. 1 <= freeHead <= pageCount + 1. freeHead is pageCount + 1 or the head of
//      the free list threaded through nextPage, where 0 ends the list and means
//      "continue with pageCount + 1".
//   6. The current page (each view's page in the record buffer) is nothing at
//      all (number 0, no block, no address) or a cached page whose block is
//      locked and not discarded; its address is that lock's plus headerLength.
//   7. evictCursor < slots.
//   8. headerLength is the path's length + 1, and 0 with no file.
//   9. A page is written only at its own place. Its pageNumber is the number it
//      was asked for as: LoadPage sets it after reading, because the file's copy
//      of a page never written there (a hole, in the record buffer) reads as
//      zeros and would send the write-back to offset -pageSize or, worse, to
//      another page's place.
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
//  12. The song store's file grows only at its end, one zero page at a time, and
//      only when freeHead == pageCount + 1 is asked for; a page beyond pageCount
//      that is not freeHead is refused (38) rather than appended, which would
//      leave a hole counted as one page and later hand the same page out twice.
//      The record buffer appends whatever page lies past its end.
//
// Whether a page lies past the end is decided from fileSize, the store's own
// count of what it has written: a short append leaves fileSize unchanged, so the
// next request appends the page again over the partial one.

#include "store/page_store.h"

#include "platform/le_bytes.h"
#include "store/mem_notify.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace store {

using platform::GlobalFlags;
using platform::GlobalLock;
using platform::GlobalUnlock;
using platform::HFILE;
using platform::HFILE_ERROR;

#ifdef NDEBUG
constexpr bool kCheckInvariants = false;
#else
constexpr bool kCheckInvariants = true;
#endif

// ---- Page header fields ---------------------------------------------------------

PageNumber MaxPageNumber(const StoreParams& p) {
    const PageNumber byWidth = p.numberSize == 2 ? 0xFFFFu : 0xFFFFFFFFu;
    const PageNumber byOffset = 0x7FFFFFFFu / p.pageSize;
    return std::min(byWidth, byOffset);
}

namespace {

PageNumber LoadNumber(const StoreParams& p, const std::uint8_t* at) {
    return p.numberSize == 2 ? platform::LoadLE16(at) : platform::LoadLE32(at);
}

void StoreNumber(const StoreParams& p, std::uint8_t* at, PageNumber n) {
    if (p.numberSize == 2) {
        platform::StoreLE16(at, static_cast<std::uint16_t>(n));
    } else {
        platform::StoreLE32(at, n);
    }
}

std::uint32_t BlockSize(const StoreParams& p, std::uint32_t headerLength) {
    return headerLength + p.pageSize;
}

} // namespace

PageNumber PageNumberOf(const StoreParams& p, const std::uint8_t* page) {
    return LoadNumber(p, page);
}
void SetPageNumber(const StoreParams& p, std::uint8_t* page, PageNumber n) {
    StoreNumber(p, page, n);
}
PageNumber NextPageOf(const StoreParams& p, const std::uint8_t* page) {
    return LoadNumber(p, page + p.nextPageOffset);
}
void SetNextPage(const StoreParams& p, std::uint8_t* page, PageNumber n) {
    StoreNumber(p, page + p.nextPageOffset, n);
}
void MarkDirty(const StoreParams& p, std::uint8_t* page) {
    page[p.dirtyOffset] = 1;
}
bool IsDirty(const StoreParams& p, const std::uint8_t* page) {
    return page[p.dirtyOffset] != 0;
}

// ---- Pieces both caches use -----------------------------------------------------

namespace detail {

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

std::uint32_t HeaderLength(const std::string& path) {
    return path.empty() ? 0 : static_cast<std::uint32_t>(path.size()) + 1;
}

WORD CreateTempFile(const char* prefix, platform::OFSTRUCT& reopen) {
    std::string name;
    if (platform::GetTempFileName(prefix, 0, name) == 0) {
        return kErrTempFile;
    }
    const HFILE file =
        platform::OpenFile(name.c_str(), reopen, platform::OF_CREATE | platform::OF_READWRITE);
    if (file == HFILE_ERROR) {
        // The name was taken by an empty file; do not leave it behind.
        platform::OFSTRUCT scratch;
        platform::OpenFile(name.c_str(), scratch, platform::OF_DELETE);
        return kErrTempFile;
    }
    platform::_lclose(file);
    return 0;
}

void DeleteTempFile(const std::string& path) {
    if (!path.empty()) {
        platform::OFSTRUCT of;
        platform::OpenFile(path.c_str(), of, platform::OF_DELETE);
    }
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
        return kErrLock;
    }
    std::memset(base, 0, platform::GlobalSize(block));
    GlobalUnlock(block);
    return 0;
}

WORD ReuseBlock(HGLOBAL block, std::uint32_t blockSize) {
    WORD error = 0;
    if (IsDiscarded(block)) {
        if (platform::GlobalReAlloc(block, blockSize, kPageBlockFlags) == 0) {
            error = kErrReAlloc;
        }
    } else {
        error = ClearBlock(block);
    }
    if (error != 0) {
        platform::GlobalFree(block);
    }
    return error;
}

bool PastEnd(const StoreParams& p, PageNumber n, std::uint32_t fileSize) {
    return static_cast<std::uint64_t>(n - 1) * p.pageSize >= fileSize;
}

WORD LoadPage(const StoreParams& p, platform::OFSTRUCT& reopen, std::uint32_t headerLength,
              HGLOBAL block, PageNumber n, bool append, std::uint8_t*& page) {
    page = nullptr;
    auto* base = static_cast<std::uint8_t*>(GlobalLock(block));
    if (base == nullptr) {
        platform::GlobalFree(block);
        return kErrLock;
    }
    std::uint8_t* const at = base + headerLength;
    StoreNumber(p, at, n);
    std::memcpy(base, reopen.szPathName.c_str(), headerLength);
    const HFILE file =
        platform::OpenFile(nullptr, reopen, platform::OF_REOPEN | platform::OF_READWRITE);
    if (file == HFILE_ERROR) {
        GlobalUnlock(block);
        platform::GlobalFree(block);
        return kErrTempFile;
    }
    auto failWith = [&](WORD error) {
        platform::_lclose(file);
        GlobalUnlock(block);
        platform::GlobalFree(block);
        return error;
    };
    const auto offset = static_cast<platform::LONG>((n - 1) * p.pageSize);
    if (platform::_llseek(file, offset, platform::FILE_BEGIN) != offset) {
        return failWith(kErrSeek);
    }
    if (append) {
        if (platform::_lwrite(file, at, p.pageSize) != p.pageSize) {
            return failWith(kErrWrite);
        }
    } else {
        if (platform::_lread(file, at, p.pageSize) != p.pageSize) {
            return failWith(kErrRead);
        }
        // Invariant 9: the number is the one asked for, whatever the file held.
        StoreNumber(p, at, n);
    }
    platform::_lclose(file);
    page = at;
    return 0;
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

} // namespace detail

// ---- PageStore --------------------------------------------------------------------

PageStore::PageStore(const StoreParams& params)
    : params_(params), slotPage_(params.slotCount, 0), slotBlock_(params.slotCount, 0) {
    assert(params.slotCount > 0);
    assert(NotifyProcFor(params.pageSize) != nullptr);
}

PageStore::~PageStore() {
    ReleasePage();
    detail::DropAllBlocks(params_, headerLength_, slotPage_, slotBlock_, 1);
}

bool PageStore::Create() {
    if (!path_.empty()) {
        DeleteStore();
    }
    if (const WORD error = detail::CreateTempFile(params_.prefix, reopen_)) {
        lastError_ = error;
        return false;
    }
    path_ = reopen_.szPathName;
    headerLength_ = detail::HeaderLength(path_);
    pageCount_ = 0;
    freeHead_ = 1;
    fileSize_ = 0;
    verify();
    return true;
}

std::uint8_t* PageStore::fail(WORD error) {
    lastError_ = error;
    verify();
    return nullptr;
}

// Takes page n off the free list: it is the page freeHead named.
void PageStore::allocateFrom(PageNumber n, std::uint8_t* page) {
    const PageNumber next = NextPageOf(params_, page);
    freeHead_ = next != 0 ? next : pageCount_ + 1;
    std::memset(page, 0, params_.pageSize);
    SetPageNumber(params_, page, n);
    MarkDirty(params_, page);
}

std::uint8_t* PageStore::GetPage(PageNumber n) {
    // Refusals that change nothing come before the current page is let go.
    if (n == 0 || n > MaxPageNumber(params_) || (n > pageCount_ && n != freeHead_)) {
        return fail(kErrNullPage);
    }
    // Asking for freeHead always allocates, even when it is the current page.
    if (currentPage_ != 0 && n == currentPage_ && n != freeHead_) {
        return currentAddress_;
    }
    ReleasePage();
    if (path_.empty()) {
        return fail(kErrTempFile);
    }
    const bool allocating = n == freeHead_;
    const std::uint32_t blockSize = BlockSize(params_, headerLength_);

    int slot = detail::FindSlot(slotPage_, n);
    HGLOBAL block = 0;
    if (slot >= 0) {
        block = slotBlock_[static_cast<std::size_t>(slot)];
        if (!detail::IsDiscarded(block)) {
            auto* base = static_cast<std::uint8_t*>(GlobalLock(block));
            if (base == nullptr) {
                // The page may be dirty: it stays in its slot for the next try.
                return fail(kErrLock);
            }
            std::uint8_t* page = base + headerLength_;
            currentPage_ = n;
            currentBlock_ = block;
            currentAddress_ = page;
            if (allocating) {
                allocateFrom(n, page);
            }
            verify();
            return page;
        }
        // Discarded: the page is in the file (the procedure wrote it first).
        detail::EmptySlot(slotPage_, slotBlock_, slot);
        if (const WORD error = detail::ReuseBlock(block, blockSize)) {
            return fail(error);
        }
    } else if ((slot = detail::FindSlot(slotPage_, 0)) >= 0) {
        block = platform::GlobalAlloc(kPageBlockFlags, blockSize);
        if (block == 0) {
            return fail(kErrAlloc);
        }
    } else {
        // Eviction: the first unlocked slot from evictCursor on, in cyclic order.
        for (std::uint32_t i = 0; i < params_.slotCount; ++i) {
            const std::uint32_t at = (evictCursor_ + i) % params_.slotCount;
            if (!detail::IsLocked(slotBlock_[at])) {
                slot = static_cast<int>(at);
                break;
            }
        }
        if (slot < 0) {
            // Every slot pinned: the program never does this (it locks at most two
            // pages), so there is no page to give up.
            return fail(kErrNoFreeSlot);
        }
        evictCursor_ = (static_cast<std::uint32_t>(slot) + 1) % params_.slotCount;
        block = slotBlock_[static_cast<std::size_t>(slot)];
        // A discarded block needs no write-back.
        if (!detail::IsDiscarded(block) && !detail::WriteBackForReuse(params_, block)) {
            // Invariant 10: the victim keeps its slot, cached and dirty.
            return fail(kErrWrite);
        }
        detail::EmptySlot(slotPage_, slotBlock_, slot);
        if (const WORD error = detail::ReuseBlock(block, blockSize)) {
            return fail(error);
        }
    }

    // The block is this request's alone until the load succeeds.
    const bool append = detail::PastEnd(params_, n, fileSize_);
    std::uint8_t* page = nullptr;
    if (const WORD error =
            detail::LoadPage(params_, reopen_, headerLength_, block, n, append, page)) {
        return fail(error);
    }
    if (append) {
        fileSize_ = n * params_.pageSize;
        ++pageCount_;
        freeHead_ = pageCount_ + 1;
    } else if (allocating) {
        allocateFrom(n, page);
    }
    detail::FillSlot(slotPage_, slotBlock_, slot, n, block);
    currentPage_ = n;
    currentBlock_ = block;
    currentAddress_ = page;
    verify();
    return page;
}

void PageStore::ReleasePage() {
    if (currentBlock_ != 0) {
        GlobalUnlock(currentBlock_);
    }
    currentPage_ = 0;
    currentBlock_ = 0;
    currentAddress_ = nullptr;
}

HGLOBAL PageStore::PinCurrentPage() {
    if (currentBlock_ == 0) {
        return 0;
    }
    if (GlobalLock(currentBlock_) == nullptr) {
        lastError_ = kErrLock;
        return 0;
    }
    return currentBlock_;
}

void PageStore::UnpinPage(HGLOBAL block) {
    if (block == 0) {
        return;
    }
    // An unpin without its pin must not take the current page's own lock: the
    // page would then be evictable while its address is still handed out.
    const platform::UINT locks = GlobalFlags(block) & platform::GMEM_LOCKCOUNT;
    const platform::UINT held = block == currentBlock_ ? 1 : 0;
    if (GlobalFlags(block) != platform::GMEM_INVALID_HANDLE && locks > held) {
        GlobalUnlock(block);
    }
}

bool PageStore::FreePage(PageNumber n) {
    // Pushing freeHead again would make it its own successor, and the list would
    // hand the page out forever.
    if (n == freeHead_) {
        fail(kErrNullPage);
        return false;
    }
    std::uint8_t* page = GetPage(n);
    if (page == nullptr) {
        return false;
    }
    SetNextPage(params_, page, freeHead_ == pageCount_ + 1 ? 0 : freeHead_);
    MarkDirty(params_, page);
    freeHead_ = n;
    ReleasePage();
    verify();
    return true;
}

bool PageStore::FreeChain(PageNumber first, PageNumber last) {
    // Only allocated pages: a freeHead beyond the file would be appended with a
    // hole in front of it (invariant 12).
    if (first == 0 || last == 0 || first > pageCount_ || last > pageCount_ || first == freeHead_ ||
        last == freeHead_) {
        fail(kErrNullPage);
        return false;
    }
    if (freeHead_ != pageCount_ + 1) {
        std::uint8_t* page = GetPage(last);
        if (page == nullptr) {
            return false;
        }
        SetNextPage(params_, page, freeHead_);
        MarkDirty(params_, page);
        ReleasePage();
    }
    // Otherwise the chain's last page already ends it with nextPage 0.
    freeHead_ = first;
    verify();
    return true;
}

bool PageStore::ResetStore() {
    ReleasePage();
    if (path_.empty()) {
        // The first reset of a run makes the file.
        return Create();
    }
    detail::DropAllBlocks(params_, headerLength_, slotPage_, slotBlock_, 1);
    // The cache is empty whatever happens to the file, and fileSize decides what
    // is appended, so the store starts over even if the file keeps old pages.
    pageCount_ = 0;
    freeHead_ = 1;
    fileSize_ = 0;
    const HFILE file =
        platform::OpenFile(path_.c_str(), reopen_, platform::OF_CREATE | platform::OF_READWRITE);
    if (file == HFILE_ERROR) {
        lastError_ = kErrTempFile;
        verify();
        return false;
    }
    platform::_lclose(file);
    path_ = reopen_.szPathName;
    headerLength_ = detail::HeaderLength(path_);
    verify();
    return true;
}

void PageStore::DeleteStore() {
    ReleasePage();
    // Dropped first: with the file gone no page could be written back or read.
    detail::DropAllBlocks(params_, headerLength_, slotPage_, slotBlock_, 1);
    detail::DeleteTempFile(path_);
    path_.clear();
    reopen_ = platform::OFSTRUCT{};
    headerLength_ = 0;
    pageCount_ = 0;
    freeHead_ = 1;
    fileSize_ = 0;
    verify();
}

HGLOBAL PageStore::blockOf(PageNumber n) const {
    return detail::BlockOf(slotPage_, slotBlock_, n);
}

bool PageStore::checkInvariants() const {
    const char* const cache = "PageStore";
    if (!detail::CheckSlots(cache, params_, headerLength_, slotPage_, slotBlock_, evictCursor_)) {
        return false;
    }
    if (static_cast<std::uint64_t>(pageCount_) * params_.pageSize != fileSize_) {
        return detail::Broken(cache, 4, "fileSize is not pageCount pages");
    }
    for (const PageNumber page : slotPage_) {
        if (page > pageCount_) {
            return detail::Broken(cache, 4, "a cached page lies beyond pageCount");
        }
    }
    if (freeHead_ == 0 || freeHead_ > pageCount_ + 1) {
        return detail::Broken(cache, 5, "freeHead out of range");
    }
    return detail::CheckCurrent(cache, slotPage_, slotBlock_, currentPage_, currentBlock_,
                                currentAddress_) &&
           detail::CheckHeaderLength(cache, path_, headerLength_);
}

void PageStore::verify() const {
    if constexpr (kCheckInvariants) {
        if (!checkInvariants()) {
            std::abort();
        }
    }
}

} // namespace store
