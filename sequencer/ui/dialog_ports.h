#pragma once
// The sequencer's ports to the small shared dialogs, as windows:
//   QtFaderPort          FaderPort: the fader box, each move handed on at once;
//   QtMapperLauncher     MapperLauncher: EDITMIDIMAPPER (our mapper editor,
//                        which posts UM_MAPPERCLOSED to the program's window
//                        when it closes);
//   QtShellPort          ShellPort::runSync: the sync dialog.
// The progress boxes, the file dialogs and help are the host's
// (support/ui/qt_host.h). Every box is modal over the owner's registered
// widget. Help buttons post UM_HELPREQUEST to the owner window. GUI thread
// only.

#include "sequencer/program/midi_mapper_command.h"
#include "sequencer/program/program.h"
#include "sequencer/program/track_settings_fader.h"

namespace sequencer::ui {

class QtFaderPort final : public FaderPort {
public:
    int run(platform::HWND owner, int formatId, int initial,
            const std::function<void(int value)>& moved) override;
};

class QtMapperLauncher final : public MapperLauncher {
public:
    platform::WORD start(platform::HWND window) override;
    void finish(platform::HWND window) override;
};

class QtShellPort final : public ShellPort {
public:
    std::uint8_t runSync(platform::HWND owner, std::uint8_t current,
                         platform::DWORD capabilities) override;
};

} // namespace sequencer::ui
