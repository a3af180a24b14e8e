#pragma once
// The sequencer window's pictures, drawn in code: the five transport buttons
// up and pressed, the pictures of the File and Help buttons and of the Back
// button, the reel animation's background and its three frames, and the
// bevelled panels and rules behind the control groups. Every picture is drawn
// at the window's pixel sizes; on a high-resolution screen it is drawn at the
// screen's device pixel ratio. GUI thread only (QPixmap).

#include <QPixmap>
#include <QSize>

namespace sequencer::ui {

// A transport button (Record, Play, Rewind, Fast Forward, Stop) is 32 x 34.
inline constexpr QSize kTransportButtonSize{32, 34};
// The reel animation area (control 1033).
inline constexpr QSize kReelAreaSize{145, 84};
// The two reels stand 64 pixels apart.
inline constexpr int kReelSpacing = 64;
inline constexpr int kReelFrames = 3;

// The picture of transport button `commandId` (500 Play, 501 Record, 502 Stop,
// 503 Rewind, 504 Fast Forward), raised when up and sunken when pressed. A null
// pixmap for any other id.
QPixmap TransportButtonPicture(int commandId, bool pressed);

// Pictures for the buttons the kit draws itself (1 Back, 8 Help, 9 Open,
// 10 Save, 11 Save As, 12 New), used when the kit's own pictures are not
// part of the build. A null pixmap for any other id.
QPixmap FileButtonPicture(int buttonId, bool pressed = false);

// The reel area: its background with two reels turned to `frame` (0-2); each
// frame turns the spokes a third of their spacing further.
QPixmap ReelPicture(int frame);

// A panel of `size` with a 1-pixel bevel (raised or sunken) over light gray:
// the frames behind the transport and the control groups, and the rules.
QPixmap PanelPicture(QSize size, bool sunken);

} // namespace sequencer::ui
