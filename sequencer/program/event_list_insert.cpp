#include "sequencer/program/event_list_insert.h"

#include "sequencer/model/track_ops.h"

#include <array>

namespace sequencer {

bool InsertEventFirst(Song& song, int track, const EventRecord& event) {
    if (song.tracks[track].eventCount() == 0) {
        return InsertEvent(song, track, event);
    }
    // The first event after the time; everything before it is at or before it.
    std::uint32_t end = song.tracks[track].eventCount();
    if (event.time != kAllBits) {
        EventPosition after;
        if (!LocateTime(song, track, event.time + 1, after)) {
            return false;
        }
        end = after.ordinal;
    }
    // Walk back over the events at exactly this time, latest first.
    std::array<EventRecord, kMaxEventsMovedAside> aside{};
    std::uint32_t count = 0;
    while (count < kMaxEventsMovedAside && end > count) {
        EventPosition at;
        if (!LocateIndex(song, track, end - count - 1, at)) {
            return false;
        }
        EventRecord e = PageEvent(at.page, at.index);
        e.time = AbsoluteEventTime(at.page, at.index);
        if (e.time != event.time) {
            break;
        }
        aside[kMaxEventsMovedAside - 1 - count] = e; // kept earliest first
        ++count;
    }
    // Delete them from the latest down, so the ordinals below stay valid.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (!DeleteEvent(song, track, end - 1 - i)) {
            return false;
        }
    }
    if (!InsertEvent(song, track, event)) {
        return false;
    }
    for (std::uint32_t i = kMaxEventsMovedAside - count; i < kMaxEventsMovedAside; ++i) {
        if (!InsertEvent(song, track, aside[i])) {
            return false;
        }
    }
    return true;
}

} // namespace sequencer
