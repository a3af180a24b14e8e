/*
 * Implements the event selection rule. Three small predicates test an EditRange's channel, note
 * and velocity limits. UpdateFilterActive records whether any limit is narrowed from its default.
 * IsSelected combines the kind switches with those predicates for each rule column. The filter
 * flag must be refreshed after the limits change, because IsSelected skips every limit for notes
 * while it is false.
 */
#include "sequencer/edit/edit_range.h"

namespace sequencer {
namespace {

bool ChannelAccepts(const EditRange& range, const EventRecord& event) {
    // Channel 0 means all channels; a limit n matches the stored channel n - 1, so limit 1 accepts
    // channel 0 and limit 16 accepts channel 15.
    return range.channel == 0 || event.channel == range.channel - 1;
}

bool NoteAccepts(const EditRange& range, const EventRecord& event) {
    return event.data1 >= range.lowestNote && event.data1 <= range.highestNote;
}

bool VelocityAccepts(const EditRange& range, const EventRecord& event) {
    return event.data2 >= range.lowestVolume && event.data2 <= range.highestVolume;
}

} // namespace

void EditRange::UpdateFilterActive() {
    // Only differences from the full defaults count, so a range narrowed and then widened back to
    // 0-127 with all channels turns the filter off again.
    filterActive = highestNote != 127 || lowestNote != 0 || highestVolume != 127 ||
                   lowestVolume != 0 || channel != 0;
}

EditRange EditRange::AllKinds() {
    return EditRange{};
}

bool IsSelected(const EventRecord& event, const EditRange& range, EditRule rule) {
    switch (event.kind) {
    case kNoteKind:
        if (!range.noteOns) {
            return false;
        }
        // Notes skip every limit while filterActive is false, so the flag must be current when
        // this runs.
        return !range.filterActive || (NoteAccepts(range, event) && VelocityAccepts(range, event) &&
                                       ChannelAccepts(range, event));
    case kKeyPressureKind:
        if (rule != EditRule::CutCopyQuantize && rule != EditRule::Pitch) {
            return false;
        }
        // Key pressure ignores filterActive: its note and channel limits always apply, and
        // velocity is never checked.
        return range.keyPressure && NoteAccepts(range, event) && ChannelAccepts(range, event);
    case kControlKind:
    case kProgramKind:
    case kChannelPressureKind:
    case kPitchWheelKind: {
        if (rule != EditRule::CutCopyQuantize && rule != EditRule::ForceChannel) {
            return false;
        }
        const bool on = event.kind == kControlKind           ? range.controls
                        : event.kind == kProgramKind         ? range.programs
                        : event.kind == kChannelPressureKind ? range.channelPressure
                                                             : range.pitchWheel;
        return on && ChannelAccepts(range, event);
    }
    default:
        return false;
    }
}

} // namespace sequencer
