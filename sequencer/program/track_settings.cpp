/*
 * Turns the Track menu's commands into changes of the song's track records. Every change to a
 * track's output settings ends in Apply. That covers Mute, the dialog's spins and OK, and each
 * fader move. Apply prefers the transport's settingsChanged hook, falls back to calling the bound
 * driver directly, and then marks the song changed. Loop only marks the song changed. TrackRow
 * formats one line of the track list.
 */
#include "sequencer/program/track_settings.h"

#include "sequencer/model/track_ops.h"
#include "sequencer/program/track_settings_dialog.h"
#include "support/dialog_port.h"

#include <cstdio>

namespace sequencer {

// The row is built in a 160-byte buffer, and snprintf cuts off anything longer. Tracks print
// 1-based, so track 0 shows as " 1.".
std::string TrackRow(const Song& song, int track) {
    const TrackRecord& tr = song.tracks[track];
    const std::string name = tr.name();
    // The yes/no texts are string_views that need not end in a NUL, so the format prints them with
    // %.*s and an explicit length.
    const std::string_view mute = tr.mute() != 0 ? kYesText : kNoText;
    const std::string_view loop = tr.loop() != 0 ? kYesText : kNoText;
    char row[160];
    std::snprintf(row, sizeof row, "%2d.\t%s\t%.*s\t%.*s\t%3d\t%3d\t%3d\t%5ld       ", track + 1,
                  name.c_str(), static_cast<int>(mute.size()), mute.data(),
                  static_cast<int>(loop.size()), loop.data(), int{tr.forcedChannel()},
                  int{tr.volumeOffset()}, int{tr.transpose()}, long{tr.eventCount()});
    return row;
}

void TrackSettings::Apply(int track) {
    // The transport's hook wins when it is set. The driver is called only without a hook and while
    // it is bound. With neither, nothing is sent, but the song is still marked changed.
    if (transport_.settingsChanged) {
        transport_.settingsChanged(track);
    } else if (driver_.bound()) {
        // Worked example: a transpose of -3 becomes uint8 253 and then WORD 253, not 65533.
        const TrackRecord& tr = song_.tracks[track];
        // Signed settings travel in the low byte of their words.
        driver_.MPU_SET_REAL_TIME_FLAGS(
            static_cast<platform::WORD>(window_), static_cast<platform::WORD>(track),
            static_cast<platform::WORD>(static_cast<std::uint8_t>(tr.transpose())),
            static_cast<platform::WORD>(static_cast<std::uint8_t>(tr.volumeOffset())),
            tr.forcedChannel(), tr.mute());
    }
    // The song is marked changed on every path through Apply, including when nothing reached the
    // driver.
    song_.unchanged = 0;
}

void TrackSettings::Mute(int track) {
    TrackRecord& tr = song_.tracks[track];
    // Any nonzero mute counts as on and flips to 0; 0 flips to 1.
    tr.setMute(tr.mute() != 0 ? 0 : 1);
    Apply(track);
}

void TrackSettings::Loop(int track) {
    TrackRecord& tr = song_.tracks[track];
    tr.setLoop(tr.loop() != 0 ? 0 : 1);
    // Loop is not one of the settings sent to the driver, so it gets no Apply.
    song_.unchanged = 0;
}

bool TrackSettings::EditSettings(int track) {
    // Spins inside the dialog apply live through this lambda. OK stores the typed fields, so Apply
    // runs once more afterwards.
    TrackSettingsDialog dialog(song_, track, window_, [this](int t) { Apply(t); });
    // Cancel returns without applying, although spins may already have changed and applied the
    // track.
    if (!support::RunDialog(window_, dialog)) {
        return false;
    }
    Apply(track);
    return true;
}

void TrackSettings::Fader(int track, int command, FaderPort& port) {
    TrackRecord& tr = song_.tracks[track];
    int format = 0;
    int initial = 0;
    std::function<void(int)> store;
    // Commands 203, 204 and 205 choose the setting; any other command returns before a fader
    // opens.
    switch (command) {
    case 203:
        format = fader::kChannel;
        initial = tr.forcedChannel();
        // The store lambdas hold tr by reference. They are only used during this call, while tr is
        // alive.
        store = [&tr](int v) { tr.setForcedChannel(static_cast<std::uint8_t>(v)); };
        break;
    case 204:
        format = fader::kVolume;
        initial = tr.volumeOffset();
        store = [&tr](int v) { tr.setVolumeOffset(static_cast<std::int8_t>(v)); };
        break;
    case 205:
        format = fader::kTranspose;
        initial = tr.transpose();
        store = [&tr](int v) { tr.setTranspose(static_cast<std::int8_t>(v)); };
        break;
    default:
        return;
    }
    // The same lambda serves every live move and the final value that run() returns.
    auto moved = [&](int value) {
        store(value);
        Apply(track);
    };
    // The fader's last message carries the value it closed with (the initial
    // one after Cancel).
    moved(port.run(window_, format, initial, moved));
}

bool TrackSettings::Erase(int track) {
    // Only EraseResult::Erased counts as true; every other result gives false.
    return EraseTrackCommand(song_, track, running(), window_) == EraseResult::Erased;
}

} // namespace sequencer
