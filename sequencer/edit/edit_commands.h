#pragma once
// The Edit menu's commands 300-307 as program logic: the range dialog (or the
// event list's selection), the operation's settings dialog or fader box, then
// the operation itself (edit_ops.h). The program object owns one EditCommands
// for the program's life; its range and settings are what the dialogs start
// from next time.
//
// The caller grays the menu while the transport runs and ignores 300, 301 and
// 303-307 while a selection is dragged in the event list; after an outcome of
// Changed or Failed it redraws the track's row and the position display.
//
// Threads: the program thread only.

#include "platform/win_types.h"
#include "sequencer/edit/clipboard_file.h"
#include "sequencer/edit/edit_ops.h"
#include "sequencer/edit/edit_range.h"
#include "sequencer/model/song.h"
#include "support/host.h"
#include "support/progress_port.h"
#include "support/string_table.h"

#include <functional>

namespace sequencer {

// Menu command ids.
inline constexpr int kCutCommand = 300;
inline constexpr int kCopyCommand = 301;
inline constexpr int kPasteCommand = 302;
inline constexpr int kQuantizeCommand = 303;
inline constexpr int kLengthCommand = 304;
inline constexpr int kPitchCommand = 305;
inline constexpr int kVolumeCommand = 306;
inline constexpr int kChannelCommand = 307;

// Format ids of the fader box for the three settings it asks.
inline constexpr int kChannelFader = 64; // "Midi Channel = %d", 1-16
inline constexpr int kVolumeFader = 66;  // "Volume = %d", -64..64
inline constexpr int kPitchFader = 68;   // "Transpose = %d", -64..64

// FADERBOX(owner, format id, initial value) -> the chosen value (the initial
// one on Cancel).
using FaderFunction = std::function<int(platform::HWND owner, int formatId, int initial)>;

class EditCommands {
public:
    // `clip` is the program's clipboard owner, `host` gives the meter box and
    // `fader` is the program's fader box; all are kept for the object's life.
    EditCommands(Song& song, SequencerClipboard& clip, const support::Host& host,
                 FaderFunction fader);

    // Runs command 300-307 on `track` (0-63). `selection` is the event list's
    // selection when that window is open, nullptr otherwise. Paste (302)
    // ignores it.
    EditOutcome Run(int command, int track, const SelectionRange* selection, platform::HWND owner);

    // The single commands.
    EditOutcome CutCopy(int track, bool cut, const SelectionRange* selection, platform::HWND owner);
    EditOutcome Quantize(int track, const SelectionRange* selection, platform::HWND owner);
    EditOutcome Change(int track, ChangeKind kind, const SelectionRange* selection,
                       platform::HWND owner);
    EditOutcome Paste(int track, platform::HWND owner);

    EditRange range;       // the range dialog's values
    EditSettings settings; // the operations' settings

private:
    // Step 1: the range dialog titled `titleId` unless the event list is open.
    // Changed means "go on"; Cancelled and Failed end the command.
    EditOutcome AskRange(int titleId, const SelectionRange* selection, platform::HWND owner);
    bool HasEvents(int track) const;
    EditScope Scope(const SelectionRange* selection) const;

    Song& song_;
    SequencerClipboard& clip_;
    support::ProgressPort& meter_;
    FaderFunction fader_;
};

} // namespace sequencer
