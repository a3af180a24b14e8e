#include "support/host.h"

namespace support {

Host Host::withTimers(TimerPort& timers) const {
    Host h = *this;
    h.timers_ = &timers;
    return h;
}

Host Host::withProgress(ProgressPort& progress) const {
    Host h = *this;
    h.progress_ = &progress;
    return h;
}

Host Host::withFiles(FileChoicePort& files) const {
    Host h = *this;
    h.files_ = &files;
    return h;
}

Host Host::withHelp(HelpPort& help) const {
    Host h = *this;
    h.help_ = &help;
    return h;
}

Host Host::withMessageBoxes(MessageBoxPort& messageBoxes) const {
    Host h = *this;
    h.messageBoxes_ = &messageBoxes;
    return h;
}

HeadlessHost::HeadlessHost()
    : HeadlessPorts(), Host(ownTimers, ownProgress, ownFiles, ownHelp, InstalledMessageBoxPort()) {}

} // namespace support
