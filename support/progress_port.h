#pragma once
// How a program shows the progress of long work: the shared meter box
// (METERBOX, template 3) and the progress dialog with Cancel (template 2500).
// One port serves both; each program keeps its own protocol over it:
//
// - The meter box, modal over its owner, run one of two ways:
//     runMeter      the box comes up and stays until endMeter(); the owner's
//                   window timers keep arriving while it is up, the owner's
//                   work runs from them and reports with meterProgress (the
//                   sequencer's transport: messages 1048 and 1049);
//     runMeterWork  the box runs the given work itself, one step per tick of
//                   its own timer, until a step says the work has ended (the
//                   sequencer's Edit operations).
// - The progress dialog, modeless: the owner disables its main window, shows
//   the dialog and lets waiting messages run between its steps; Cancel calls
//   back at once (the notation program's Progress and its ABORTPROC).
//
// The Qt host shows real windows (support/ui/qt_progress_port.h); InlineProgress
// shows nothing and runs a meter box's work at once. Program thread only.

#include "platform/win_types.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace support {

// The progress dialog's template, its text control and its Cancel button.
inline constexpr int kProgressDialogTemplate = 2500;
inline constexpr int kProgressTextId = 2501;
inline constexpr int kProgressCancelId = 2;

// The owner's work, done in steps while the meter box is up.
class MeterWork {
public:
    virtual ~MeterWork() = default;
    // One step (the old timer tick); false when the work has ended, finished
    // or failed, which closes the box.
    virtual bool Step() = 0;
    // Progress after the last step: done of total (the 0x418 report).
    virtual std::uint32_t done() const = 0;
    virtual std::uint32_t total() const = 0;
};

// What the progress dialog shows: its caption and the text of control 2501.
struct ProgressDialogView {
    std::string caption;
    std::string text;
};

class ProgressPort {
public:
    virtual ~ProgressPort() = default;

    // ---- The meter box --------------------------------------------------------------
    // Shows the box over `owner` titled with string `titleId` and returns once
    // endMeter() has been called. A port that shows no box returns at once;
    // the owner then runs what is left of its work itself.
    virtual void runMeter(platform::HWND owner, int titleId) = 0;
    // `done` of `total` units of work are done.
    virtual void meterProgress(std::uint32_t total, std::uint32_t done) = 0;
    // The work is over: the box closes and runMeter returns. Nothing when no
    // box is up.
    virtual void endMeter() = 0;
    // Shows the box over `owner` titled with string `titleId`, runs `work`
    // until a step returns false, then closes the box and returns.
    virtual void runMeterWork(platform::HWND owner, int titleId, MeterWork& work) = 0;

    // ---- The progress dialog --------------------------------------------------------
    // Enables or disables input to the window `owner`.
    virtual void enableMainWindow(platform::HWND owner, bool enable) = 0;
    // Creates the modeless dialog over `owner`, centred, with the Close item
    // of its system menu disabled. Its Cancel button calls `cancel`.
    virtual void createDialog(platform::HWND owner, const ProgressDialogView& view,
                              std::function<void()> cancel) = 0;
    // Destroys the dialog; nothing when none is up.
    virtual void destroyDialog() = 0;
    // Removes one waiting window message and passes it to the dialog or
    // dispatches it; false when no message was waiting.
    virtual bool dispatchOneMessage() = 0;
};

// Shows nothing and keeps what a box would have shown. A meter box run with
// runMeter returns at once; one run with runMeterWork runs the steps one after
// another. The dialog never has a message waiting. Tests derive from it to
// script what they need.
class InlineProgress : public ProgressPort {
public:
    void runMeter(platform::HWND owner, int titleId) override;
    void meterProgress(std::uint32_t total, std::uint32_t done) override;
    void endMeter() override;
    void runMeterWork(platform::HWND owner, int titleId, MeterWork& work) override;

    void enableMainWindow(platform::HWND owner, bool enable) override;
    void createDialog(platform::HWND owner, const ProgressDialogView& view,
                      std::function<void()> cancel) override;
    void destroyDialog() override;
    bool dispatchOneMessage() override;

    struct Report {
        std::uint32_t done;
        std::uint32_t total;
    };
    std::vector<int> titles;     // title of each meter box shown
    std::vector<Report> reports; // every report of every meter box
    bool mainEnabled = true;
    bool dialogShown = false;
    ProgressDialogView dialog; // what the last dialog showed
};

} // namespace support
