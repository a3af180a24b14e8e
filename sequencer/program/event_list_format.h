#pragma once
// How the event list shows one event: the measure : beat : tick of its absolute
// time, the kind's name, then the kind's own fields, tab-separated, and 12
// spaces. Kind names by the status nibble: 0x80 "Note Off", 0x90 "Note On",
// 0xA0 "Key After", 0xB0 "Control", 0xC0 "Patch", 0xD0 "Chan After",
// 0xE0 "Pitch" (strings 508-514).

#include "sequencer/model/song.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace sequencer {

// " Track #%2d  Time    Event Type  Chan  Pitch  Volume  Duration" (string 501).
std::string EventListHeader(int track);

// Letter, '#' or a space, and the octave note / 12: 60 "C 5", 61 "C#5", 127 "G 10".
std::string NoteName(std::uint8_t note);

// The name of an event kind ("" for a kind the list does not know).
std::string_view EventKindName(std::uint8_t kind);

// One line for `event` (absolute time). False on a page failure of the meter
// lookup (reason in the store's lastError).
bool FormatEventLine(Song& song, const EventRecord& event, std::string& line);

} // namespace sequencer
