/*
 * Routes Edit menu commands 300-307 to their handlers. Each handler except Paste first asks for a
 * range, which is skipped when the event list supplies a selection. It then gets the operation's
 * settings from a dialog or the fader box and hands the work to the edit operations. The range and
 * settings are kept in this object, so each dialog starts from the last accepted values. The cut,
 * copy, quantize and change paths check for events only after their dialogs, so an empty track
 * still shows them and ends Unchanged.
 */
#include "sequencer/edit/edit_commands.h"

#include "sequencer/edit/edit_dialogs.h"
#include "sequencer/edit/range_dialog.h"
#include "support/dialog_port.h"

#include <utility>

namespace sequencer {

EditCommands::EditCommands(Song& song, SequencerClipboard& clip, const support::Host& host,
                           FaderFunction fader)
    : song_(song), clip_(clip), meter_(host.progress()), fader_(std::move(fader)) {}

// Unknown command ids return Unchanged without showing any dialog; Paste is the only command that
// ignores selection.
EditOutcome EditCommands::Run(int command, int track, const SelectionRange* selection,
                              platform::HWND owner) {
    switch (command) {
    case kCutCommand:
        return CutCopy(track, true, selection, owner);
    case kCopyCommand:
        return CutCopy(track, false, selection, owner);
    case kPasteCommand:
        return Paste(track, owner);
    case kQuantizeCommand:
        return Quantize(track, selection, owner);
    case kLengthCommand:
        return Change(track, ChangeKind::Length, selection, owner);
    case kPitchCommand:
        return Change(track, ChangeKind::Pitch, selection, owner);
    case kVolumeCommand:
        return Change(track, ChangeKind::Volume, selection, owner);
    case kChannelCommand:
        return Change(track, ChangeKind::Channel, selection, owner);
    default:
        return EditOutcome::Unchanged;
    }
}

EditOutcome EditCommands::AskRange(int titleId, const SelectionRange* selection,
                                   platform::HWND owner) {
    // With an event-list selection no range dialog is shown; Changed lets the caller go on with
    // the selection as its scope.
    if (selection != nullptr) {
        return EditOutcome::Changed;
    }
    RangeDialog dialog(song_, range, titleId, owner);
    // Failed means the dialog could not be opened; a false result from RunDialog means the user
    // cancelled it.
    if (!dialog.Open()) {
        return EditOutcome::Failed;
    }
    return support::RunDialog(owner, dialog) ? EditOutcome::Changed : EditOutcome::Cancelled;
}

bool EditCommands::HasEvents(int track) const {
    // Out-of-range track numbers and tracks with no events both count as empty, so no operation
    // runs on them.
    return track >= 0 && track < kTrackCount && song_.tracks[track].eventCount() != 0;
}

EditScope EditCommands::Scope(const SelectionRange* selection) const {
    // The selection wins whenever it is given, carrying all event kinds and no filter; otherwise
    // the kept range is used.
    return selection != nullptr ? EditScope::FromSelection(*selection)
                                : EditScope::FromRange(range);
}

EditOutcome EditCommands::CutCopy(int track, bool cut, const SelectionRange* selection,
                                  platform::HWND owner) {
    // The title picks the Cut or Copy wording; any outcome other than Changed is passed straight
    // back to the caller.
    if (EditOutcome ask = AskRange(cut ? kCutTitle : kCopyTitle, selection, owner);
        ask != EditOutcome::Changed) {
        return ask;
    }
    if (!HasEvents(track)) {
        return EditOutcome::Unchanged;
    }
    return CutCopyEvents(song_, track, cut, Scope(selection), clip_, owner);
}

EditOutcome EditCommands::Quantize(int track, const SelectionRange* selection,
                                   platform::HWND owner) {
    if (EditOutcome ask = AskRange(kQuantizeTitle, selection, owner); ask != EditOutcome::Changed) {
        return ask;
    }
    QuantizeDialog dialog(settings);
    // The result of Open is not checked; Cancel leaves settings untouched because only the
    // dialog's OK writes them.
    dialog.Open();
    if (!support::RunDialog(owner, dialog)) {
        return EditOutcome::Cancelled;
    }
    if (!HasEvents(track)) {
        return EditOutcome::Unchanged;
    }
    return QuantizeEvents(song_, track, Scope(selection), settings, meter_, owner);
}

EditOutcome EditCommands::Change(int track, ChangeKind kind, const SelectionRange* selection,
                                 platform::HWND owner) {
    // Indexed by the ChangeKind value, so its order must match the enum: Length, Pitch, Volume,
    // Channel.
    static constexpr int kTitles[] = {kLengthTitle, kPitchTitle, kVolumeTitle, kChannelTitle};
    if (EditOutcome ask = AskRange(kTitles[static_cast<int>(kind)], selection, owner);
        ask != EditOutcome::Changed) {
        return ask;
    }
    switch (kind) {
    case ChangeKind::Length: {
        LengthDialog dialog(settings);
        dialog.Open();
        if (!support::RunDialog(owner, dialog)) {
            return EditOutcome::Cancelled;
        }
        break;
    }
    // The fader box always answers; its value becomes the setting.
    case ChangeKind::Pitch:
        // On Cancel the fader returns the initial value, so the setting stays the same and the
        // change still runs with it.
        settings.transposition = fader_(owner, kPitchFader, settings.transposition);
        break;
    case ChangeKind::Volume:
        settings.volumeChange = fader_(owner, kVolumeFader, settings.volumeChange);
        break;
    case ChangeKind::Channel:
        settings.forcedChannel = fader_(owner, kChannelFader, settings.forcedChannel);
        break;
    }
    // The new setting is already stored at this point, so it is kept for next time even when the
    // track is empty.
    if (!HasEvents(track)) {
        return EditOutcome::Unchanged;
    }
    return ChangeEvents(song_, track, kind, Scope(selection), settings, owner);
}

EditOutcome EditCommands::Paste(int track, platform::HWND owner) {
    // Paste takes no range: its dialog fills only the paste time, the repeat count and alignment.
    PasteDialog dialog(song_, settings, owner);
    // Open fails when the last paste time cannot be split into measure, beat and tick; that error
    // has already been reported.
    if (!dialog.Open()) {
        return EditOutcome::Failed;
    }
    if (!support::RunDialog(owner, dialog)) {
        return EditOutcome::Cancelled;
    }
    // Uses the values the dialog's OK just wrote; no event check is made, so an empty track can be
    // pasted into.
    return PasteEvents(song_, track, settings.lastPasteTime, settings.pasteRepeats,
                       settings.alignRepeats, clip_.clipboard(), owner);
}

} // namespace sequencer
