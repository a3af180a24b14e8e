#pragma once
// The incoming-event filter: which kinds of incoming events real-time recording
// keeps, and whether a kept take is distributed to tracks by MIDI channel. The
// values live while the program runs (all kinds on, no mapping, every channel
// on track 1 at start). EventFilterDialog (dialog 300, "Allow These Incoming
// Events") is its headless model.

#include "platform/win_types.h"
#include "support/dialog_field.h"
#include "support/dialog_port.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace sequencer {

inline constexpr int kMidiChannels = 16;

struct EventFilter {
    bool noteOns = true;         // 0x90 with velocity > 0
    bool patchChanges = true;    // 0xC0
    bool pitchWheel = true;      // 0xE0
    bool controlChanges = true;  // 0xB0
    bool channelPressure = true; // 0xD0
    bool keyPressure = true;     // 0xA0
    bool mapChannelsToTracks = false;
    // Track (0-based) for each MIDI channel 0-15.
    std::array<std::uint8_t, kMidiChannels> channelToTrackMap{};

    // Whether recording keeps an incoming event of `kind` (the status's high
    // nibble; 0x90 means a note-on with velocity > 0). Note-offs and kinds the
    // filter does not name are not its business: true.
    bool allows(std::uint8_t kind) const;
};

class EventFilterDialog final : public support::DialogModel {
public:
    static constexpr int kDialogId = 300;
    static constexpr std::string_view kCaption = "Allow These Incoming Events";
    static constexpr int kHelpContext = 10600;
    static constexpr int kNoteOnsId = 301;
    static constexpr int kPatchChangesId = 303;
    static constexpr int kPitchWheelId = 304;
    static constexpr int kControlChangesId = 305;
    static constexpr int kChannelPressureId = 306;
    static constexpr int kKeyPressureId = 307;
    static constexpr int kMapChannelsId = 308;
    static constexpr int kFirstTrackFieldId = 309; // channel 1; 324 is channel 16

    // Shows the filter's values; the track fields 1-based.
    EventFilterDialog(EventFilter& filter, platform::HWND owner);

    int templateId() const override { return kDialogId; }
    // Every track field must hold 1-64; otherwise message 14 (1, 64) on the
    // first wrong one, the focus goes there and nothing is stored. On success
    // the values are stored in the filter.
    support::DialogCheck ok() override;

    bool noteOns, patchChanges, pitchWheel, controlChanges, channelPressure, keyPressure;
    bool mapChannelsToTracks;
    std::array<support::NumberField, kMidiChannels> tracks;
    int focus = kNoteOnsId;

private:
    EventFilter& filter_;
    platform::HWND owner_;
};

// Command 601: runs the dialog through the dialog port; true when OK stored new
// values (the caller then sets the song's unchanged flag to 0).
bool RunEventFilterDialog(platform::HWND owner, EventFilter& filter);

} // namespace sequencer
