// The event list: opening it from the track list, its lines, the selection
// as the edit range, scrolling, editing by double click, Insert Event, and
// InsertEventFirst.

#include "sequencer/program/event_list_dialog.h"
#include "sequencer/program/event_list_format.h"
#include "sequencer/program/event_list_insert.h"
#include "sequencer/program/tests/program_rig_test.h"
#include "sequencer/model/tests/song_test_support.h"
#include "sequencer/model/track_ops.h"

#include <gtest/gtest.h>

namespace sequencer::test {
namespace {

using Press = support::ScriptedDialogPort::Press;

class EventListTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        const EventRecord events[] = {
            {0, 120, kNoteKind, 0, 60, 100},          {120, 0, kControlKind, 1, 7, 90},
            {240, 0, kProgramKind, 2, 4, 0},          {360, 0, kPitchWheelKind, 3, 0, 64},
            {480, 0, kChannelPressureKind, 4, 33, 0}, {600, 0, kKeyPressureKind, 5, 61, 20}};
        for (const EventRecord& e : events) {
            ASSERT_TRUE(InsertEvent(song(), 2, e));
        }
        song().store().ReleasePage();
        program->SelectTrack(2);
    }
};

TEST_F(EventListTest, ShowsOneLinePerEventInTheKindsFormats) {
    program->OpenEventList();
    EventList& list = program->eventList();
    ASSERT_TRUE(list.shown());
    EXPECT_FALSE(program->menu().grayed(cmd::kInsertEvent));
    EXPECT_EQ(list.header(), " Track # 3  Time    Event Type  Chan  Pitch  Volume  Duration");
    list.setVisibleLines(10);
    const std::vector<std::string> expected = {
        "0001 : 001 : 000\tNote On\t 1\tC 5\t100\t  120            ",
        "0001 : 002 : 000\tControl\t 2\t  7\t 90            ",
        "0001 : 003 : 000\tPatch\t 3\t  5            ",
        "0001 : 004 : 000\tPitch\t 4\t  0            ",
        "0002 : 001 : 000\tChan After\t 5\t 33            ",
        "0002 : 002 : 000\tKey After\t 6\tC#5\t 20            ",
    };
    EXPECT_EQ(list.lines(), expected);
    EXPECT_EQ(list.scrollRange(), 10000);
    EXPECT_EQ(list.scrollPosition(), 0);
    list.Scroll(EventList::ScrollAction::Thumb, 10000);
    EXPECT_EQ(list.topOrdinal(), 5u);
    EXPECT_EQ(list.scrollPosition(), 10000);
    EXPECT_EQ(list.lines().size(), 1u);
}

TEST_F(EventListTest, ClickAndDragSelectTheEditRangeAndBackReturns) {
    program->OpenEventList();
    EventList& list = program->eventList();
    list.setVisibleLines(3);
    list.ButtonDown(1);
    EXPECT_EQ(list.selection().first, 1u);
    EXPECT_EQ(list.selection().last, 1u);
    EXPECT_EQ(song().songPosition, 120u);
    list.MouseMove(2);
    EXPECT_EQ(list.selection().first, 1u);
    EXPECT_EQ(list.selection().last, 2u);
    EXPECT_EQ(song().songPosition, 240u);
    // Below the window: each 100 ms tick scrolls a line and extends the selection.
    list.MouseMove(5);
    program->onTimer();
    EXPECT_EQ(list.topOrdinal(), 1u);
    EXPECT_EQ(list.selection().last, 3u);
    program->onTimer();
    EXPECT_EQ(list.selection().last, 4u);
    list.ButtonUp();
    program->onTimer();
    EXPECT_EQ(list.selection().last, 4u);
    EXPECT_EQ(program->PositionText(), "0002 : 001 : 000");

    program->Command(cmd::kBackButton);
    EXPECT_FALSE(list.shown());
    EXPECT_TRUE(program->menu().grayed(cmd::kInsertEvent));
    // Opening again shows the song position (the last selected event).
    program->OpenEventList();
    EXPECT_EQ(list.topOrdinal(), 4u);
    EXPECT_EQ(list.selection().first, 4u);
}

TEST_F(EventListTest, DoubleClickEditsTheEventIntoAProgramChange) {
    program->OpenEventList();
    EventList& list = program->eventList();
    list.setVisibleLines(10);
    dialogs.thenOk<EventDialog>([](EventDialog& d) {
        EXPECT_EQ(d.caption(), "Edit Midi Event");
        EXPECT_EQ(d.measure.text, "0001");
        EXPECT_EQ(d.ValueText(EventDialog::kValueBar), "C 5");
        d.ChooseKind(EventDialog::kFirstKindButton + 3); // program change
        EXPECT_FALSE(d.bar(EventDialog::kSecondBar).visible);
        EXPECT_EQ(d.bar(EventDialog::kValueBar).label, "Patch Number");
        d.bar(EventDialog::kValueBar).value = 5;
    });
    list.DoubleClick(0);
    const auto events = Events(song(), 2);
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].kind, kProgramKind);
    EXPECT_EQ(events[0].data1, 4);
    EXPECT_EQ(events[0].time, 0u);
    EXPECT_EQ(song().unchanged, 0);
    EXPECT_EQ(list.lines()[0], "0001 : 001 : 000\tPatch\t 1\t  5            ");
    EXPECT_TRUE(checkInvariants(song(), 2));
}

TEST_F(EventListTest, DoubleClickBeyondTheLastEventDoesNothing) {
    program->OpenEventList();
    program->eventList().setVisibleLines(10);
    program->eventList().DoubleClick(6);
    EXPECT_TRUE(dialogs.opened.empty());
}

TEST_F(EventListTest, DeleteInTheDialogRemovesTheEvent) {
    program->OpenEventList();
    dialogs.then([](support::DialogModel& m) {
        dynamic_cast<EventDialog&>(m).Delete();
        return Press::Ok;
    });
    program->eventList().DoubleClick(1);
    EXPECT_EQ(song().tracks[2].eventCount(), 5u);
    EXPECT_EQ(song().unchanged, 0);
}

TEST_F(EventListTest, InsertEventPutsANewNoteFirstAtItsTime) {
    // Insert Event only works while the event list is shown.
    program->Command(cmd::kInsertEvent);
    EXPECT_TRUE(dialogs.opened.empty());

    ASSERT_TRUE(InsertEvent(song(), 2, EventRecord{120, 0, kControlKind, 1, 10, 1}));
    song().songPosition = 120;
    program->OpenEventList();
    dialogs.thenOk<EventDialog>([](EventDialog& d) {
        EXPECT_EQ(d.caption(), "Insert New Event");
        EXPECT_EQ(d.bar(EventDialog::kValueBar).value, 64);
        EXPECT_EQ(d.bar(EventDialog::kSecondBar).value, 64);
        EXPECT_EQ(d.bar(EventDialog::kDurationBar).value, 120);
        EXPECT_EQ(d.bar(EventDialog::kChannelBar).value, 1);
        EXPECT_EQ(d.beat.text, "002");
    });
    program->Command(cmd::kInsertEvent);
    EXPECT_EQ(dialogs.opened, std::vector<int>{400});
    const auto events = Events(song(), 2);
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[1], (EventRecord{120, 120, kNoteKind, 0, 64, 64}));
    EXPECT_EQ(events[2].kind, kControlKind);
    EXPECT_EQ(events[3].kind, kControlKind);
    program->eventList().setVisibleLines(2);
    EXPECT_EQ(program->eventList().lines()[0],
              "0001 : 002 : 000\tNote On\t 1\tE 5\t 64\t  120            ");
}

// ---- InsertEventFirst ---------------------------------------------------------------

struct FirstCase {
    const char* name;
    std::uint32_t atTime; // events already at the new event's time
    std::uint32_t before; // events before that time
    std::uint32_t newIndex;
};

class InsertFirst : public SongTest, public ::testing::WithParamInterface<FirstCase> {};

TEST_P(InsertFirst, PutsTheEventBeforeAtMost126OfItsTime) {
    const FirstCase& c = GetParam();
    for (std::uint32_t i = 0; i < c.before; ++i) {
        ASSERT_TRUE(InsertEvent(song, 0, Note(i * 10, 1)));
    }
    for (std::uint32_t i = 0; i < c.atTime; ++i) {
        ASSERT_TRUE(InsertEvent(song, 0, Note(5000, static_cast<std::uint8_t>(i % 100 + 2))));
    }
    ASSERT_TRUE(InsertEventFirst(song, 0, Note(5000, 127)));
    const auto events = Events(song, 0);
    ASSERT_EQ(events.size(), c.before + c.atTime + 1);
    EXPECT_EQ(events[c.newIndex].data1, 127);
    // The others at that time keep their order.
    std::uint32_t k = 0;
    for (std::uint32_t i = c.before; i < events.size(); ++i) {
        if (i == c.newIndex) {
            continue;
        }
        EXPECT_EQ(events[i].data1, k % 100 + 2) << i;
        ++k;
    }
    EXPECT_TRUE(checkInvariants(song, 0));
}

INSTANTIATE_TEST_SUITE_P(Table, InsertFirst,
                         ::testing::Values(FirstCase{"empty_track", 0, 0, 0},
                                           FirstCase{"two_at_the_time", 2, 0, 0},
                                           FirstCase{"after_earlier_events", 2, 90, 90},
                                           FirstCase{"only_the_latest_126_move", 130, 3, 7}),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- The event dialog's values ---------------------------------------------------------

struct WheelCase {
    int bar;
    std::uint8_t data1, data2;
};

class PitchWheelDialog : public SongTest, public ::testing::WithParamInterface<WheelCase> {};

TEST_P(PitchWheelDialog, StoresTheBarAsTwoSevenBitBytes) {
    EventDialog d(song, EventDialog::kEditCaption);
    ASSERT_TRUE(d.Open(EventRecord{0, 1, kPitchWheelKind, 0, 0, 64}));
    EXPECT_EQ(d.bar(EventDialog::kValueBar).value, 0);
    d.bar(EventDialog::kValueBar).value = GetParam().bar;
    ASSERT_EQ(d.ok(), support::DialogCheck::Accepted);
    EXPECT_EQ(d.result().data1, GetParam().data1);
    EXPECT_EQ(d.result().data2, GetParam().data2);
}

INSTANTIATE_TEST_SUITE_P(Table, PitchWheelDialog,
                         ::testing::Values(WheelCase{0, 0, 64}, WheelCase{-8128, 64, 0},
                                           WheelCase{8128, 64, 127}, WheelCase{1, 1, 64}));

TEST(NoteNames, FollowTheLetterAndSharpTable) {
    EXPECT_EQ(NoteName(60), "C 5");
    EXPECT_EQ(NoteName(61), "C#5");
    EXPECT_EQ(NoteName(127), "G 10");
    EXPECT_EQ(NoteName(0), "C 0");
    EXPECT_EQ(NoteName(70), "A#5");
}

TEST_F(SongTest, EventDialogBarsPageByTwelveWithinTheirRanges) {
    EventDialog d(song, EventDialog::kEditCaption);
    ASSERT_TRUE(d.Open(EventRecord{0, 40000, kNoteKind, 0, 120, 10}));
    EXPECT_EQ(d.bar(EventDialog::kDurationBar).value, 32000);
    d.Scroll(EventDialog::kValueBar, EventDialog::ScrollAction::PageDown);
    EXPECT_EQ(d.bar(EventDialog::kValueBar).value, 127);
    d.Scroll(EventDialog::kSecondBar, EventDialog::ScrollAction::PageUp);
    EXPECT_EQ(d.bar(EventDialog::kSecondBar).value, 0);
}

} // namespace
} // namespace sequencer::test
