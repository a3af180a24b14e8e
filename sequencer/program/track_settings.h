#pragma once
// The Track menu as logic: Mute, Loop, Name (the track settings dialog), the
// three faders (Force Midi Channel, Volume, Pitch) and Erase, and the one way
// every change of a track's output settings reaches the driver.
//
// Applying a track's settings (after Mute, the dialog, the spins and every
// fader move): MPU_SET_REAL_TIME_FLAGS with transpose, volume offset, forced
// channel and mute, through the transport when there is one, which also ends
// the track's notes still waiting for their note-offs so that none hangs;
// then the song counts as changed.
//
// Tracks are 0..63 here (1..64 on screen). Threads: the program thread only.

#include "drivers/contract/driver_table.h"
#include "platform/win_types.h"
#include "sequencer/model/song.h"
#include "sequencer/program/track_settings_fader.h"

#include <cstdint>
#include <functional>
#include <string>

namespace sequencer {

// "Yes" and "No" (strings 502, 503), the track list's header (string 664) and
// the row format.
inline constexpr std::string_view kYesText = "Yes";
inline constexpr std::string_view kNoText = "No";
inline constexpr std::string_view kTrackListHeader =
    " Trk      Name                          Mute Loop Chan Vol Note Events";

// The track list's row for `track`: "%2d.\t%s\t%s\t%s\t%3d\t%3d\t%3d\t%5ld       "
// with the number 1-64, the name, mute, loop, forced channel, volume offset,
// transpose and event count. The name is whole; the view cuts it to the pixel
// width of 20 underscores.
std::string TrackRow(const Song& song, int track);

// What the Track commands need of the transport: whether it runs, and the
// transport's own way of handing a track's settings to the driver (it knows
// which of the track's notes still wait for their note-offs and releases them).
// Without it the settings go to the driver directly.
struct TrackPlayState {
    std::function<bool()> running;
    std::function<void(int track)> settingsChanged;
};

class TrackSettings {
public:
    TrackSettings(Song& song, drivers::DriverTable& driver, platform::HWND window)
        : song_(song), driver_(driver), window_(window) {}

    void setPlayState(TrackPlayState state) { transport_ = std::move(state); }

    // Sends the track's four output settings to the driver (see above).
    void Apply(int track);

    // 201: flips mute and applies.
    void Mute(int track);
    // 202: flips loop; the song counts as changed.
    void Loop(int track);
    // 200: the track settings dialog through the dialog port; true when OK
    // stored the settings.
    bool EditSettings(int track);
    // 203, 204, 205: the fader with the track's forced channel, volume offset
    // or transpose; every move is stored and applied at once.
    void Fader(int track, int command, FaderPort& port);
    // 206: Erase (refused while running, asks message 28). True when erased.
    bool Erase(int track);

private:
    bool running() const { return transport_.running && transport_.running(); }

    Song& song_;
    drivers::DriverTable& driver_;
    platform::HWND window_;
    TrackPlayState transport_;
};

} // namespace sequencer
