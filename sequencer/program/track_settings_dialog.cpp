/*
 * Keeps the track settings dialog's state and writes it into one track record of the song. The
 * constructor copies the track into the fields. Spin changes the track and its field text together
 * and then calls the applied callback. ok() checks the channel, volume and pitch texts against
 * their ranges before storing every field at once. A rejected ok() stores nothing.
 */
#include "sequencer/program/track_settings_dialog.h"

#include "support/error_handler.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace sequencer {
namespace {

// The message shown, with the field's minimum and maximum, when a typed number is out of range.
constexpr support::WORD kRangeMessage = 14;
// Typed numbers are read up to this size; anything larger is simply out of range.
constexpr long kLargest = 1000000;

} // namespace

// Returns nullopt when there are no digits or anything other than blanks follows them. A leading
// '+' is also accepted. Examples: " -12 " gives -12, "12a" gives nullopt, and "-" gives nullopt.
std::optional<int> SignedField::number() const {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t digitsStart = i;
    long value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        // Capping each step at kLargest keeps the long from overflowing. "99999999" reads as
        // 1000000, which fails every range check.
        value = std::min(kLargest, value * 10 + (text[i] - '0'));
        ++i;
    }
    if (i == digitsStart) {
        return std::nullopt;
    }
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    if (i != text.size()) {
        return std::nullopt;
    }
    // The magnitude is at most 1000000, so the value fits an int.
    return static_cast<int>(negative ? -value : value);
}

TrackSettingsDialog::TrackSettingsDialog(Song& song, int track, platform::HWND window,
                                         std::function<void(int)> applied)
    : song_(song), track_(track), window_(window), applied_(std::move(applied)) {
    const TrackRecord& tr = song_.tracks[track_];
    char text[32];
    std::snprintf(text, sizeof text, "Track #%2d", track_ + 1);
    label = text;
    // The underscore placeholder name shows as an empty field, and ok() turns an empty field back
    // into it.
    name = tr.name() == kEmptyTrackName ? std::string{} : tr.name();
    loop = tr.loop() != 0;
    mute = tr.mute() != 0;
    channel.set(tr.forcedChannel());
    volume.set(tr.volumeOffset());
    pitch.set(tr.transpose());
}

void TrackSettingsDialog::Spin(int spinId, bool up) {
    TrackRecord& tr = song_.tracks[track_];
    const int step = up ? 1 : -1;
    if (spinId == kChannelSpin) {
        // Each spin stays inside its range: channel 16 stepped up stays 16, and volume -64 stepped
        // down stays -64.
        const int v = std::clamp(int{tr.forcedChannel()} + step, 0, 16);
        tr.setForcedChannel(static_cast<std::uint8_t>(v));
        channel.set(v);
    } else if (spinId == kVolumeSpin) {
        const int v = std::clamp(int{tr.volumeOffset()} + step, -64, 64);
        tr.setVolumeOffset(static_cast<std::int8_t>(v));
        volume.set(v);
    } else if (spinId == kPitchSpin) {
        const int v = std::clamp(int{tr.transpose()} + step, -64, 64);
        tr.setTranspose(static_cast<std::int8_t>(v));
        pitch.set(v);
    } else {
        return;
    }
    // The spin changed the stored track, which Cancel does not undo: the song
    // has changed whatever button ends the dialog.
    song_.unchanged = 0;
    if (applied_) {
        applied_(track_);
    }
}

support::DialogCheck TrackSettingsDialog::ok() {
    for (const SignedField* field : {&channel, &volume, &pitch}) {
        // A field with no number counts as 0, which lies inside all three ranges.
        const int v = field->numberOrZero();
        if (v < field->minimum || v > field->maximum) {
            support::ERROR_HANDLER(window_, kRangeMessage,
                                   support::RangeParam(field->minimum, field->maximum));
            // The fields are checked in the order channel, volume, pitch, so focus goes to the
            // first one that fails.
            focus = field->id;
            return support::DialogCheck::Rejected;
        }
    }
    // The track is only written after all three numbers have passed.
    TrackRecord& tr = song_.tracks[track_];
    tr.setName(name.empty() ? kEmptyTrackName : std::string_view(name));
    tr.setMute(mute ? 1 : 0);
    tr.setLoop(loop ? 1 : 0);
    tr.setForcedChannel(static_cast<std::uint8_t>(channel.numberOrZero()));
    tr.setVolumeOffset(static_cast<std::int8_t>(volume.numberOrZero()));
    tr.setTranspose(static_cast<std::int8_t>(pitch.numberOrZero()));
    return support::DialogCheck::Accepted;
}

} // namespace sequencer
