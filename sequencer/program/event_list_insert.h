#pragma once
// InsertEventFirst: puts an event before the events already at its time, as
// the event list's Insert Event and edit do, so that a new or edited event is
// the first line of its time.
//
// The latest events at that time (at most 126 of them) are taken out, the new
// event inserted, and the taken events inserted again, earliest first. Events
// at that time beyond those 126 stay before the new event.

#include "sequencer/model/song.h"

#include <cstdint>

namespace sequencer {

inline constexpr std::uint32_t kMaxEventsMovedAside = 126;

// `event` has an absolute time; track 0..63. False on a page failure (reason in
// the store's lastError); changes made before it stay.
bool InsertEventFirst(Song& song, int track, const EventRecord& event);

} // namespace sequencer
