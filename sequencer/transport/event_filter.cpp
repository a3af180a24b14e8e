#include "sequencer/transport/event_filter.h"

#include "platform/message_numbers.h"
#include "sequencer/model/event_record.h"
#include "support/error_handler.h"

namespace sequencer {

namespace {
constexpr std::uint32_t kFirstTrack = 1;
constexpr std::uint32_t kLastTrack = 64;
} // namespace

bool EventFilter::allows(std::uint8_t kind) const {
    switch (kind & 0xF0) {
    case kNoteKind:
        return noteOns;
    case kKeyPressureKind:
        return keyPressure;
    case kControlKind:
        return controlChanges;
    case kProgramKind:
        return patchChanges;
    case kChannelPressureKind:
        return channelPressure;
    case kPitchWheelKind:
        return pitchWheel;
    default:
        return true;
    }
}

EventFilterDialog::EventFilterDialog(EventFilter& filter, platform::HWND owner)
    : noteOns(filter.noteOns), patchChanges(filter.patchChanges), pitchWheel(filter.pitchWheel),
      controlChanges(filter.controlChanges), channelPressure(filter.channelPressure),
      keyPressure(filter.keyPressure), mapChannelsToTracks(filter.mapChannelsToTracks),
      filter_(filter), owner_(owner) {
    for (int c = 0; c < kMidiChannels; ++c) {
        support::NumberField& field = tracks[static_cast<std::size_t>(c)];
        field.id = kFirstTrackFieldId + c;
        field.minimum = kFirstTrack;
        field.maximum = kLastTrack;
        field.set(filter.channelToTrackMap[static_cast<std::size_t>(c)] + 1u);
    }
}

support::DialogCheck EventFilterDialog::ok() {
    std::array<std::uint8_t, kMidiChannels> map{};
    for (int c = 0; c < kMidiChannels; ++c) {
        const support::NumberField& field = tracks[static_cast<std::size_t>(c)];
        const auto value = field.number();
        if (!value || *value < kFirstTrack || *value > kLastTrack) {
            support::ERROR_HANDLER(owner_, msg::kOutOfRange,
                                   support::RangeParam(kFirstTrack, kLastTrack));
            focus = field.id;
            return support::DialogCheck::Rejected;
        }
        map[static_cast<std::size_t>(c)] = static_cast<std::uint8_t>(*value - 1);
    }
    filter_.noteOns = noteOns;
    filter_.patchChanges = patchChanges;
    filter_.pitchWheel = pitchWheel;
    filter_.controlChanges = controlChanges;
    filter_.channelPressure = channelPressure;
    filter_.keyPressure = keyPressure;
    filter_.mapChannelsToTracks = mapChannelsToTracks;
    filter_.channelToTrackMap = map;
    return support::DialogCheck::Accepted;
}

bool RunEventFilterDialog(platform::HWND owner, EventFilter& filter) {
    EventFilterDialog dialog(filter, owner);
    return support::RunDialog(owner, dialog);
}

} // namespace sequencer
