#pragma once
// The track settings dialog (dialog 100, "Edit Track Settings") as a headless
// model. Open() fills it from the track; the spins change the track at once;
// ok() checks the three numbers as typed and, when they are right, stores
// everything into the track record.
//
// A field that holds no number counts as 0. A channel outside 0..16 shows
// message 14 with 0 and 16, a volume or pitch outside -64..64 message 14 with
// -64 and 64; the focus goes to that field, the dialog stays open and nothing
// is stored.

#include "platform/win_types.h"
#include "sequencer/model/song.h"
#include "support/dialog_field.h"
#include "support/dialog_port.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sequencer {

// A field that holds a signed number: an optional '-' then decimal digits,
// with blanks around them allowed.
struct SignedField {
    int id = 0;
    int spinId = 0;
    int minimum = 0;
    int maximum = 0;
    std::string text;

    std::optional<int> number() const;
    int numberOrZero() const { return number().value_or(0); }
    void set(int value) { text = std::to_string(value); }
};

class TrackSettingsDialog final : public support::DialogModel {
public:
    static constexpr int kDialogId = 100;
    static constexpr std::string_view kCaption = "Edit Track Settings";
    static constexpr int kHelpContext = 10200;
    static constexpr int kLabelId = 101;
    static constexpr int kNameId = 102;
    static constexpr int kLoopId = 103;
    static constexpr int kMuteId = 104;
    static constexpr int kChannelId = 105;
    static constexpr int kChannelSpin = 107;
    static constexpr int kVolumeId = 108;
    static constexpr int kVolumeSpin = 110;
    static constexpr int kPitchId = 111;
    static constexpr int kPitchSpin = 113;

    // `applied` is called with the track after a spin changed it (the program
    // applies the settings to the driver).
    TrackSettingsDialog(Song& song, int track, platform::HWND window,
                        std::function<void(int track)> applied = {});

    int templateId() const override { return kDialogId; }
    support::DialogCheck ok() override;

    // A spin button (107, 110 or 113) stepped up or down: the track's field
    // moves by 1 within its range at once and the text follows.
    void Spin(int spinId, bool up);

    std::string label; // "Track #%2d"
    std::string name;  // empty when the track's name is 20 underscores
    bool loop = false;
    bool mute = false;
    SignedField channel{kChannelId, kChannelSpin, 0, 16, {}};
    SignedField volume{kVolumeId, kVolumeSpin, -64, 64, {}};
    SignedField pitch{kPitchId, kPitchSpin, -64, 64, {}};
    int focus = kNameId;

private:
    Song& song_;
    int track_;
    platform::HWND window_;
    std::function<void(int)> applied_;
};

} // namespace sequencer
