#pragma once
// The host of a desktop program: its window timers on QTimers, the meter box
// and the progress dialog, the open and save dialogs, the help viewer, and the
// suite's message boxes with the shared About box. main() builds one, wires
// the timers to the program's window, and hands it to the program.
//
// For its lifetime the host's message boxes are the installed port
// (SetMessageBoxPort), so ERROR_HANDLER shows them too; at its end the help
// viewer closes. GUI thread only.

#include "support/host.h"
#include "support/ui/qt_file_choice_port.h"
#include "support/ui/qt_help_port.h"
#include "support/ui/qt_message_box.h"
#include "support/ui/qt_progress_port.h"
#include "support/ui/qt_timer_port.h"

namespace support::ui {

// The suite's message box, and the shared About box (ShowAboutBox).
class QtHostMessageBoxes final : public MessageBoxPort {
public:
    int show(const MessageBoxView& view) override { return boxes_.show(view); }
    void showAbout(HWND owner, int program) override;

private:
    QtMessageBoxPort boxes_;
};

namespace detail {
// The ports of a QtHost, made before the Host that refers to them.
struct QtHostPorts {
    QtTimerPort ownTimers;
    QtProgressPort ownProgress;
    QtFileChoicePort ownFiles;
    QtHelpPort ownHelp;
    QtHostMessageBoxes ownBoxes;
};
} // namespace detail

class QtHost : private detail::QtHostPorts, public Host {
public:
    QtHost();
    ~QtHost();
    QtHost(const QtHost&) = delete;
    QtHost& operator=(const QtHost&) = delete;

    // The timers, for main() to say who hears them.
    QtTimerPort& timerPort() { return ownTimers; }
    QtProgressPort& progressPort() { return ownProgress; }
};

} // namespace support::ui
