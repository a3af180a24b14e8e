#pragma once
// Walking and changing one track's events.
//
// A track's events live in a chain of song-store pages (nextPage/prevPage), at
// most 84 per page, in time order; events of equal time keep their insertion
// order. Each page's records hold times relative to the page's baseTime; the
// first page's baseTime is always 0, a page made by a split starts at the
// absolute time of its first event, and every page's baseTime stays at or below
// its own events and at or above the events of the pages before it (lookups by
// time rely on that). Two cursors in the TrackRecord (time and index: a page
// and the number of events before it) make lookups near the last one cheap;
// every operation here keeps them consistent.
//
// Tracks are numbered 0..63. Every call returns false on a page failure, with
// the reason in song.store().lastError(); pages changed before the failure stay
// changed. The operations leave their last page current in the store.

#include "platform/win_types.h"
#include "sequencer/model/song.h"

#include <cstdint>

namespace sequencer {

// A place in a track.
struct EventPosition {
    std::uint8_t* page = nullptr; // the store's current page; nullptr: the track has no pages
    PageNumber pageNumber = 0;
    // Slot in the page. It may equal the page's entryCount: the place past its
    // last event, whose next event (if any) is the first of the next page.
    std::uint32_t index = 0;
    std::uint32_t ordinal = 0; // events of the track before this place
};

// Where a stored event sits, for callers that come back to it (the MIDI
// reader's hanging notes, recording). Valid until the track is changed other
// than by appending.
struct EventLocation {
    PageNumber page = 0;
    std::uint32_t index = 0;
};

// The first event whose absolute time is >= time, or the place just past the
// last event. Moves the time cursor.
bool LocateTime(Song& song, int track, std::uint32_t time, EventPosition& out);

// The track's event number `ordinal` (0-based); ordinal == eventCount gives the
// place past the last event. Moves the index cursor.
bool LocateIndex(Song& song, int track, std::uint32_t ordinal, EventPosition& out);

// Inserts `event` (absolute time) after every event of equal or earlier time.
// A full page is split 42/42 first.
bool InsertEvent(Song& song, int track, const EventRecord& event);

// Removes event number `ordinal`; the page goes when it held only this event.
// An ordinal at or past eventCount changes nothing.
bool DeleteEvent(Song& song, int track, std::uint32_t ordinal);

// Unlinks `page` from the track and puts it on the free list; `ordinal` is the
// number of an event in it. When the first page goes, the next one becomes
// first with its baseTime folded into its events. Releases the current page.
bool RemoveEventPage(Song& song, int track, PageNumber page, std::uint32_t ordinal);

// Links a new, empty page after `fullPage`, pinned by the caller so that its
// address stays valid (PageChain::InsertAfterPinned gives the steps). On
// success `newPage` is its number and it is the store's current page.
bool SplitPageAfter(Song& song, int track, store::PagePin& fullPage, PageNumber& newPage);

// Frees all of the track's pages (FreeChain, first page first) and resets its
// record to no settings, no events and the empty name; unchanged becomes 0.
bool EraseTrack(Song& song, int track);

// The Track menu's Erase command as logic: refused while playing or recording
// (message 27), otherwise asks message 28 and erases only on OK. A page failure
// is reported with the store's code. The caller redraws the track's row and the
// position display when the result is Erased.
enum class EraseResult { Refused, Cancelled, Erased, Failed };
EraseResult EraseTrackCommand(Song& song, int track, bool running, platform::HWND window);

// Reads a track's events in order with absolute times. Between calls the caller
// may use the store freely; the reader fetches its page again each time.
class TrackReader {
public:
    TrackReader(Song& song, int track);
    // The next event; false at the end of the track or on a page failure.
    bool Next(EventRecord& event);
    bool failed() const { return failed_; }
    // Where the event last returned by Next sits.
    EventLocation location() const { return last_; }

private:
    Song& song_;
    PageNumber page_;
    std::uint32_t index_ = 0;
    EventLocation last_;
    bool failed_ = false;
};

// The loaders' and the recorder's path: appends events in time order after the
// track's last event, filling pages to 84 (no 42/42 splits). A new page's
// baseTime is its first event's time. An event earlier than the track's last
// event goes through InsertEvent instead, so the track stays in time order.
class TrackAppender {
public:
    TrackAppender(Song& song, int track) : song_(song), track_(track) {}
    // `event` has an absolute time; `where` (optional) receives its location.
    bool Append(const EventRecord& event, EventLocation* where = nullptr);

private:
    Song& song_;
    int track_;
};

// The event at `at` (a stored event's place), with its absolute time. A slot
// past the page's events returns false without a store error.
bool ReadEventAt(Song& song, EventLocation at, EventRecord& event);
// Rewrites the event at `at` in place (absolute time in, stored relative to the
// page). The caller keeps the time order; typically only the duration changes.
bool WriteEventAt(Song& song, EventLocation at, const EventRecord& event);

} // namespace sequencer
