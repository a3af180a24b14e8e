#pragma once
// The host services every program is handed: its window timers, the progress
// meter box and dialog, the open and save dialogs, the on-line manual and the
// message boxes. A program takes them from the one Host its main() builds (the
// Qt host, support/ui/qt_host.h; the command-line tool's HeadlessHost) and
// passes it on to the parts that need it; tests build a HeadlessHost and put
// their scripted ports in with the with...() calls.
//
// A Host only refers to its ports; whoever built them keeps them alive for as
// long as any copy of the Host is in use. Message boxes shown through
// ERROR_HANDLER go through the port installed with SetMessageBoxPort; a host
// that shows windows installs its own for its lifetime. Program thread only.

#include "support/file_choice_port.h"
#include "support/help_port.h"
#include "support/message_box.h"
#include "support/progress_port.h"
#include "support/timer_port.h"

namespace support {

class Host {
public:
    Host(TimerPort& timers, ProgressPort& progress, FileChoicePort& files, HelpPort& help,
         MessageBoxPort& messageBoxes)
        : timers_(&timers), progress_(&progress), files_(&files), help_(&help),
          messageBoxes_(&messageBoxes) {}

    TimerPort& timers() const { return *timers_; }
    ProgressPort& progress() const { return *progress_; }
    FileChoicePort& files() const { return *files_; }
    HelpPort& help() const { return *help_; }
    MessageBoxPort& messageBoxes() const { return *messageBoxes_; }

    // The same host with one port replaced.
    Host withTimers(TimerPort& timers) const;
    Host withProgress(ProgressPort& progress) const;
    Host withFiles(FileChoicePort& files) const;
    Host withHelp(HelpPort& help) const;
    Host withMessageBoxes(MessageBoxPort& messageBoxes) const;

private:
    TimerPort* timers_;
    ProgressPort* progress_;
    FileChoicePort* files_;
    HelpPort* help_;
    MessageBoxPort* messageBoxes_;
};

namespace detail {
// The ports of a HeadlessHost, made before the Host that refers to them.
struct HeadlessPorts {
    LoopTimers ownTimers;
    InlineProgress ownProgress;
    NoFileChoices ownFiles;
    NoHelpViewer ownHelp;
};
} // namespace detail

// The host of a program without a window (the command-line tool, tests):
// timers its own loop delivers, meter boxes that show nothing, every file
// dialog cancelled, help requests only kept, and message boxes through the
// installed port (standard error unless a test installs its script).
class HeadlessHost : private detail::HeadlessPorts, public Host {
public:
    HeadlessHost();
    HeadlessHost(const HeadlessHost&) = delete;
    HeadlessHost& operator=(const HeadlessHost&) = delete;

    // Its own ports, for the loop that delivers the timers and for tests.
    LoopTimers& loopTimers() { return ownTimers; }
    InlineProgress& inlineProgress() { return ownProgress; }
    NoHelpViewer& helpRequests() { return ownHelp; }
};

} // namespace support
