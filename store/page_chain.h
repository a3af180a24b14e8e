#pragma once
// A chain of pages in a PageStore: the doubly linked page lists that a track's
// events, the sequencer's three maps and the score's seven lists keep their
// records in.
//
// Every page of a chain names the page after it in nextPage (where the store
// keeps it, StoreParams::nextPageOffset) and the page before it in prevPage (at
// the list's own offset, LinkLayout), both in the store's number width; 0 ends
// the chain on either side. The list's head record names the chain's first page
// and, in most lists, its last page (ChainEnds). PageChain is the only code
// that writes these two links; callers read them with NextOf and PrevOf.
//
// Addresses. The store hands out one page address at a time (page_store.h), so
// the operations take and return page numbers. Each one leaves the last page it
// fetched as the store's current page, and says which that is: asking the store
// for its current page again costs nothing and changes nothing, which is how a
// caller gets the address it goes on with. The only addresses that outlive
// another request are those of pinned pages (PagePin, PinnedPair), and a pin
// lasts as long as its object.
//
// Failures. A page failure stops an operation at the step that failed and
// returns false (or page 0); the store's lastError() holds the message number.
// The steps before it stay done: each operation's comment gives its steps in
// order, and that order is part of its contract, because it decides what a
// failure leaves behind, which pages the cache holds when, and which page the
// store's free list hands out next. `ends` is updated as the steps are done, so
// the caller writes it back to the list's head record whatever the result.
//
// Threads: the program thread only, as the store.

#include "store/page_store.h"

#include <cstdint>
#include <string>
#include <vector>

namespace store {

// Where a list's pages keep what a chain reads besides nextPage.
struct LinkLayout {
    std::uint32_t prevOffset;  // prevPage, in the store's number width
    std::uint32_t countOffset; // entryCount, 16 bits
};

// The head record's view of a chain: its first page and its last page (0 and
// 0 for a chain without pages). Lists that keep no last page ignore `last`.
struct ChainEnds {
    PageNumber first = 0;
    PageNumber last = 0;
    friend bool operator==(const ChainEnds&, const ChainEnds&) = default;
};

// A page's two links.
struct PageLinks {
    PageNumber prev = 0;
    PageNumber next = 0;
    friend bool operator==(const PageLinks&, const PageLinks&) = default;
};

// Fills in a new page's own header fields after the chain has written its links
// (the page is dirty already). nullptr: nothing to add.
using PageInit = void (*)(std::uint8_t* page);

class PagePin;

class PageChain {
public:
    PageChain(PageStore& store, LinkLayout layout) : store_(store), layout_(layout) {}

    PageStore& store() const { return store_; }

    // ---- Reading a fetched page ---------------------------------------------------------
    PageNumber NextOf(const std::uint8_t* page) const;
    PageNumber PrevOf(const std::uint8_t* page) const;
    PageLinks LinksOf(const std::uint8_t* page) const;
    std::uint32_t CountOf(const std::uint8_t* page) const;

    // ---- Walking ------------------------------------------------------------------------
    // Fetches page n (the store's current page afterwards); nullptr on failure.
    std::uint8_t* Fetch(PageNumber n) { return store_.GetPage(n); }
    // The page holding record `slot` of page n or of a page after it: while the
    // slot lies past the page's records, n moves on along nextPage and the slot
    // starts again at 0. nullptr without a failure when the chain ends first (n
    // is then 0, as it may be on entry); a page failure sets `failed`.
    std::uint8_t* SeekSlot(PageNumber& n, std::uint32_t& slot, bool& failed);
    // The page numbers from `from` to the chain's end, forward along nextPage or
    // backward along prevPage. Stops with false on a page failure, at the
    // store's freeHead (which a request would allocate) or after more steps
    // than the store has pages (a cycle); `pages` holds what was walked.
    bool WalkForward(PageNumber from, std::vector<PageNumber>& pages);
    bool WalkBack(PageNumber from, std::vector<PageNumber>& pages);

    // ---- Changing the links -------------------------------------------------------------
    // Starts an empty chain with the store's freeHead: links 0, dirty, `init`;
    // ends becomes {n, n}. Returns n, the current page; 0 on a failure, with
    // ends as it was.
    PageNumber Start(ChainEnds& ends, PageInit init = nullptr);

    // Links a new page after ends.last, the page the loaders and the recorder
    // fill in order. Steps: fetch last, point its nextPage at freeHead (dirty);
    // take freeHead, link it back to last (dirty); ends.last = the new page.
    // Returns the new page, the current page; 0 on a failure. A failure taking
    // the new page leaves last's nextPage naming it.
    PageNumber Append(ChainEnds& ends);

    // Links a new page after page p, the new page taken first so that a failure
    // there leaves every link as it was. Steps: fetch p and read its nextPage
    // (oldNext); take freeHead, write its links (p, oldNext), dirty, `init`;
    // fetch p, point it at the new page (dirty); fetch oldNext, point it back at
    // the new page (dirty) or, with no oldNext, ends.last = the new page. Returns
    // the new page (oldNext, or p, is current then); 0 on a failure.
    PageNumber InsertAfter(PageNumber p, ChainEnds& ends, PageInit init = nullptr);

    // Links a new page after the pinned page `full`, whose address the caller
    // goes on using; no page is fetched twice. Steps: read full's nextPage
    // (oldNext); fetch oldNext and point it back at freeHead (dirty), or, with
    // no oldNext, ends.last = freeHead; take freeHead, write its links (full,
    // oldNext), dirty; point full at it (dirty). Returns the new page, the
    // current page; 0 on a failure, after which the steps done stay done.
    PageNumber InsertAfterPinned(PagePin& full, ChainEnds& ends);

    // Takes page p out of the chain, its neighbours first; p itself keeps its
    // links and stays allocated (Free puts it on the free list). Steps: fetch p
    // and read its links into `was`; fetch prev and point it at next (dirty),
    // or ends.first = next; fetch next and point it back at prev (dirty), or
    // ends.last = prev. next (else prev, else p) is current afterwards.
    bool Unlink(PageNumber p, ChainEnds& ends, PageLinks& was);
    // Puts page p, already unlinked, on the store's free list.
    bool Free(PageNumber p) { return store_.FreePage(p); }
    // Unlink, then Free.
    bool UnlinkAndFree(PageNumber p, ChainEnds& ends, PageLinks& was);

    // Takes page p out of the chain with the page freed first. Steps: fetch p and
    // read its links into `was`; put p on the free list; fetch next and point it
    // back at prev (dirty), and with no prev ends.first = next; with no next,
    // ends.last = prev (and ends.first = 0 when p was the only page); fetch prev
    // and point it at next (dirty). prev (else next) is current afterwards; with
    // neither, no page is.
    bool FreeAndUnlink(PageNumber p, ChainEnds& ends, PageLinks& was);

    // The chain's first page takes over the whole content of the page after it,
    // which leaves the chain and goes to the free list (a list whose first page
    // never moves). Steps: fetch `second` and pin it, fetch `first`, copy second
    // into it keeping first's number, prevPage 0 (dirty); unpin; fetch the page
    // after (if any) and point it back at first (dirty), or ends.last = first;
    // free second.
    bool TakeOverNext(PageNumber first, PageNumber second, ChainEnds& ends);

    // Puts every page of the chain on the free list at once; ends becomes {0, 0}.
    // A chain without pages succeeds without a request. ends.last must be right.
    bool FreeAll(ChainEnds& ends);

    // ---- Checking -----------------------------------------------------------------------
    // Walks the chain from ends.first: every page is in the store (1..pageCount),
    // not the free list's head, and holds its own number, the first page's prevPage is 0, each
    // page's prevPage names the page before it, no page comes twice, and the walk ends at ends.last
    // (when `checkLast`). false with `problem` telling what is wrong, also on a page failure.
    // Fetches pages: no address survives it.
    bool Check(const ChainEnds& ends, bool checkLast, std::string* problem = nullptr);

private:
    // Fetches page n and writes one link (dirty). nullptr on a failure.
    std::uint8_t* SetLink(PageNumber n, std::uint32_t offset, PageNumber to);
    void WriteLink(std::uint8_t* page, std::uint32_t offset, PageNumber to) const;
    PageNumber ReadLink(const std::uint8_t* page, std::uint32_t offset) const;
    bool Walk(PageNumber from, std::uint32_t offset, std::vector<PageNumber>& pages);

    PageStore& store_;
    LinkLayout layout_;
};

// A second lock on the store's current page, so that its address survives
// further requests to the store until the pin is released or goes out of scope.
// A pin that could not be taken (error 25 in the store) still hands out the
// address, which then lasts only until the next request, as before.
class PagePin {
public:
    // `current` is the address of the store's current page.
    PagePin(PageStore& store, std::uint8_t* current);
    ~PagePin() { Release(); }
    PagePin(const PagePin&) = delete;
    PagePin& operator=(const PagePin&) = delete;

    bool held() const { return block_ != 0; }
    PageNumber number() const { return number_; }
    std::uint8_t* page() const { return page_; }
    void Release();

private:
    PageStore& store_;
    std::uint8_t* page_;
    PageNumber number_;
    HGLOBAL block_;
};

// Two pages in memory together: `held` stays pinned while `other` loads. Both
// addresses stay valid until the next request to the store after Release (or
// the end of the object); the pin goes with it.
class PinnedPair {
public:
    explicit PinnedPair(PageStore& store) : store_(store) {}
    ~PinnedPair() { Release(); }
    PinnedPair(const PinnedPair&) = delete;
    PinnedPair& operator=(const PinnedPair&) = delete;

    // Fetches `held`, pins it and fetches `other`. false on a page failure
    // (pinning included), with nothing left pinned.
    bool Fetch(PageNumber held, PageNumber other);
    std::uint8_t* held() const { return held_; }
    std::uint8_t* other() const { return other_; }
    void Release();

private:
    PageStore& store_;
    std::uint8_t* held_ = nullptr;
    std::uint8_t* other_ = nullptr;
    HGLOBAL pin_ = 0;
};

} // namespace store
