#pragma once
// The Edit menu's operations on one track, without their dialogs: Cut and Copy
// into the clipboard file, Paste with repeats from our file or the notation
// program's, Quantize through the record buffer, and the in-place changes
// Length, Pitch, Volume and Force Midi Channel.
//
// Each operation walks the events it works on backwards, from the last one at
// or before the range's to time (or the event list selection's last ordinal)
// to the first at or after its from time (or the selection's first ordinal),
// so that deleting an event never moves the ones still to come. Failures are
// reported through support::ERROR_HANDLER to `owner` and stop the operation
// where it stands: what was changed stays changed. Every operation releases
// the song store's page before it returns.
//
// Threads: the program thread only.

#include "platform/clipboard.h"
#include "platform/win_types.h"
#include "sequencer/edit/clipboard_file.h"
#include "sequencer/edit/edit_range.h"
#include "sequencer/model/song.h"
#include "support/progress_port.h"
#include "support/string_table.h"

#include <cstdint>
#include <optional>

namespace sequencer {

// Where an operation's events come from: the range dialog's range and filter,
// or (when the event list window is open) its selected ordinals with every
// kind allowed and no filter.
struct EditScope {
    EditRange range;
    std::optional<SelectionRange> selection;

    static EditScope FromRange(const EditRange& range) { return {range, std::nullopt}; }
    static EditScope FromSelection(SelectionRange selection) {
        return {EditRange::AllKinds(), selection};
    }
};

// How an operation ended. Changed/Failed: the caller redraws the track's row
// and the position display (unchanged has been set to 0). Failed: a message
// was shown.
enum class EditOutcome { Cancelled, Unchanged, Changed, Failed };

// The changes of command 304-307.
enum class ChangeKind { Length, Pitch, Volume, Channel };

// Cut (cut true) or Copy: announce format 0x81 on the clipboard, write every
// selected event, latest first, into the clipboard file (errors 15, 30) and,
// for Cut, delete it from the track (the store's code). clipboardOffset = the
// earliest written event's time - from time, or 0 for an event list selection
// (and 0 when nothing was written).
EditOutcome CutCopyEvents(Song& song, int track, bool cut, const EditScope& scope,
                          SequencerClipboard& clip, platform::HWND owner);

// Length, Pitch, Volume or Force Midi Channel on every selected event, with the
// values of `settings`:
//   Length: by percentage duration * value / 100, by ticks duration + value; a
//     result of 0 or below becomes 1, one above 32 bits is held at all bits.
//   Pitch: data1 + transposition; outside 0-127 it becomes 127 for a positive
//     transposition and 0 otherwise. Volume: data2 + change, the same way.
//   Channel: channel = forcedChannel - 1.
EditOutcome ChangeEvents(Song& song, int track, ChangeKind kind, const EditScope& scope,
                         const EditSettings& settings, platform::HWND owner);

// Quantize with settings' grid, window and note endings. Events that move go
// through a record buffer (error 15 when it cannot be created) and are merged
// back into the track while `meter` shows message 45; events that stay only
// have their duration quantized (note endings on). Durations are quantized on
// notes only.
EditOutcome QuantizeEvents(Song& song, int track, const EditScope& scope,
                           const EditSettings& settings, support::ProgressPort& meter,
                           platform::HWND owner);

// Paste from what the clipboard names: `repeats` times from `pasteTime`, the
// next repeat starting one tick after the previous repeat's end, or with
// `align` at the first measure start at or after that end. Unchanged when the
// clipboard holds nothing to paste; errors 32, 29, 31 and the store's codes.
EditOutcome PasteEvents(Song& song, int track, std::uint32_t pasteTime, std::uint32_t repeats,
                        bool align, platform::Clipboard& clipboard, platform::HWND owner);

// The quantized place of one event (exposed for tests): r = (time - the meter
// section's start) mod grid; r > window moves the event back by r when r <=
// grid / 2, else forward by grid - r; `moved` tells whether it moves.
struct QuantizeStep {
    std::uint32_t time = 0;
    std::uint32_t duration = 0;
    bool moved = false;
};
QuantizeStep QuantizeOne(std::uint32_t time, std::uint32_t duration, std::uint32_t sectionStart,
                         const EditSettings& settings, bool isNote);
// Duration quantizing: d = duration mod grid; d <= grid / 2 is cut off,
// otherwise grid - d is added; a result of 0 becomes grid.
std::uint32_t QuantizeDuration(std::uint32_t duration, std::uint32_t grid);

} // namespace sequencer
