#include "sequencer/program/event_list.h"

#include "sequencer/program/event_list_dialog.h"
#include "sequencer/program/event_list_format.h"
#include "sequencer/program/event_list_insert.h"
#include "sequencer/model/track_ops.h"
#include "support/dialog_port.h"
#include "support/error_handler.h"

#include <algorithm>

namespace sequencer {

void EventList::fail() {
    song_.store().ReleasePage();
    if (!failed_) {
        support::ERROR_HANDLER(window_, StoreError(song_), 0);
    }
    failed_ = true;
}

void EventList::Open(int track) {
    track_ = track;
    shown_ = true;
    ShowAt(song_.songPosition);
}

void EventList::Close() {
    shown_ = false;
    dragging_ = false;
    autoScroll_ = 0;
    // Showing the track list again lets the next failure be reported.
    failed_ = false;
}

std::string EventList::header() const {
    return EventListHeader(track_);
}

bool EventList::timeOf(std::uint32_t ordinal, std::uint32_t& time) {
    EventPosition at;
    if (!LocateIndex(song_, track_, ordinal, at) || at.page == nullptr) {
        return false;
    }
    time = AbsoluteEventTime(at.page, at.index);
    song_.store().ReleasePage();
    return true;
}

void EventList::ShowAt(std::uint32_t time) {
    top_ = selFirst_ = selLast_ = dragStart_ = 0;
    if (eventCount() == 0) {
        return;
    }
    EventPosition at;
    if (!LocateTime(song_, track_, time, at)) {
        fail();
        return;
    }
    song_.store().ReleasePage();
    top_ = selFirst_ = selLast_ = dragStart_ = std::min(at.ordinal, lastOrdinal());
}

std::vector<std::string> EventList::lines() {
    if (paintingHeld_) {
        return lastLines_;
    }
    lastLines_ = readLines();
    return lastLines_;
}

std::vector<std::string> EventList::readLines() {
    std::vector<std::string> out;
    if (failed_ || eventCount() == 0) {
        return out;
    }
    const std::uint32_t end = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(eventCount(), std::uint64_t{top_} + visibleLines_));
    for (std::uint32_t ordinal = top_; ordinal < end; ++ordinal) {
        // The meter lookup of each line uses the store, so the event's page is
        // fetched again for every line.
        EventPosition at;
        if (!LocateIndex(song_, track_, ordinal, at) || at.page == nullptr) {
            fail();
            return out;
        }
        EventRecord e = PageEvent(at.page, at.index);
        e.time = AbsoluteEventTime(at.page, at.index);
        std::string line;
        if (!FormatEventLine(song_, e, line)) {
            fail();
            return out;
        }
        out.push_back(std::move(line));
    }
    song_.store().ReleasePage();
    return out;
}

int EventList::scrollRange() const {
    return eventCount() == 0 ? 0 : kScrollMax;
}

int EventList::scrollPosition() const {
    if (eventCount() == 0) {
        return 0;
    }
    if (top_ >= lastOrdinal()) {
        return kScrollMax;
    }
    return static_cast<int>(std::uint64_t{top_} * kScrollMax / eventCount());
}

void EventList::Scroll(ScrollAction action, int thumb) {
    if (eventCount() == 0) {
        return;
    }
    std::int64_t t = top_;
    switch (action) {
    case ScrollAction::LineUp:
        t -= 1;
        break;
    case ScrollAction::LineDown:
        t += 1;
        break;
    case ScrollAction::PageUp:
        t -= visibleLines_;
        break;
    case ScrollAction::PageDown:
        t += visibleLines_;
        break;
    case ScrollAction::Top:
        t = 0;
        break;
    case ScrollAction::Bottom:
        t = lastOrdinal();
        break;
    case ScrollAction::Thumb:
        t = std::int64_t{std::clamp(thumb, 0, kScrollMax)} * lastOrdinal() / kScrollMax;
        break;
    }
    top_ = static_cast<std::uint32_t>(std::clamp<std::int64_t>(t, 0, lastOrdinal()));
}

void EventList::selectTo(std::uint32_t ordinal) {
    selFirst_ = std::min(dragStart_, ordinal);
    selLast_ = std::max(dragStart_, ordinal);
    // The song position follows the newly selected event.
    std::uint32_t time = 0;
    if (timeOf(ordinal, time)) {
        song_.songPosition = time;
    } else {
        fail();
    }
}

void EventList::ButtonDown(int line) {
    if (eventCount() == 0 || line < 0) {
        return;
    }
    const std::uint32_t ordinal = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{top_} + line, lastOrdinal()));
    dragging_ = true;
    autoScroll_ = 0;
    dragStart_ = ordinal;
    selectTo(ordinal);
}

void EventList::MouseMove(int line) {
    if (!dragging_) {
        return;
    }
    if (line < 0) {
        autoScroll_ = -1;
        return;
    }
    if (static_cast<std::uint32_t>(line) >= visibleLines_) {
        autoScroll_ = 1;
        return;
    }
    autoScroll_ = 0;
    selectTo(static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{top_} + line, lastOrdinal())));
}

void EventList::ButtonUp() {
    dragging_ = false;
    autoScroll_ = 0;
}

void EventList::onTimer() {
    if (!viewDragTimer_) {
        DragTimer();
    }
}

void EventList::DragTimer() {
    if (!dragging_ || autoScroll_ == 0 || eventCount() == 0) {
        return;
    }
    if (autoScroll_ < 0) {
        if (top_ > 0) {
            --top_;
        }
        selectTo(top_);
    } else {
        if (top_ < lastOrdinal()) {
            ++top_;
        }
        const std::uint64_t bottom = std::uint64_t{top_} + visibleLines_ - 1;
        selectTo(static_cast<std::uint32_t>(std::min<std::uint64_t>(bottom, lastOrdinal())));
    }
}

EventList::Edit EventList::runDialog(const EventRecord& event, bool inserting,
                                     EventRecord& result) {
    EventDialog dialog(song_, inserting ? EventDialog::kInsertCaption : EventDialog::kEditCaption);
    if (!dialog.Open(event)) {
        return Edit::Failed;
    }
    if (!support::RunDialog(window_, dialog)) {
        return dialog.failed() ? Edit::Failed : Edit::Cancelled;
    }
    if (dialog.deleted()) {
        return Edit::Deleted;
    }
    result = dialog.result();
    return Edit::Ok;
}

void EventList::DoubleClick(int line) {
    if (line < 0 || std::uint64_t{top_} + line >= eventCount()) {
        return;
    }
    const std::uint32_t ordinal = top_ + static_cast<std::uint32_t>(line);
    EventPosition at;
    if (!LocateIndex(song_, track_, ordinal, at) || at.page == nullptr) {
        fail();
        return;
    }
    EventRecord event = PageEvent(at.page, at.index);
    event.time = AbsoluteEventTime(at.page, at.index);
    song_.store().ReleasePage();

    EventRecord edited;
    bool ok = true;
    switch (runDialog(event, false, edited)) {
    case Edit::Cancelled:
        break;
    case Edit::Ok:
        song_.unchanged = 0;
        ok = DeleteEvent(song_, track_, ordinal) && InsertEventFirst(song_, track_, edited);
        break;
    case Edit::Deleted:
        // Deleting changes the song as much as editing does.
        song_.unchanged = 0;
        ok = DeleteEvent(song_, track_, ordinal);
        break;
    case Edit::Failed:
        ok = false;
        break;
    }
    if (!ok) {
        song_.store().ReleasePage();
        support::ERROR_HANDLER(window_, StoreError(song_), 0);
    }
    song_.store().ReleasePage();
    ShowAt(song_.songPosition);
}

void EventList::InsertEventCommand(bool running) {
    if (!shown_ || running) {
        return;
    }
    const EventRecord fresh{song_.songPosition, 120, kNoteKind, 0, 64, 64};
    EventRecord entered;
    const Edit result = runDialog(fresh, true, entered);
    if (result == Edit::Ok) {
        song_.unchanged = 0;
        if (!InsertEventFirst(song_, track_, entered)) {
            song_.store().ReleasePage();
            support::ERROR_HANDLER(window_, StoreError(song_), 0);
        }
    } else if (result == Edit::Failed) {
        song_.store().ReleasePage();
        support::ERROR_HANDLER(window_, StoreError(song_), 0);
    }
    song_.store().ReleasePage();
    ShowAt(song_.songPosition);
}

} // namespace sequencer
