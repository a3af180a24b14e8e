// Locating, inserting, deleting and erasing events of one track: the edge
// cases of the page chain, the 42/42 split, page removal and the free list.

#include "platform/globalmem.h"
#include "platform/message_numbers.h"
#include "song_test_support.h"
#include "support/scripted_message_port.h"

#include <algorithm>
#include <functional>

namespace sequencer::test {
namespace {

using TrackOpsTest = SongTest;

// Track index used by the tests below; track 0 serves only to put a page on the free list.
constexpr int kTrack = 3;

// Fills the track through InsertEvent with `n` events at times 0, 10, 20, ...
void InsertSpaced(Song& song, int n, int track = kTrack) {
    // Times rise with i and each event's data1 carries i, so later checks can tell the events
    // apart.
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(InsertEvent(
            song, track, Note(static_cast<std::uint32_t>(i * 10), static_cast<std::uint8_t>(i))));
    }
}

// Fills the track through the loaders' append path (pages filled to 84).
void AppendSpaced(Song& song, int n, std::uint32_t step = 10, int track = kTrack) {
    // The appender fills a page to 84 events before it starts the next; data1 is i masked to 7
    // bits.
    TrackAppender appender(song, track);
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(appender.Append(
            Note(static_cast<std::uint32_t>(i) * step, static_cast<std::uint8_t>(i & 0x7F))));
    }
}

TEST_F(TrackOpsTest, InsertIntoEmptyTrackAllocatesItsFirstPage) {
    // The first page comes from the head of the store's free list.
    const PageNumber expected = store.freeHead();
    ASSERT_TRUE(InsertEvent(song, kTrack, Note(500)));
    const TrackRecord& tr = song.tracks[kTrack];
    EXPECT_EQ(tr.firstPage(), expected);
    EXPECT_EQ(tr.lastPage(), expected);
    EXPECT_EQ(tr.pageCount(), 1u);
    EXPECT_EQ(tr.eventCount(), 1u);
    const auto pages = ChainPages(store, tr.firstPage());
    ASSERT_EQ(pages.size(), 1u);
    // A lone first page has baseTime 0, so the event is stored with its full time of 500.
    EXPECT_EQ(pages[0].baseTime, 0u);
    EventPosition at;
    ASSERT_TRUE(LocateIndex(song, kTrack, 0, at));
    EXPECT_EQ(at.index, 0u);
    EXPECT_EQ(PageEvent(at.page, 0).time, 500u); // relative to baseTime 0
    EXPECT_TRUE(checkInvariants(song, kTrack));
}

// Equal times keep their arrival order and go after earlier events, even at the largest tick
// value, which is accepted. The tags therefore read 3, 1, 2, 4, 5, 6.
TEST_F(TrackOpsTest, EqualTimesKeepInsertionOrder) {
    ASSERT_TRUE(InsertEvent(song, kTrack, Note(100, 1)));
    ASSERT_TRUE(InsertEvent(song, kTrack, Note(100, 2)));
    ASSERT_TRUE(InsertEvent(song, kTrack, Note(50, 3)));
    ASSERT_TRUE(InsertEvent(song, kTrack, Note(100, 4)));
    ASSERT_TRUE(InsertEvent(song, kTrack, Note(0xFFFFFFFFu, 5)));
    ASSERT_TRUE(InsertEvent(song, kTrack, Note(0xFFFFFFFFu, 6)));
    std::vector<int> tags;
    for (const auto& e : Events(song, kTrack)) {
        tags.push_back(e.data1);
    }
    EXPECT_EQ(tags, (std::vector<int>{3, 1, 2, 4, 5, 6}));
}

// The 85th insert into a full page (events at 0, 10, ..., 830) splits it 42/42:
// the new page starts at the old 43rd event's time and all absolute times stay.
struct SplitCase {
    // One 85th insert: its time, the events per page after it, the second page's baseTime and
    // where the new event lands.
    const char* name;
    std::uint32_t time;
    std::vector<std::uint32_t> counts; // events per page after the insert
    std::uint32_t newBase;
    std::size_t position; // where the new event ends up in the track
};

// Before the split the page holds 0..830. The 42 events at 0..410 stay and the 42 at 420..830 move
// to a page with base 420. The new event goes to the half its time falls in; a time of 420 goes
// after its tie and so onto the new page. Its position is the count of events at or before its
// time: 605 follows 0..600, 61 events, so it sits at position 61.
TEST_F(TrackOpsTest, EightyFifthInsertSplitsFortyTwoFortyTwo) {
    const std::vector<SplitCase> cases = {
        {"before all", 0, {43, 42}, 420, 1}, // after the event at 0
        {"early", 5, {43, 42}, 420, 1},      //
        {"last of old half", 415, {43, 42}, 420, 42},
        {"at 43rd time", 420, {42, 43}, 420, 43}, // ties go after: new page
        {"middle of new half", 605, {42, 43}, 420, 61},
        {"after all", 9000, {42, 43}, 420, 84},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh song, so the page numbers and the free list are the same
        // every time.
        ASSERT_TRUE(NewSong(song));
        InsertSpaced(song, 84);
        ASSERT_EQ(ChainPages(store, song.tracks[kTrack].firstPage()).size(), 1u);
        ASSERT_TRUE(InsertEvent(song, kTrack, Note(c.time, 200)));
        const auto pages = ChainPages(store, song.tracks[kTrack].firstPage());
        EXPECT_EQ(Counts(pages), c.counts);
        ASSERT_EQ(pages.size(), 2u);
        EXPECT_EQ(pages[0].baseTime, 0u);
        EXPECT_EQ(pages[1].baseTime, c.newBase);
        EXPECT_EQ(song.tracks[kTrack].lastPage(), pages[1].number);

        const auto events = Events(song, kTrack);
        ASSERT_EQ(events.size(), 85u);
        // Every old event must keep its tag and its absolute time old * 10, in order, so moving
        // events to the page with base 420 changed no time.
        std::size_t old = 0;
        for (std::size_t i = 0; i < events.size(); ++i) {
            if (i == c.position) {
                EXPECT_EQ(events[i].data1, 200);
                EXPECT_EQ(events[i].time, c.time);
                continue;
            }
            EXPECT_EQ(events[i].time, old * 10) << "event " << i;
            EXPECT_EQ(events[i].data1, old) << "event " << i;
            ++old;
        }
        EXPECT_TRUE(checkInvariants(song, kTrack));
    }
}

TEST_F(TrackOpsTest, SplitOfAMiddlePageLinksTheNewPageBeforeTheOldNext) {
    // The 94 appended events fill one page with 0..830 and put 840..930 on a second.
    AppendSpaced(song, 84 + 10); // pages of 84 and 10
    const auto before = ChainPages(store, song.tracks[kTrack].firstPage());
    ASSERT_EQ(Counts(before), (std::vector<std::uint32_t>{84, 10}));
    // Time 15 splits the full first page. The new page must sit between it and the old second
    // page, which stays last.
    ASSERT_TRUE(InsertEvent(song, kTrack, Note(15, 200)));
    const auto after = ChainPages(store, song.tracks[kTrack].firstPage());
    EXPECT_EQ(Counts(after), (std::vector<std::uint32_t>{43, 42, 10}));
    EXPECT_EQ(after[0].number, before[0].number);
    EXPECT_EQ(after[2].number, before[1].number);
    EXPECT_EQ(song.tracks[kTrack].lastPage(), before[1].number);
    EXPECT_TRUE(checkInvariants(song, kTrack));
}

TEST_F(TrackOpsTest, InsertBeforeALaterPageLowersItsBaseTime) {
    // Pages [0..830] and [840..930]; an event at 835 lands at position 0 of the
    // second page. Its baseTime follows it, so a later event at 835 still goes
    // after it.
    AppendSpaced(song, 94);
    ASSERT_TRUE(InsertEvent(song, kTrack, Note(835, 201)));
    ASSERT_TRUE(InsertEvent(song, kTrack, Note(835, 202)));
    const auto pages = ChainPages(store, song.tracks[kTrack].firstPage());
    ASSERT_EQ(pages.size(), 2u);
    // The base drops from 840 to the time of the new first event.
    EXPECT_EQ(pages[1].baseTime, 835u);
    const auto events = Events(song, kTrack);
    EXPECT_EQ(events[84].data1, 201);
    EXPECT_EQ(events[85].data1, 202);
    EXPECT_EQ(events[86].time, 840u);
    EXPECT_TRUE(checkInvariants(song, kTrack));
}

TEST_F(TrackOpsTest, DeleteTheOnlyEventFreesTheOnlyPage) {
    ASSERT_TRUE(InsertEvent(song, kTrack, Note(7)));
    const PageNumber page = song.tracks[kTrack].firstPage();
    // Removing the only event frees its page and clears the track record.
    ASSERT_TRUE(DeleteEvent(song, kTrack, 0));
    const TrackRecord& tr = song.tracks[kTrack];
    EXPECT_EQ(tr.firstPage(), 0u);
    EXPECT_EQ(tr.pageCount(), 0u);
    EXPECT_EQ(tr.eventCount(), 0u);
    EXPECT_EQ(store.freeHead(), page);
    EXPECT_EQ(store.currentPage(), 0u); // released
    EXPECT_TRUE(checkInvariants(song, kTrack));
    // The track works again from empty, reusing the freed page.
    ASSERT_TRUE(InsertEvent(song, kTrack, Note(9)));
    // The freed page is the head of the free list again, so the next insert takes it.
    EXPECT_EQ(song.tracks[kTrack].firstPage(), page);
    EXPECT_TRUE(checkInvariants(song, kTrack));
}

TEST_F(TrackOpsTest, DeletingTheLastEventOfTheFirstPageRebasesTheSecond) {
    // The pages hold 0..830 and 840..880.
    AppendSpaced(song, 84 + 5, 10); // second page: 840..880, baseTime 840
    const auto before = ChainPages(store, song.tracks[kTrack].firstPage());
    ASSERT_EQ(before[1].baseTime, 840u);
    // Deleting ordinal 0 84 times empties the first page, which goes back to the free list.
    for (int i = 0; i < 84; ++i) {
        ASSERT_TRUE(DeleteEvent(song, kTrack, 0));
    }
    const TrackRecord& tr = song.tracks[kTrack];
    EXPECT_EQ(tr.firstPage(), before[1].number);
    EXPECT_EQ(tr.pageCount(), 1u);
    EXPECT_EQ(tr.eventCount(), 5u);
    EXPECT_EQ(store.freeHead(), before[0].number);
    const std::uint8_t* page = store.GetPage(tr.firstPage());
    ASSERT_NE(page, nullptr);
    // The surviving page becomes the first: its base resets to 0, it has no previous page, and its
    // times are rewritten so the absolute times stay 840..880.
    EXPECT_EQ(BaseTime(page), 0u);
    EXPECT_EQ(PrevPage(page), 0u);
    for (std::uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(PageEvent(page, i).time, 840 + 10 * i); // stored as absolute now
    }
    // GetPage left this page current; it is released before the track is checked.
    store.ReleasePage();
    EXPECT_TRUE(checkInvariants(song, kTrack));
}

// Deleting at each place of a three-page track keeps the cursors consistent,
// wherever they pointed before.
TEST_F(TrackOpsTest, DeleteKeepsBothCursorsConsistent) {
    struct Case {
        std::uint32_t cursorOrdinal; // where LocateIndex and LocateTime leave the cursors
        std::uint32_t deleteOrdinal;
    };
    // There are 200 events on pages of 84, 84 and 32, each at ordinal * 10. The cases delete
    // before, after or at the cursors' event, across pages; {84, 84} deletes the second page's
    // first event.
    const std::vector<Case> cases = {{0, 100}, {100, 0}, {170, 90}, {90, 170}, {84, 84}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.cursorOrdinal << "/" << c.deleteOrdinal);
        ASSERT_TRUE(NewSong(song));
        AppendSpaced(song, 200);
        EventPosition at;
        ASSERT_TRUE(LocateIndex(song, kTrack, c.cursorOrdinal, at));
        // Time ordinal * 10 is that event's own time, so the time cursor lands on the same ordinal
        // as the index cursor.
        ASSERT_TRUE(LocateTime(song, kTrack, c.cursorOrdinal * 10, at));
        EXPECT_EQ(at.ordinal, c.cursorOrdinal);
        ASSERT_TRUE(DeleteEvent(song, kTrack, c.deleteOrdinal));
        EXPECT_TRUE(checkInvariants(song, kTrack));
    }
}

TEST_F(TrackOpsTest, RemovingAMiddlePageMovesCursorsToTheNextPage) {
    // These are three full pages of 84 events. Index 100 is on the middle page and time 2000
    // (ordinal 200) on the last.
    AppendSpaced(song, 84 * 3);
    const auto pages = ChainPages(store, song.tracks[kTrack].firstPage());
    EventPosition at;
    ASSERT_TRUE(LocateIndex(song, kTrack, 100, at)); // index cursor on the middle page
    ASSERT_EQ(at.pageNumber, pages[1].number);
    ASSERT_TRUE(LocateTime(song, kTrack, 2000, at)); // time cursor on the last page
    ASSERT_EQ(at.pageNumber, pages[2].number);
    // Dropping the middle page's 84 events leaves 168. Both cursors move to the following page,
    // whose first ordinal is now 84.
    ASSERT_TRUE(RemoveEventPage(song, kTrack, pages[1].number, 100));
    const TrackRecord& tr = song.tracks[kTrack];
    EXPECT_EQ(tr.eventCount(), 168u);
    EXPECT_EQ(tr.indexCursorPage(), pages[2].number);
    EXPECT_EQ(tr.indexCursorBase(), 84u);
    EXPECT_EQ(tr.timeCursorPage(), pages[2].number);
    EXPECT_EQ(tr.timeCursorBase(), 84u);
    EXPECT_TRUE(checkInvariants(song, kTrack));

    // The last page goes: its cursors fall back to the page before.
    ASSERT_TRUE(RemoveEventPage(song, kTrack, pages[2].number, 100));
    // With no page after it, the cursors go to the first page, whose base is 0.
    EXPECT_EQ(tr.indexCursorPage(), pages[0].number);
    EXPECT_EQ(tr.indexCursorBase(), 0u);
    EXPECT_EQ(tr.lastPage(), pages[0].number);
    EXPECT_TRUE(checkInvariants(song, kTrack));
}

TEST_F(TrackOpsTest, LocateTimeAndIndexAnswerEveryPlace) {
    AppendSpaced(song, 200, 10); // pages 0..830, 840..1670, 1680..1990
    struct Case {
        std::uint32_t time;
        std::uint32_t ordinal;
    };
    // Walks forward and back from wherever the previous lookup left the cursor.
    const std::vector<Case> cases = {
        {0, 0},      {1, 1},      {830, 83}, {831, 84},   {840, 84}, {1990, 199},
        {1991, 200}, {5000, 200}, {835, 84}, {1675, 168}, {10, 1},   {0, 0},
    };
    // LocateTime returns the ordinal of the first event at or after the time: 831 and 835 give 84
    // (time 840), and 1991 and 5000 give 200, one past the last. The place can be a page's end, so
    // its time is checked only when the index is inside the page.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        EventPosition at;
        ASSERT_TRUE(LocateTime(song, kTrack, c.time, at));
        EXPECT_EQ(at.ordinal, c.ordinal);
        if (at.index < EntryCount(at.page)) {
            EXPECT_EQ(AbsoluteEventTime(at.page, at.index), c.ordinal * 10);
        }
        EXPECT_TRUE(checkInvariants(song, kTrack));
    }
    // LocateIndex is called in jumping order. Ordinal 200 gives the last page with an index equal
    // to its count.
    for (std::uint32_t n : {199u, 0u, 84u, 83u, 168u, 1u, 200u}) {
        SCOPED_TRACE(n);
        EventPosition at;
        ASSERT_TRUE(LocateIndex(song, kTrack, n, at));
        EXPECT_EQ(at.ordinal, n);
        if (n < 200) {
            ASSERT_LT(at.index, EntryCount(at.page));
            EXPECT_EQ(AbsoluteEventTime(at.page, at.index), n * 10);
        } else {
            EXPECT_EQ(at.index, EntryCount(at.page)); // past the last event
        }
    }
}

TEST_F(TrackOpsTest, LocateOnAnEmptyTrackGivesNoPage) {
    EventPosition at;
    // On an empty track both lookups give a null page and ordinal 0, and deleting ordinal 0 still
    // returns true.
    ASSERT_TRUE(LocateTime(song, kTrack, 100, at));
    EXPECT_EQ(at.page, nullptr);
    EXPECT_EQ(at.ordinal, 0u);
    ASSERT_TRUE(LocateIndex(song, kTrack, 0, at));
    EXPECT_EQ(at.page, nullptr);
    ASSERT_TRUE(DeleteEvent(song, kTrack, 0)); // nothing to delete
}

TEST_F(TrackOpsTest, AppendFillsPagesToEightyFourAndStartsPagesAtTheirFirstEvent) {
    // The 200 events start at 1000, 3 apart. The first page keeps base 0, and later pages take
    // their first event's time: 1000 + 84 * 3 = 1252 for the second.
    TrackAppender appender(song, kTrack);
    std::vector<EventLocation> where;
    for (std::uint32_t i = 0; i < 200; ++i) {
        EventLocation at;
        ASSERT_TRUE(appender.Append(Note(1000 + i * 3), &at));
        where.push_back(at);
    }
    const auto pages = ChainPages(store, song.tracks[kTrack].firstPage());
    EXPECT_EQ(Counts(pages), (std::vector<std::uint32_t>{84, 84, 32}));
    EXPECT_EQ(pages[0].baseTime, 0u);
    EXPECT_EQ(pages[1].baseTime, 1000u + 84 * 3);
    EXPECT_EQ(pages[2].baseTime, 1000u + 168 * 3);
    EXPECT_EQ(where[84].page, pages[1].number);
    EXPECT_EQ(where[84].index, 0u);
    EXPECT_TRUE(checkInvariants(song, kTrack));

    // A location stays usable: the MIDI reader sets a note's duration later.
    EventRecord e;
    // where[100] holds 1000 + 100 * 3 = 1300; writing through the same location changes event 100
    // in place.
    ASSERT_TRUE(ReadEventAt(song, where[100], e));
    EXPECT_EQ(e.time, 1300u);
    e.duration = 77;
    ASSERT_TRUE(WriteEventAt(song, where[100], e));
    EXPECT_EQ(Events(song, kTrack)[100].duration, 77u);

    // An event earlier than the last one is inserted in order instead.
    ASSERT_TRUE(appender.Append(Note(1001, 99)));
    const auto events = Events(song, kTrack);
    EXPECT_EQ(events[1].data1, 99);
    EXPECT_TRUE(checkInvariants(song, kTrack));
}

TEST_F(TrackOpsTest, EraseReturnsThePagesToTheFreeListFirstPageFirst) {
    // The 169 events fill pages of 84, 84 and 1.
    AppendSpaced(song, 84 * 2 + 1); // three pages
    auto& tr = song.tracks[kTrack];
    tr.setName("Drums");
    tr.setMute(1);
    // Set beforehand so the erase can be seen clearing it.
    song.unchanged = 1;
    const auto pages = ChainPages(store, tr.firstPage());
    ASSERT_EQ(pages.size(), 3u);
    // One past the store's page count: the free-list head expected once all three erased pages are
    // taken off.
    const PageNumber endOfFile = store.pageCount() + 1;

    ASSERT_TRUE(EraseTrack(song, kTrack));
    EXPECT_EQ(tr.firstPage(), 0u);
    EXPECT_EQ(tr.eventCount(), 0u);
    EXPECT_EQ(tr.mute(), 0);
    EXPECT_EQ(tr.name(), "____________________");
    EXPECT_EQ(song.unchanged, 0);
    EXPECT_TRUE(checkInvariants(song, kTrack));

    // Each fetch of the free-list head is followed by the head moving on. So the loop reads the
    // erased pages in chain order, first page first.
    for (const auto& p : pages) {
        EXPECT_EQ(store.freeHead(), p.number);
        ASSERT_NE(store.GetPage(store.freeHead()), nullptr);
    }
    EXPECT_EQ(store.freeHead(), endOfFile);
    store.ReleasePage();
}

TEST_F(TrackOpsTest, EraseOnTopOfEarlierFreedPagesChainsToThem) {
    // Track 0's single page is freed first. Erasing the two-page track puts its pages ahead of it,
    // so the free list yields them in chain order and then that page.
    ASSERT_TRUE(InsertEvent(song, 0, Note(1)));
    const PageNumber loner = song.tracks[0].firstPage();
    AppendSpaced(song, 100);
    ASSERT_TRUE(DeleteEvent(song, 0, 0)); // frees `loner`
    ASSERT_EQ(store.freeHead(), loner);
    const auto pages = ChainPages(store, song.tracks[kTrack].firstPage());
    ASSERT_TRUE(EraseTrack(song, kTrack));
    std::vector<PageNumber> order;
    for (int i = 0; i < 3; ++i) {
        order.push_back(store.freeHead());
        ASSERT_NE(store.GetPage(store.freeHead()), nullptr);
    }
    store.ReleasePage();
    EXPECT_EQ(order, (std::vector<PageNumber>{pages[0].number, pages[1].number, loner}));
}

// While playing, the command refuses with a message and asks nothing. Otherwise it shows the
// confirmation and erases only on IDOK. The event count shows whether the three events survived.
TEST_F(TrackOpsTest, EraseCommandAsksAndErasesOnlyOnOk) {
    struct Case {
        const char* name;
        bool running;
        int answer;
        EraseResult result;
        std::vector<std::string> texts;
    };
    const std::vector<Case> cases = {
        {"while playing", true, 0, EraseResult::Refused, {"You Can't Do That While Playing!"}},
        {"cancelled",
         false,
         support::IDCANCEL,
         EraseResult::Cancelled,
         {"Are You Sure You Want to Erase This Track?"}},
        {"confirmed",
         false,
         support::IDOK,
         EraseResult::Erased,
         {"Are You Sure You Want to Erase This Track?"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(NewSong(song));
        InsertSpaced(song, 3);
        support::ScriptedMessagePort port;
        // An answer of 0 means no reply is scripted, since the playing case shows no question.
        if (c.answer != 0) {
            port.answer(c.answer);
        }
        EXPECT_EQ(EraseTrackCommand(song, kTrack, c.running, 1), c.result);
        std::vector<std::string> texts;
        for (const auto& box : port.shown) {
            texts.push_back(box.text);
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(song.tracks[kTrack].eventCount(), c.result == EraseResult::Erased ? 0u : 3u);
    }
}

// A page that cannot be fetched stops each operation with the store's code.
TEST_F(TrackOpsTest, APageFailureStopsTheOperationWithTheStoreCode) {
    struct Case {
        const char* name;
        std::function<bool(Song&)> op;
    };
    const std::vector<Case> cases = {
        {"LocateTime",
         [](Song& s) {
             EventPosition at;
             return LocateTime(s, kTrack, 500, at);
         }},
        {"LocateIndex",
         [](Song& s) {
             EventPosition at;
             return LocateIndex(s, kTrack, 50, at);
         }},
        {"InsertEvent", [](Song& s) { return InsertEvent(s, kTrack, Note(5)); }},
        {"DeleteEvent", [](Song& s) { return DeleteEvent(s, kTrack, 3); }},
        {"Append", [](Song& s) { return TrackAppender(s, kTrack).Append(Note(5000)); }},
        {"EraseTrack", [](Song& s) { return EraseTrack(s, kTrack); }},
        {"TrackReader",
         [](Song& s) {
             TrackReader reader(s, kTrack);
             EventRecord e;
             // True only if Next succeeds or the reader reports no failure, so false means the
             // reader saw the failure.
             return reader.Next(e) || !reader.failed();
         }},
    };
    // Each case builds 100 events and frees track 0's page, so the free list is not empty. It then
    // releases the current page, so the operation must lock a page afresh. The one-shot lock
    // failure must make the operation return false and leave kLock in lastError.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(NewSong(song));
        AppendSpaced(song, 100);
        // A page on the free list makes EraseTrack fetch the chain's last page.
        ASSERT_TRUE(InsertEvent(song, 0, Note(1)));
        ASSERT_TRUE(DeleteEvent(song, 0, 0));
        store.ReleasePage();
        platform::FailNextGlobal(platform::GlobalOp::Lock, 1);
        EXPECT_FALSE(c.op(song));
        EXPECT_EQ(store.lastError(), msg::kLock);
        // Faults are cleared so that the next case's setup runs normally.
        platform::ClearGlobalFaults();
    }

    // The Erase command reports it.
    ASSERT_TRUE(NewSong(song));
    AppendSpaced(song, 100);
    ASSERT_TRUE(InsertEvent(song, 0, Note(1)));
    ASSERT_TRUE(DeleteEvent(song, 0, 0));
    support::ScriptedMessagePort port;
    port.answer(support::IDOK);
    // The confirmation is answered OK, so the erase itself meets the lock failure.
    platform::FailNextGlobal(platform::GlobalOp::Lock, 1);
    EXPECT_EQ(EraseTrackCommand(song, kTrack, false, 1), EraseResult::Failed);
    platform::ClearGlobalFaults();
    // Two boxes are shown: the confirmation, then the lock error.
    ASSERT_EQ(port.shown.size(), 2u);
    EXPECT_EQ(port.shown[1].text, "There has been an Error while Locking Memory.");
}

} // namespace
} // namespace sequencer::test
