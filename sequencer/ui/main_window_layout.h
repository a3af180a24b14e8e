#pragma once
// Where the main window's controls sit: the controls' fixed places in client
// pixels (left, top, right, bottom, right and bottom exclusive),
// and the places that follow the window's height: the track list and the
// event list take the height that remains, and the bottom buttons stay 12
// pixels below the list.
//
// A screen lower than 480 pixels gives the small layout: only controls 0-25
// (no Open/Save/Save As/New/Help buttons, no reel animation) and the Controls
// frame ends 5 pixels below the Metronome box.

#include "sequencer/transport/command_ids.h"

#include <QRect>
#include <vector>

namespace sequencer::ui {

inline constexpr int kClientWidth = 640;
inline constexpr int kSmallScreenBelow = 480;
// The full-size client: the window is 351 (the bottom of the reel area) +
// one caption-button height + three menu-bar heights high, which leaves this
// much below its caption, menu bar and frame.
inline constexpr int kFullClientHeight = 376;
// The bottom buttons' top lies this far above the client's bottom (325 in
// the full-size client).
inline constexpr int kBottomButtonsFromBottom = 51;
// The gap between the list and the bottom buttons, and below the list in the
// small layout.
inline constexpr int kListGap = 12;
inline constexpr int kBottomButtonHeight = 30;

// Control ids of the main window.
namespace ctl {
inline constexpr int kTransportFrame = 1001;
inline constexpr int kTransportRule = 1002;
inline constexpr int kPositionLabel = 1008;
inline constexpr int kPositionText = 1009;
using cmd::kMarkerButton1; // .. 1014
inline constexpr int kListHeader = 1015;
inline constexpr int kTrackList = 1016;
inline constexpr int kEventList = 1017;
using cmd::kBackButton;
inline constexpr int kControlsLabel = 1019;
inline constexpr int kControlsFrame = 1020;
inline constexpr int kMuteBox = cmd::kMute;
inline constexpr int kMidiThruBox = cmd::kMidiThru;
inline constexpr int kMetronomeBox = cmd::kMetronome;
inline constexpr int kTempoLabel = 1024;
inline constexpr int kTempoText = 1025;
inline constexpr int kTempoSpin = 1026;
using cmd::kHelpButton;
using cmd::kNewButton;
using cmd::kOpenButton;
using cmd::kSaveAsButton;
using cmd::kSaveButton;
inline constexpr int kControlsRule = 1032;
inline constexpr int kReelArea = 1033;
} // namespace ctl

// Transport buttons left to right: Record, Play, Rewind, Fast Forward, Stop.
inline constexpr int kTransportOrder[] = {501, 500, 503, 504, 502};
inline constexpr int kTransportLeft = 16;
inline constexpr int kTransportTop = 22;
inline constexpr int kTransportPitch = 34;
// Bottom buttons left to right and their left edges.
inline constexpr int kBottomOrder[] = {9, 10, 11, 12, 8};
inline constexpr int kBottomLeft[] = {205, 290, 375, 474, 559};

// A rectangle from its four edges, right and bottom exclusive.
constexpr QRect Edges(int left, int top, int right, int bottom) {
    return QRect(left, top, right - left, bottom - top);
}

// The places that depend on the layout and the client's height.
struct MainWindowPlaces {
    QRect trackList;
    QRect eventList;
    QRect backButton;
    QRect controlsFrame;
    int bottomButtonsTop = 0; // unused in the small layout
};

MainWindowPlaces PlaceControls(bool smallScreen, int clientHeight);

// The fixed place of control `id` (frames, labels, buttons, check boxes, the
// tempo field, the reel area); an empty rectangle for the ids PlaceControls
// places and for unknown ids.
QRect FixedPlace(int id);

// The ids of the controls the layout creates, in creation order (26 in the
// small layout, 33 in the full one; the five transport buttons and the five
// marker buttons count one each).
std::vector<int> CreatedControls(bool smallScreen);

} // namespace sequencer::ui
