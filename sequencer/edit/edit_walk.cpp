/*
 * Walks one track's events from the last one in scope down to the first, reading each through the
 * page store. Start sets next_ (one past the next ordinal to visit) and stop_. Each Next call
 * visits next_ - 1 and then lowers next_, so removing the event just returned leaves the lower
 * ordinals unchanged. A failed page lookup sets failed_, which ends the walk for good.
 */
#include "sequencer/edit/edit_walk.h"

#include <algorithm>

namespace sequencer {

bool RangeWalk::Start() {
    const std::uint32_t count = song_.tracks[track_].eventCount();
    next_ = 0;
    stop_ = 0;
    if (count == 0) {
        return true;
    }
    if (scope_.selection) {
        const SelectionRange& s = *scope_.selection;
        if (s.firstOrdinal > s.lastOrdinal || s.firstOrdinal >= count) {
            return true;
        }
        // Clamps the last ordinal to the track. For example, a selection of 3-50 on 10 events
        // gives next_ 10 and stop_ 3, so ordinals 9 down to 3 are visited.
        next_ = std::min(s.lastOrdinal, count - 1) + 1;
        stop_ = s.firstOrdinal;
        return true;
    }
    if (scope_.range.toTime == kAllBits) {
        // to + 1 would wrap to 0 and select nothing: every event is at or
        // before the largest time.
        next_ = count;
        return true;
    }
    EventPosition at;
    // Uses the ordinal LocateTime reports for toTime + 1 as the exclusive upper end of the walk.
    if (!LocateTime(song_, track_, scope_.range.toTime + 1, at)) {
        failed_ = true;
        return false;
    }
    next_ = at.ordinal;
    return true;
}

bool RangeWalk::Next(EventRecord& event, std::uint32_t& ordinal) {
    if (failed_ || next_ == 0 || next_ <= stop_) {
        return false;
    }
    const std::uint32_t k = next_ - 1;
    if (!LocateIndex(song_, track_, k, position_) || position_.page == nullptr ||
        position_.index >= EntryCount(position_.page)) {
        failed_ = true;
        return false;
    }
    event = PageEvent(position_.page, position_.index);
    // Page entries hold times relative to the page's base, so the base is added to get the
    // absolute time that is compared with fromTime.
    event.time += BaseTime(position_.page);
    if (!scope_.selection && event.time < scope_.range.fromTime) {
        // Setting next_ to 0 makes every later call return false at once.
        next_ = 0;
        return false;
    }
    next_ = k;
    ordinal = k;
    return true;
}

} // namespace sequencer
