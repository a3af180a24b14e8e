#pragma once
// The backward walk of the Edit operations over the events a scope names.
//
// With a range: from the last event at or before the to time back to the first
// at or after the from time. With the event list's selection: from its last
// ordinal back to its first. The walk goes by ordinal, so deleting the event
// just returned leaves the ones still to come where they were.

#include "sequencer/edit/edit_ops.h"
#include "sequencer/model/song.h"
#include "sequencer/model/track_ops.h"

#include <cstdint>

namespace sequencer {

class RangeWalk {
public:
    RangeWalk(Song& song, int track, const EditScope& scope)
        : song_(song), track_(track), scope_(scope) {}

    // Finds where the walk starts. False on a page failure.
    bool Start();
    // The next event backwards (absolute time) and its ordinal. Its page is
    // the store's current page and position() says where it sits, until the
    // next request to the store. False at the end, or on a page failure
    // (failed()).
    bool Next(EventRecord& event, std::uint32_t& ordinal);
    bool failed() const { return failed_; }
    const EventPosition& position() const { return position_; }

private:
    Song& song_;
    int track_;
    const EditScope& scope_;
    std::uint32_t next_ = 0; // ordinal just after the next event to visit
    std::uint32_t stop_ = 0; // the walk ends below this ordinal
    EventPosition position_;
    bool failed_ = false;
};

} // namespace sequencer
