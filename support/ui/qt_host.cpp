/*
 * The constructor installs the host's message boxes as the current port; the destructor removes
 * them and closes help.
 */
#include "support/ui/qt_host.h"

#include "support/ui/small_dialogs.h"

namespace support::ui {

void QtHostMessageBoxes::showAbout(HWND owner, int program) {
    ShowAboutBox(owner, program);
}

QtHost::QtHost() : QtHostPorts(), Host(ownTimers, ownProgress, ownFiles, ownHelp, ownBoxes) {
    SetMessageBoxPort(&ownBoxes);
}

QtHost::~QtHost() {
    // The port is only cleared while it is still this host's, so a port installed later by other
    // code is left in place.
    if (&CurrentMessageBoxPort() == &ownBoxes) {
        SetMessageBoxPort(nullptr);
    }
    ownHelp.closeHelp();
}

} // namespace support::ui
