#pragma once
// The event list window (class "SV30NOTE") as logic: the track it shows, the
// first line's ordinal, the selection (the edit range of the Edit commands
// while the list is shown), scrolling, the mouse, editing an event by double
// click and Insert Event.
//
// Ordinals count a track's events from 0. The selection is inclusive:
// selectionFirst..selectionLast, with the drag start where the mouse went down.
// The view tells the model how many lines fit (client height / line height)
// and draws lines() from topOrdinal; everything else is here.
//
// A page failure is reported once with the store's code: the list then shows
// nothing until the track list has been shown again.
//
// Threads: the program thread only.

#include "platform/win_types.h"
#include "sequencer/model/song.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace sequencer {

// The selected ordinals, both ends included.
struct OrdinalRange {
    std::uint32_t first = 0;
    std::uint32_t last = 0;
};

class EventList {
public:
    static constexpr int kScrollMax = 10000;
    enum class ScrollAction { LineUp, LineDown, PageUp, PageDown, Top, Bottom, Thumb };

    EventList(Song& song, platform::HWND window) : song_(song), window_(window) {}

    // Double click on the track list: shows `track` at the song position.
    void Open(int track);
    // The Back button: the track list is shown again.
    void Close();
    bool shown() const { return shown_; }
    int track() const { return track_; }
    std::string header() const;

    // Message 1055: shows the current track at `time` with the first event at
    // or after it on the first line and selected.
    void ShowAt(std::uint32_t time);

    void setVisibleLines(std::uint32_t lines) { visibleLines_ = lines == 0 ? 1 : lines; }
    std::uint32_t visibleLines() const { return visibleLines_; }
    // The lines from topOrdinal, as many as fit or as events remain. While
    // painting is held (a quantize runs) the lines last given, unread.
    std::vector<std::string> lines();
    // Holds painting while a quantize works on the track in steps between
    // which the window may be asked to paint: the track is then half done.
    void setPaintingHeld(bool held) { paintingHeld_ = held; }
    bool paintingHeld() const { return paintingHeld_; }

    // The scroll bar: range 0..10000 (0..0 for an empty track) and position.
    int scrollRange() const;
    int scrollPosition() const;
    void Scroll(ScrollAction action, int thumb = 0);

    // Mouse, with `line` counted from the window's first line (negative above
    // the window, visibleLines or more below it).
    void ButtonDown(int line);
    void MouseMove(int line);
    void ButtonUp();
    bool dragging() const { return dragging_; }
    // The 100 ms drag timer: while the pointer is above or below the window,
    // scrolls one line that way and extends the selection.
    void onTimer();
    // Where the drag timer scrolls: -1 while the pointer is above the window,
    // +1 below it, 0 inside it or without a drag. A view starts its timer
    // while this is not 0.
    int autoScroll() const { return dragging_ ? autoScroll_ : 0; }
    // A view that runs the drag timer itself calls DragTimer() on each of its
    // ticks and sets this, so that the program's timer (onTimer) leaves the
    // drag alone and each tick scrolls one line, not two.
    void setViewDragTimer(bool own) { viewDragTimer_ = own; }
    void DragTimer();
    // Opens the event dialog for the event on `line`; nothing beyond the last.
    void DoubleClick(int line);
    // Insert Event (308): only while shown and stopped. A note at the song
    // position: duration 120, channel 1, note 64, velocity 64.
    void InsertEventCommand(bool running);

    std::uint32_t topOrdinal() const { return top_; }
    OrdinalRange selection() const { return {selFirst_, selLast_}; }
    std::uint32_t dragStart() const { return dragStart_; }

private:
    std::uint32_t eventCount() const { return song_.tracks[track_].eventCount(); }
    std::uint32_t lastOrdinal() const { return eventCount() == 0 ? 0 : eventCount() - 1; }
    // The absolute time of event `ordinal`; false on a page failure.
    bool timeOf(std::uint32_t ordinal, std::uint32_t& time);
    void selectTo(std::uint32_t ordinal);
    std::vector<std::string> readLines();
    void fail();
    // Runs the event dialog over `event`; returns what ended it.
    enum class Edit { Cancelled, Ok, Deleted, Failed };
    Edit runDialog(const EventRecord& event, bool inserting, EventRecord& result);

    Song& song_;
    platform::HWND window_;
    bool shown_ = false;
    bool failed_ = false;
    int track_ = 0;
    std::uint32_t top_ = 0;
    std::uint32_t selFirst_ = 0;
    std::uint32_t selLast_ = 0;
    std::uint32_t dragStart_ = 0;
    std::uint32_t visibleLines_ = 1;
    bool dragging_ = false;
    int autoScroll_ = 0; // -1 up, +1 down, 0 none
    bool viewDragTimer_ = false;
    bool paintingHeld_ = false;
    std::vector<std::string> lastLines_;
};

} // namespace sequencer
