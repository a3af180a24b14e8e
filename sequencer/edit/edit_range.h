#pragma once
// Which events an Edit command works on: the range-and-filter values the range
// dialog keeps, the operation settings the other dialogs keep, the selection
// rules table, and the event list's selection that replaces the range while
// that window is open.

#include "sequencer/model/event_record.h"

#include <cstdint>

namespace sequencer {

// Kept while the program runs; the range dialog starts from the last values.
struct EditRange {
    std::uint32_t fromTime = 0; // both ends inclusive
    std::uint32_t toTime = 0;
    std::uint8_t highestNote = 127;
    std::uint8_t lowestNote = 0;
    std::uint8_t highestVolume = 127;
    std::uint8_t lowestVolume = 0;
    std::uint8_t channel = 0; // 0 = all, 1-16
    // The six kind switches.
    bool noteOns = true;
    bool keyPressure = true;
    bool controls = true;
    bool programs = true;
    bool channelPressure = true;
    bool pitchWheel = true;
    // Set when any of the five limits differs from 127, 0, 127, 0 and all.
    bool filterActive = false;

    void UpdateFilterActive();
    // The same limits with every switch on and the filter off: what the event
    // list's selection uses.
    static EditRange AllKinds();
};

// The columns of the selection rules table.
enum class EditRule {
    CutCopyQuantize,
    LengthVolume,
    Pitch,
    ForceChannel,
};

// Whether `event` takes part in an operation of column `rule`:
//   note (0x90): its switch; with the filter active also the note, velocity and
//     channel limits;
//   key pressure (0xA0): its switch, note limits and channel, for Cut, Copy,
//     Quantize and Pitch only;
//   control, program, channel pressure, pitch wheel: its switch and channel, for
//     Cut, Copy, Quantize and Force Midi Channel only.
// A channel limit n (1-16) accepts channel n - 1. Note limits compare data1,
// velocity limits data2. Other kinds never take part.
bool IsSelected(const EventRecord& event, const EditRange& range, EditRule rule);

// The event list window's selection: ordinals of the current track's events,
// both ends inclusive (first > last selects nothing). The window's owner passes
// it to every Edit command while that window is open.
struct SelectionRange {
    std::uint32_t firstOrdinal = 0;
    std::uint32_t lastOrdinal = 0;
};

// Operation settings, kept while the program runs.
struct EditSettings {
    // Quantize (dialog 600).
    std::uint32_t grid = 120; // ticks, triplet factor applied
    bool triplet = false;
    bool quantizeEndings = false;
    std::uint32_t window = 0; // 0-120 ticks from the beat that stay
    // Length (dialog 700).
    bool lengthByTicks = false;
    std::int32_t lengthValue = 100; // percent, or ticks (signed)
    // Pitch, Volume and Force Midi Channel (fader box).
    int transposition = 0; // -64..64
    int volumeChange = 0;  // -64..64
    int forcedChannel = 1; // 1-16
    // Paste (dialog 299).
    std::uint32_t pasteRepeats = 1;
    bool alignRepeats = false;
    std::uint32_t lastPasteTime = 0;
};

} // namespace sequencer
