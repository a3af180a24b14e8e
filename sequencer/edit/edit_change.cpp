// Length, Pitch, Volume and Force Midi Channel: each selected event is changed
// where it stands in its page.

#include "sequencer/edit/edit_ops.h"
#include "sequencer/edit/edit_walk.h"
#include "support/error_handler.h"

#include <cstdint>

namespace sequencer {
namespace {

// Maps each change to the rule IsSelected applies; Length and Volume share one rule, and Channel,
// like any value outside the enum, gets ForceChannel.
EditRule RuleOf(ChangeKind kind) {
    switch (kind) {
    case ChangeKind::Length:
    case ChangeKind::Volume:
        return EditRule::LengthVolume;
    case ChangeKind::Pitch:
        return EditRule::Pitch;
    case ChangeKind::Channel:
        break;
    }
    return EditRule::ForceChannel;
}

std::uint32_t NewLength(std::uint32_t duration, const EditSettings& s) {
    std::int64_t result;
    if (s.lengthByTicks) {
        // Ticks add a signed amount: duration 10 with lengthValue -15 gives -5, which becomes 1
        // below.
        result = std::int64_t{duration} + s.lengthValue;
    } else {
        // Percentages are unsigned; 64 bits keep long notes from wrapping.
        const std::uint64_t percent = static_cast<std::uint32_t>(s.lengthValue);
        // Example: duration 300 at 150 percent gives 450.
        result = static_cast<std::int64_t>(std::uint64_t{duration} * percent / 100);
    }
    if (result <= 0) {
        return 1; // a note keeps at least one tick, whatever was asked
    }
    return result > std::int64_t{kAllBits} ? kAllBits : static_cast<std::uint32_t>(result);
}

std::uint8_t Shifted(std::uint8_t value, int change) {
    const int result = value + change;
    if (result < 0 || result > 127) {
        // Out-of-range results clamp to the end the change pushes towards: data1 100 raised by 40
        // gives 127, and 10 lowered by 20 gives 0.
        return change > 0 ? 127 : 0;
    }
    return static_cast<std::uint8_t>(result);
}

void Apply(EventRecord& e, ChangeKind kind, const EditSettings& s) {
    switch (kind) {
    case ChangeKind::Length:
        e.duration = NewLength(e.duration, s);
        break;
    case ChangeKind::Pitch:
        e.data1 = Shifted(e.data1, s.transposition);
        break;
    case ChangeKind::Volume:
        e.data2 = Shifted(e.data2, s.volumeChange);
        break;
    case ChangeKind::Channel:
        // forcedChannel counts from 1 and stored channels from 0: setting 1 stores 0, setting 16
        // stores 15, and the mask keeps any other value within 0-15.
        e.channel = static_cast<std::uint8_t>((s.forcedChannel - 1) & 0x0F);
        break;
    }
}

} // namespace

EditOutcome ChangeEvents(Song& song, int track, ChangeKind kind, const EditScope& scope,
                         const EditSettings& settings, platform::HWND owner) {
    song.unchanged = 0;
    const EditRule rule = RuleOf(kind);
    RangeWalk walk(song, track, scope);
    EventRecord event;
    std::uint32_t ordinal = 0;
    if (walk.Start()) {
        while (walk.Next(event, ordinal)) {
            if (!IsSelected(event, scope.range, rule)) {
                continue;
            }
            // The walk left the event's page current: change it in place,
            // keeping its page-relative time.
            const EventPosition& at = walk.position();
            EventRecord stored = PageEvent(at.page, at.index);
            Apply(stored, kind, settings);
            SetPageEvent(at.page, at.index, stored);
            MarkPageDirty(at.page);
        }
    }
    const bool failed = walk.failed();
    // The page is released whether or not the walk failed, and the error is reported only after
    // that.
    const platform::WORD error = failed ? StoreError(song) : 0;
    song.store().ReleasePage();
    if (failed) {
        support::ERROR_HANDLER(owner, error, 0);
        return EditOutcome::Failed;
    }
    return EditOutcome::Changed;
}

} // namespace sequencer
