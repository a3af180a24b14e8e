#pragma once
// The paged record store: a document kept in fixed-size pages of a temporary
// file, with a bounded number of pages cached in discardable memory blocks.
//
// Pages are numbered from 1; page n lives at (n - 1) * pageSize in the file. A
// store keeps one page locked at a time, its current page: the address GetPage
// returns is valid only until the next request to the same store. Each cached
// page sits in its own platform memory block that begins with the temporary
// file's path, so the discard notification procedure can write a dirty page back
// when the memory manager wants the block. Freed pages form a list threaded
// through their nextPage fields; the page numbered freeHead is the next one a
// caller allocates by asking for it.
//
// Failures set lastError() to one of the suite's message numbers (15, 20-26,
// 38) and return nullptr/false; nothing is shown here. A failed request leaves
// no half-loaded page behind, and never drops a page that is dirty: a page whose
// write-back was refused stays cached and dirty.
//
// The program registers the notification procedure for its page size with
// platform::GlobalNotify once at start (R3MEMNOTIFYPROC or C3MEMNOTIFYPROC,
// mem_notify.h); the stores call the procedure for their own page size directly
// when they take a slot for another page.
//
// The lists kept in a store link their pages into chains through nextPage and
// a prevPage of their own: page_chain.h.
//
// Threads: the program thread only.

#include "platform/files.h"
#include "platform/globalmem.h"
#include "platform/message_numbers.h"
#include "platform/win_types.h"

#include <cstdint>
#include <string>
#include <vector>

namespace store {

using PageNumber = std::uint32_t;
using platform::HGLOBAL;
using platform::WORD;

// Flags of every cache block: moveable, discardable, zeroed, with notification.
inline constexpr platform::UINT kPageBlockFlags = 0x4142;

// One store's fixed parameters.
struct StoreParams {
    std::uint32_t slotCount;  // cached pages
    std::uint32_t pageSize;   // 1024 or 2048 bytes
    std::uint32_t numberSize; // bytes of pageNumber/nextPage: 2 (1024) or 4 (2048)
    const char* prefix;       // temporary-file prefix
    // Header offsets the store itself uses.
    std::uint32_t nextPageOffset; // 2 (1024-byte pages) or 4 (2048-byte pages)
    std::uint32_t dirtyOffset;    // 8 (1024-byte pages) or 14 (2048-byte pages)
};

inline constexpr StoreParams kSongStoreParams{500, 1024, 2, "RCT", 2, 8};
inline constexpr StoreParams kRecordBufferParams{50, 1024, 2, "RCR", 2, 8};
// The score stores differ only in their slot counts (128, 64, 64, 64, 10, 10, 5).
inline constexpr StoreParams ScoreStoreParams(std::uint32_t slotCount) {
    return StoreParams{slotCount, 2048, 4, "CPT", 4, 14};
}

// The highest page number a store with these parameters accepts: what the
// number field holds, and what keeps every page's end within a 32-bit signed
// file offset (65535 for 1024-byte pages, 1048575 for 2048-byte pages).
PageNumber MaxPageNumber(const StoreParams& p);

// Header fields every page has, read and written in the page's own layout.
PageNumber PageNumberOf(const StoreParams& p, const std::uint8_t* page);
void SetPageNumber(const StoreParams& p, std::uint8_t* page, PageNumber n);
PageNumber NextPageOf(const StoreParams& p, const std::uint8_t* page);
void SetNextPage(const StoreParams& p, std::uint8_t* page, PageNumber n);
// Every writer of a page calls this.
void MarkDirty(const StoreParams& p, std::uint8_t* page);
bool IsDirty(const StoreParams& p, const std::uint8_t* page);

class PageStore {
public:
    // params.pageSize must be 1024 or 2048 (the two page layouts there are).
    explicit PageStore(const StoreParams& params);
    ~PageStore(); // frees the blocks; the file stays until DeleteStore
    PageStore(const PageStore&) = delete;
    PageStore& operator=(const PageStore&) = delete;

    // Creates the temporary file (unique name with the prefix). Error 15. A store
    // that already has a file deletes it first.
    bool Create();

    // Address of page n, locked as the current page; nullptr on failure. Asking
    // for freeHead allocates: the page comes back zeroed and numbered, and dirty
    // when it came from the free list (a page appended at the end of the file is
    // already zeros on disk and comes back clean; the caller marks it when it
    // writes). Page 0, and a page beyond pageCount that is not freeHead (it was
    // never allocated), fail with error 38 and change nothing. When the cache is
    // full the next unlocked slot from evictCursor is taken; if its page cannot
    // be written back the request fails with 21 and that page stays cached and
    // dirty; with every slot locked it fails with 26. File errors 15, 20-22,
    // memory errors 23-25.
    std::uint8_t* GetPage(PageNumber n);
    // Unlocks and forgets the current page.
    void ReleasePage();
    // Takes a second lock on the current page, so it keeps its address across
    // further GetPage calls; returns its block for UnpinPage. 0 if none current
    // (or the lock failed: error 25).
    HGLOBAL PinCurrentPage();
    void UnpinPage(HGLOBAL block);

    // Pushes page n onto the free list (the caller has unlinked it). The page is
    // no longer current afterwards.
    bool FreePage(PageNumber n);
    // Pushes a whole chain first..last (linked through nextPage, last's nextPage
    // 0) at once.
    bool FreeChain(PageNumber first, PageNumber last);

    // Empties the store for a new document; nothing is written back. Error 15.
    // A store without a file yet creates one here.
    bool ResetStore();
    // Deletes the temporary file (at program end) and drops the cached pages.
    void DeleteStore();

    WORD lastError() const { return lastError_; }
    const StoreParams& params() const { return params_; }
    PageNumber freeHead() const { return freeHead_; }
    PageNumber pageCount() const { return pageCount_; }
    std::uint32_t fileSize() const { return fileSize_; }
    PageNumber currentPage() const { return currentPage_; }
    const std::string& path() const { return path_; }

    // For tests and diagnostics: whether page n holds a slot (its block may have
    // been discarded since), and that block (0 when not cached).
    bool isCached(PageNumber n) const { return blockOf(n) != 0; }
    HGLOBAL blockOf(PageNumber n) const;
    std::uint32_t evictCursor() const { return evictCursor_; }
    // Checks the numbered invariants (page_cache.cpp, page_store.cpp) that hold
    // between calls; false (with the broken one on stderr) when one does not.
    // Debug builds run it after every call that changes the store.
    bool checkInvariants() const;

private:
    // (implementation state; see page_store.cpp, page_cache.cpp, page_file.cpp)
    StoreParams params_;
    WORD lastError_ = 0;
    PageNumber freeHead_ = 1;
    PageNumber pageCount_ = 0;
    std::uint32_t fileSize_ = 0;
    PageNumber currentPage_ = 0;
    std::string path_;
    std::vector<PageNumber> slotPage_;
    std::vector<HGLOBAL> slotBlock_;
    std::uint32_t evictCursor_ = 0;
    std::uint32_t headerLength_ = 0;
    HGLOBAL currentBlock_ = 0;
    std::uint8_t* currentAddress_ = nullptr;
    platform::OFSTRUCT reopen_; // the file's reopen record

    std::uint8_t* fail(WORD error);
    void allocateFrom(PageNumber n, std::uint8_t* page);
    void verify() const;
};

// The record buffer: 50 cached pages, two independent views, no free list; any
// page may be asked for and pages past the end of the file are appended.
class RecordBuffer {
public:
    RecordBuffer();
    ~RecordBuffer(); // as ClearRecordBuffer: the buffer lives only for its take
    RecordBuffer(const RecordBuffer&) = delete;
    RecordBuffer& operator=(const RecordBuffer&) = delete;

    bool CreateRecordBuffer(); // error 15; clears a buffer that still exists
    // view is 1 or 2. Error 26 when every slot is locked or cannot be written back.
    // Page 0, a page number above MaxPageNumber or another view: error 38.
    std::uint8_t* GetBufferPage(int view, PageNumber n);
    void ReleaseBufferView(int view);
    // Frees every block and deletes the file.
    void ClearRecordBuffer();

    PageNumber highestPage() const { return highestPage_; }
    std::uint32_t fileSize() const { return fileSize_; }
    WORD lastError() const { return lastError_; }
    const std::string& path() const { return path_; }

    // For tests and diagnostics, as in PageStore.
    bool isCached(PageNumber n) const { return blockOf(n) != 0; }
    HGLOBAL blockOf(PageNumber n) const;
    std::uint32_t evictCursor() const { return evictCursor_; }
    bool checkInvariants() const;

private:
    WORD lastError_ = 0;
    PageNumber highestPage_ = 0;
    std::uint32_t fileSize_ = 0;
    std::string path_;
    std::vector<PageNumber> slotPage_;
    std::vector<HGLOBAL> slotBlock_;
    std::uint32_t evictCursor_ = 0;
    std::uint32_t headerLength_ = 0;
    PageNumber viewPage_[2] = {0, 0};
    HGLOBAL viewBlock_[2] = {0, 0};
    std::uint8_t* viewAddress_[2] = {nullptr, nullptr};
    platform::OFSTRUCT reopen_; // the file's reopen record

    std::uint8_t* fail(WORD error);
    void verify() const;
};

} // namespace store
