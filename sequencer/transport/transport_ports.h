#pragma once
// What the transport needs from the window it runs in besides the host's
// timers and meter box (support/host.h): the timer numbers and the meter
// box's messages it uses, and the displays it keeps up to date. The Qt layer
// implements the displays with real windows; tests with plain recorders.
// Program thread only.

#include "platform/win_types.h"

#include <cstdint>
#include <string>

namespace sequencer {

// Timer 1 feeds the driver while running; timer 2 moves a kept take into the
// song while the progress box is up. Both run at 100 ms.
inline constexpr int kTransportTimer = 1;
inline constexpr int kTransferTimer = 2;
inline constexpr unsigned kTimerPeriodMs = 100;

// The shared meter box (message protocol 1048 progress, 1049 end): the
// transport runs it with support::ProgressPort::runMeter, reports with
// meterProgress (1048) and ends it with endMeter (1049). While it is up the
// window's timers keep arriving, and the transfer runs from them.
inline constexpr platform::UINT kMeterProgress = 1048;
inline constexpr platform::UINT kMeterEnd = 1049;

// The displays the transport redraws. Every call has an empty default so that a
// window shows what it has and a tool none of it.
class TransportView {
public:
    virtual ~TransportView() = default;
    // The selected row of the track list (0-63): the current track.
    virtual int currentTrack() const { return 0; }
    // The position text, "%04u : %03u : %03u".
    virtual void showPosition(const std::string& /*text*/) {}
    virtual void showTempo(int /*tempo*/) {}
    virtual void redrawTrackRow(int /*track*/) {}
    virtual void repaintTrackList() {}
    // Play and Record started (true) or the transport stopped (false): gray or
    // enable the commands that may not run while running, and Stop.
    virtual void setRunning(bool /*running*/) {}
    // A check mark of a menu item and its button (602, 603, 606).
    virtual void setCheck(int /*commandId*/, bool /*on*/) {}
    // The reel animation (control 1033) shows frame 0, 1 or 2 (bitmaps 12-14);
    // a window that is not full-size ignores it.
    virtual void showReelFrame(int /*frame*/) {}
};

} // namespace sequencer
