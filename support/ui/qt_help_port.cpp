/*
 * Forwards help open and close requests unchanged to the platform help functions.
 */
#include "support/ui/qt_help_port.h"

#include "platform/help.h"

namespace support::ui {

bool QtHelpPort::openHelp(std::string_view file, int context) {
    return platform::OpenHelp(file, context);
}

void QtHelpPort::closeHelp() {
    platform::CloseHelp();
}

} // namespace support::ui
