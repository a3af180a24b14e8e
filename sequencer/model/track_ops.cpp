/*
 * Keeps each track's events in a doubly linked chain of store pages, with a time cursor and an
 * index cursor in the TrackRecord. Locate and LocateIndex start a PageWalk at a cursor, step
 * across pages and save where they stopped. InsertAt, DeleteEvent and RemoveEventPage change a
 * page, then fix the event count and both cursor bases so each base still counts the events before
 * its cursor's page. Chain linking and freeing go through SongChain, with ChainEnds copied out of
 * and back into the TrackRecord. TrackReader, ReadEventAt and WriteEventAt convert between
 * page-relative stored times and absolute times.
 */
#include "sequencer/model/track_ops.h"

#include "platform/message_numbers.h"
#include "support/error_handler.h"
#include "support/message_box.h"

#include <cstring>

namespace sequencer {
namespace {

// Half of a full event page: a split keeps 42 and moves 42.
constexpr std::uint32_t kSplitKeep = kEventsPerPage / 2;

// Position of `time` among a page's events: with `after`, past every event at
// or before it; otherwise past every event before it.
struct TimeOrder {
    std::uint32_t time;
    bool after;
    // True means an event at t lies before the position. With after set, events equal to time
    // count as before, so an insert lands after them. Without it, the position is the first event
    // at or after time.
    bool before(std::uint32_t t) const { return after ? t <= time : t < time; }
};

// A lookup's walk along a track's pages: page n, fetched into `page`, and the
// number of events in the pages before it. Each step fetches its page and
// returns false on a page failure; the caller checks that the neighbour exists.
struct PageWalk {
    store::PageStore& store;
    PageNumber n;
    // Number of track events in the pages before page n; a position's ordinal is base plus its
    // slot.
    std::uint32_t base;
    std::uint8_t* page;

    bool Fetch() {
        page = store.GetPage(n);
        return page != nullptr;
    }
    // Adds the page being left to base before moving on, so base keeps counting every page passed.
    bool Forward() {
        base += EntryCount(page);
        n = NextPage(page);
        return Fetch();
    }
    // Subtracts only after fetching, because the count to remove is that of the page being
    // entered.
    bool Back() {
        n = PrevPage(page);
        if (!Fetch()) {
            return false;
        }
        base -= EntryCount(page);
        return true;
    }
};

// Where a lookup starts (not fetched yet): the cursor's page and base, or the
// first page when the cursor names none.
PageWalk FromCursor(Song& song, const TrackRecord& tr, PageNumber cursorPage,
                    std::uint32_t cursorBase) {
    // A cursor page of 0 means no cursor, so the walk starts at the first page with base 0.
    if (cursorPage == 0) {
        return PageWalk{song.store(), tr.firstPage(), 0, nullptr};
    }
    return PageWalk{song.store(), cursorPage, cursorBase, nullptr};
}

// Adds `delta` to the page-relative time of every event in the page.
void AddToEventTimes(std::uint8_t* page, std::uint32_t delta) {
    for (std::uint32_t i = 0; i < EntryCount(page); ++i) {
        EventRecord e = PageEvent(page, i);
        e.time += delta;
        SetPageEvent(page, i, e);
    }
}

store::ChainEnds EndsOf(const TrackRecord& tr) {
    return store::ChainEnds{tr.firstPage(), tr.lastPage()};
}

void SetEnds(TrackRecord& tr, const store::ChainEnds& ends) {
    tr.setFirstPage(ends.first);
    tr.setLastPage(ends.last);
}

// Gives an empty track its first page, the store's freeHead, with both cursors
// on it. The page, or nullptr on a page failure.
std::uint8_t* StartTrack(store::PageStore& store, TrackRecord& tr) {
    store::ChainEnds ends = EndsOf(tr);
    // Start updates ends through its reference and gives 0 on failure. The ends are written back
    // only once the page has been fetched.
    const PageNumber n = SongChain(store).Start(ends);
    std::uint8_t* page = n != 0 ? store.GetPage(n) : nullptr; // the current page
    if (page == nullptr) {
        return nullptr;
    }
    SetEnds(tr, ends);
    tr.setIndexCursorPage(n);
    tr.setTimeCursorPage(n);
    tr.setPageCount(1);
    tr.setIndexCursorBase(0);
    tr.setTimeCursorBase(0);
    return page;
}

bool Locate(Song& song, int track, TimeOrder order, EventPosition& out) {
    TrackRecord& tr = song.tracks[track];
    out = EventPosition{};
    // An empty track gives a position with a null page and still succeeds.
    if (tr.firstPage() == 0) {
        return true;
    }
    PageWalk at = FromCursor(song, tr, tr.timeCursorPage(), tr.timeCursorBase());
    if (!at.Fetch()) {
        return false;
    }
    // The page's baseTime decides the direction. This works because each baseTime is at or below
    // its own events and at or above those of earlier pages.
    if (order.before(BaseTime(at.page))) {
        // Forward while the whole page lies before the time.
        for (;;) {
            const std::uint32_t count = EntryCount(at.page);
            // Stops when the page's last event is not before the position. An empty page never
            // stops the walk here.
            if (count > 0 && !order.before(AbsoluteEventTime(at.page, count - 1))) {
                break;
            }
            // On the last page the position may be past its last event.
            if (NextPage(at.page) == 0) {
                break;
            }
            if (!at.Forward()) {
                return false;
            }
        }
    } else {
        // Back while the page starts at or after the time.
        while (!order.before(BaseTime(at.page)) && PrevPage(at.page) != 0) {
            if (!at.Back()) {
                return false;
            }
        }
    }
    const std::uint32_t count = EntryCount(at.page);
    std::uint32_t index = 0;
    // A linear scan in the page; index may end equal to count.
    while (index < count && order.before(AbsoluteEventTime(at.page, index))) {
        ++index;
    }
    // Saves the page and base so the next time lookup starts here.
    tr.setTimeCursorPage(at.n);
    tr.setTimeCursorBase(at.base);
    out = EventPosition{at.page, at.n, index, at.base + index};
    return true;
}

bool InsertAt(Song& song, int track, const EventRecord& event, EventLocation* where) {
    TrackRecord& tr = song.tracks[track];
    store::PageStore& store = song.store();
    if (tr.firstPage() == 0 && StartTrack(store, tr) == nullptr) {
        return false;
    }
    EventPosition at;
    // after = true places the new event behind every event of equal time, keeping equal times in
    // insertion order.
    if (!Locate(song, track, TimeOrder{event.time, true}, at)) {
        return false;
    }
    std::uint8_t* page = at.page;
    PageNumber n = at.pageNumber;
    std::uint32_t index = at.index;

    if (EntryCount(page) >= kEventsPerPage) {
        // The pin keeps page's address valid while the new page is linked and fetched.
        store::PagePin pin(store, page);
        PageNumber fresh = 0;
        if (!SplitPageAfter(song, track, pin, fresh)) {
            return false;
        }
        std::uint8_t* added = store.GetPage(fresh); // the current page: no fetch
        if (added == nullptr) {
            return false;
        }
        // Moved events are rebased onto the absolute time of old slot 42. Example: with oldBase
        // 1000 and slot 42 stored at 500, newBase is 1500. Slot 42 then stores 0, and a slot
        // stored at 620 stores 120.
        const std::uint32_t oldBase = BaseTime(page);
        const std::uint32_t newBase = AbsoluteEventTime(page, kSplitKeep);
        SetBaseTime(added, newBase);
        for (std::uint32_t i = kSplitKeep; i < kEventsPerPage; ++i) {
            EventRecord e = PageEvent(page, i);
            e.time = e.time + oldBase - newBase;
            SetPageEvent(added, i - kSplitKeep, e);
        }
        SetEntryCount(added, kEventsPerPage - kSplitKeep);
        SetEntryCount(page, kSplitKeep);
        MarkPageDirty(added);
        MarkPageDirty(page);
        pin.Release();
        // Only index 43 and above move to the new page. Index 42 stays at the end of the kept
        // page, right after slot 41, which keeps time order.
        if (index > kSplitKeep) {
            page = added;
            n = fresh;
            index -= kSplitKeep;
        } else {
            // Refetched because fetching the new page may have replaced page as the store's
            // current page.
            page = store.GetPage(n);
            if (page == nullptr) {
                return false;
            }
        }
    }

    const std::uint32_t count = EntryCount(page);
    if (index == 0 && event.time < BaseTime(page)) {
        // The event lands before the first event of a later page, and before its
        // baseTime. Lowering the baseTime to the event keeps every page's
        // baseTime at or below its events, which the backward walk of a time
        // lookup depends on to keep equal times in insertion order.
        AddToEventTimes(page, BaseTime(page) - event.time);
        // Example: baseTime 1000 and event time 900 add 100 to every stored time, and baseTime
        // becomes 900.
        SetBaseTime(page, event.time);
    }
    // Shifts slots index..count-1 up by one. The split above guarantees count < 84 here.
    std::memmove(RecordAt(page, index + 1, kEventSize), RecordAt(page, index, kEventSize),
                 (count - index) * kEventSize);
    EventRecord stored = event;
    stored.time = event.time - BaseTime(page);
    SetPageEvent(page, index, stored);
    SetEntryCount(page, count + 1);
    MarkPageDirty(page);
    tr.setEventCount(tr.eventCount() + 1);

    // A cursor whose page now follows the new event counts one more event
    // before it.
    const PageNumber next = NextPage(page);
    if (at.ordinal < tr.indexCursorBase() || (next != 0 && next == tr.indexCursorPage())) {
        tr.setIndexCursorBase(tr.indexCursorBase() + 1);
    }
    if (at.ordinal < tr.timeCursorBase() || (next != 0 && next == tr.timeCursorPage())) {
        tr.setTimeCursorBase(tr.timeCursorBase() + 1);
    }
    // Reports the place after any split, so the page and index name where the event now sits.
    if (where != nullptr) {
        *where = EventLocation{n, index};
    }
    return true;
}

} // namespace

bool LocateTime(Song& song, int track, std::uint32_t time, EventPosition& out) {
    return Locate(song, track, TimeOrder{time, false}, out);
}

bool LocateIndex(Song& song, int track, std::uint32_t ordinal, EventPosition& out) {
    TrackRecord& tr = song.tracks[track];
    out = EventPosition{};
    if (tr.firstPage() == 0) {
        return true;
    }
    PageWalk at = FromCursor(song, tr, tr.indexCursorPage(), tr.indexCursorBase());
    if (!at.Fetch()) {
        return false;
    }
    // Steps back while the ordinal comes before this page's first event.
    while (ordinal < at.base && PrevPage(at.page) != 0) {
        if (!at.Back()) {
            return false;
        }
    }
    // Stops on the last page, so ordinal == eventCount lands past the last event.
    while (at.base + EntryCount(at.page) <= ordinal && NextPage(at.page) != 0) {
        if (!at.Forward()) {
            return false;
        }
    }
    std::uint32_t index = ordinal - at.base;
    // Moves a position that sits past a page's end to slot 0 of the next page, so it names the
    // event itself. Example: pages of 84 and 10 events with ordinal 84 give page two, slot 0.
    if (index == EntryCount(at.page) && NextPage(at.page) != 0) {
        if (!at.Forward()) {
            return false;
        }
        index = 0;
    }
    tr.setIndexCursorPage(at.n);
    tr.setIndexCursorBase(at.base);
    out = EventPosition{at.page, at.n, index, ordinal};
    return true;
}

bool InsertEvent(Song& song, int track, const EventRecord& event) {
    return InsertAt(song, track, event, nullptr);
}

bool DeleteEvent(Song& song, int track, std::uint32_t ordinal) {
    TrackRecord& tr = song.tracks[track];
    // An ordinal past the end is a no-op that succeeds.
    if (ordinal >= tr.eventCount()) {
        return true;
    }
    EventPosition at;
    if (!LocateIndex(song, track, ordinal, at)) {
        return false;
    }
    const std::uint32_t count = EntryCount(at.page);
    // A page holding a single event is removed whole instead of being left empty.
    if (count < 2) {
        return RemoveEventPage(song, track, at.pageNumber, ordinal);
    }
    std::memmove(RecordAt(at.page, at.index, kEventSize),
                 RecordAt(at.page, at.index + 1, kEventSize), (count - at.index - 1) * kEventSize);
    SetEntryCount(at.page, count - 1);
    MarkPageDirty(at.page);
    tr.setEventCount(tr.eventCount() - 1);
    // Only a cursor whose base counted the removed event shifts. A base never includes events of
    // its own page.
    if (ordinal < tr.indexCursorBase()) {
        tr.setIndexCursorBase(tr.indexCursorBase() - 1);
    }
    if (ordinal < tr.timeCursorBase()) {
        tr.setTimeCursorBase(tr.timeCursorBase() - 1);
    }
    return true;
}

bool RemoveEventPage(Song& song, int track, PageNumber pageNumber, std::uint32_t ordinal) {
    TrackRecord& tr = song.tracks[track];
    store::PageStore& store = song.store();
    std::uint8_t* page = store.GetPage(pageNumber);
    if (page == nullptr) {
        return false;
    }
    const std::uint32_t removed = EntryCount(page);
    // Taken before unlinking, which may change the track's first page.
    const bool wasFirst = pageNumber == tr.firstPage();
    store::ChainEnds ends = EndsOf(tr);
    store::PageLinks was;
    const bool unlinked = SongChain(store).FreeAndUnlink(pageNumber, ends, was);
    // The ends are written back even when unlinking fails.
    SetEnds(tr, ends);
    if (!unlinked) {
        return false;
    }
    const PageNumber prev = was.prev;
    const PageNumber next = was.next;
    if (wasFirst && next != 0) {
        // A first page always has baseTime 0: fold the old base into the
        // events. Without a page before, next is still the current page.
        std::uint8_t* after = store.GetPage(next);
        if (after == nullptr) {
            return false;
        }
        // Example: a next page with baseTime 5000 and an event stored at 0 now stores 5000 with
        // baseTime 0.
        AddToEventTimes(after, BaseTime(after));
        SetBaseTime(after, 0);
    }
    std::uint32_t prevCount = 0;
    if (prev != 0) {
        const std::uint8_t* before = store.GetPage(prev); // the current page
        if (before == nullptr) {
            return false;
        }
        prevCount = EntryCount(before);
    }

    // Tells whether other pages remain; when none do, everything is reset below.
    const bool others = tr.pageCount() > 1;
    // A cursor on the removed page moves to the next page with its base unchanged, or else to the
    // previous one minus that page's events. Example: pages A(10) and B(5), cursor on B with base
    // 10, removing B gives A with base 0.
    auto mend = [&](PageNumber cursorPage, std::uint32_t cursorBase, auto setPage, auto setBase) {
        if (ordinal < cursorBase) {
            cursorBase -= removed;
        }
        if (cursorPage == pageNumber && others) {
            if (next != 0) {
                cursorPage = next;
            } else {
                cursorPage = prev;
                cursorBase -= prevCount;
            }
        }
        setPage(cursorPage);
        setBase(cursorBase);
    };
    mend(
        tr.indexCursorPage(), tr.indexCursorBase(), [&](PageNumber p) { tr.setIndexCursorPage(p); },
        [&](std::uint32_t b) { tr.setIndexCursorBase(b); });
    mend(
        tr.timeCursorPage(), tr.timeCursorBase(), [&](PageNumber p) { tr.setTimeCursorPage(p); },
        [&](std::uint32_t b) { tr.setTimeCursorBase(b); });

    tr.setEventCount(tr.eventCount() - removed);
    if (!others) {
        // The track is empty: no pages, and cursors that name none.
        tr.setFirstPage(0);
        tr.setLastPage(0);
        tr.setIndexCursorPage(0);
        tr.setIndexCursorBase(0);
        tr.setTimeCursorPage(0);
        tr.setTimeCursorBase(0);
    }
    tr.setPageCount(tr.pageCount() - 1);
    store.ReleasePage();
    return true;
}

bool SplitPageAfter(Song& song, int track, store::PagePin& fullPage, PageNumber& newPage) {
    TrackRecord& tr = song.tracks[track];
    store::ChainEnds ends = EndsOf(tr);
    // The ends are written back whether or not the insert succeeded.
    const PageNumber fresh = SongChain(song.store()).InsertAfterPinned(fullPage, ends);
    SetEnds(tr, ends);
    if (fresh == 0) {
        return false;
    }
    tr.setPageCount(tr.pageCount() + 1);
    newPage = fresh;
    return true;
}

bool EraseTrack(Song& song, int track) {
    TrackRecord& tr = song.tracks[track];
    store::ChainEnds ends = EndsOf(tr);
    if (!SongChain(song.store()).FreeAll(ends)) {
        return false;
    }
    tr.Clear();
    // Marks the song as changed after the erase.
    song.unchanged = 0;
    song.store().ReleasePage();
    return true;
}

EraseResult EraseTrackCommand(Song& song, int track, bool running, platform::HWND window) {
    if (running) {
        support::ERROR_HANDLER(window, msg::kWhilePlaying, 0);
        return EraseResult::Refused;
    }
    // Only OK goes on to erase; any other answer cancels.
    if (support::ERROR_HANDLER(window, msg::kSureToErase, 0) != support::IDOK) {
        return EraseResult::Cancelled;
    }
    if (!EraseTrack(song, track)) {
        support::ERROR_HANDLER(window, song.store().lastError(), 0);
        return EraseResult::Failed;
    }
    return EraseResult::Erased;
}

// Starts at slot 0 of the first page. That page number is 0 for an empty track.
TrackReader::TrackReader(Song& song, int track)
    : song_(song), page_(song.tracks[track].firstPage()) {}

bool TrackReader::Next(EventRecord& event) {
    // SeekSlot gets page_, index_ and failed_. A null page ends the read, and failed() tells
    // whether a page failure was the cause.
    const std::uint8_t* page = SongChain(song_.store()).SeekSlot(page_, index_, failed_);
    if (page == nullptr) {
        return false;
    }
    event = PageEvent(page, index_);
    event.time += BaseTime(page);
    // Recorded before index_ advances, so location() names the event just returned.
    last_ = EventLocation{page_, index_};
    ++index_;
    return true;
}

bool TrackAppender::Append(const EventRecord& event, EventLocation* where) {
    TrackRecord& tr = song_.tracks[track_];
    store::PageStore& store = song_.store();
    std::uint8_t* page = nullptr;
    PageNumber n = 0;
    if (tr.firstPage() == 0) {
        page = StartTrack(store, tr);
        if (page == nullptr) {
            return false;
        }
        n = tr.firstPage();
    } else {
        n = tr.lastPage();
        page = store.GetPage(n); // usually the current page already
        if (page == nullptr) {
            return false;
        }
        const std::uint32_t count = EntryCount(page);
        // An event earlier than the last one goes through InsertAt instead, which may split a
        // page.
        if (count > 0 && event.time < AbsoluteEventTime(page, count - 1)) {
            return InsertAt(song_, track_, event, where);
        }
        // A full last page gets a fresh page whose baseTime is this event's time, so the event is
        // stored at relative time 0.
        if (count >= kEventsPerPage) {
            store::ChainEnds ends = EndsOf(tr);
            const PageNumber fresh = SongChain(store).Append(ends);
            page = fresh != 0 ? store.GetPage(fresh) : nullptr; // the current page
            if (page == nullptr) {
                return false;
            }
            SetBaseTime(page, event.time);
            SetEnds(tr, ends);
            tr.setPageCount(tr.pageCount() + 1);
            n = fresh;
        }
    }
    const std::uint32_t count = EntryCount(page);
    EventRecord stored = event;
    stored.time = event.time - BaseTime(page);
    SetPageEvent(page, count, stored);
    SetEntryCount(page, count + 1);
    MarkPageDirty(page);
    tr.setEventCount(tr.eventCount() + 1);
    if (where != nullptr) {
        *where = EventLocation{n, count};
    }
    return true;
}

bool ReadEventAt(Song& song, EventLocation at, EventRecord& event) {
    const std::uint8_t* page = song.store().GetPage(at.page);
    // A slot past the page's events fails without setting a store error.
    if (page == nullptr || at.index >= EntryCount(page)) {
        return false;
    }
    event = PageEvent(page, at.index);
    event.time += BaseTime(page);
    return true;
}

bool WriteEventAt(Song& song, EventLocation at, const EventRecord& event) {
    std::uint8_t* page = song.store().GetPage(at.page);
    if (page == nullptr || at.index >= EntryCount(page)) {
        return false;
    }
    EventRecord stored = event;
    // The time is stored relative to this page's baseTime, so it must not be earlier than that
    // base.
    stored.time = event.time - BaseTime(page);
    SetPageEvent(page, at.index, stored);
    MarkPageDirty(page);
    return true;
}

} // namespace sequencer
