#include "sequencer/program/midi_mapper_command.h"

#include "support/error_handler.h"

namespace sequencer {

bool MidiMapperCommand::Run(MapperLauncher& launcher) {
    if (!driver_.bound() || editing_) {
        return editing_;
    }
    const platform::WORD rights = static_cast<platform::WORD>(window_);
    const drivers::StatusPair granted = drivers::StatusPair::Unpack(driver_.MPU_GET_RIGHTS(rights));
    if (!granted.success) {
        support::ERROR_HANDLER(window_, granted.message, 0);
        return false;
    }
    driver_.MPU_EXTRA_FUNCTION(rights, drivers::EXTRA_CLOSE_DEVICES, nullptr);
    const platform::WORD code = launcher.start(window_);
    if (code != 0) {
        support::ERROR_HANDLER(window_, code, 0);
        reopen();
        return false;
    }
    editing_ = true;
    return true;
}

void MidiMapperCommand::Closed(MapperLauncher& launcher) {
    if (!editing_) {
        return;
    }
    editing_ = false;
    launcher.finish(window_);
    reopen();
}

void MidiMapperCommand::reopen() {
    const platform::WORD rights = static_cast<platform::WORD>(window_);
    driver_.MPU_EXTRA_FUNCTION(rights, drivers::EXTRA_OPEN_DEVICES, nullptr);
    driver_.MPU_RELEASE_RIGHTS(rights);
    if (deviceCheck_) {
        deviceCheck_();
    }
}

} // namespace sequencer
