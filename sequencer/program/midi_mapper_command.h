#pragma once
// The Midi Mapper command (607): the driver gives up its devices while the
// user edits the MIDI mapper in an outside editor, and takes them back (with
// a new device check) when that editor closes.
//
//   Run:    MPU_GET_RIGHTS (refused: its code is reported) -> EXTRA_CLOSE_DEVICES
//           -> launcher.start(); a launcher code is reported and the devices
//           reopened at once (EXTRA_OPEN_DEVICES, release, device check).
//   Closed: (message 2025) launcher.finish() -> EXTRA_OPEN_DEVICES ->
//           MPU_RELEASE_RIGHTS -> device check.
//
// Threads: the program thread only.

#include "drivers/contract/driver_table.h"
#include "platform/win_types.h"

#include <functional>

namespace sequencer {

// Sent to the program when the mapper editor has closed.
inline constexpr platform::UINT UM_MAPPERCLOSED = 2025;

// EDITMIDIMAPPER: start() opens the editor (0, 1 when the launcher is not set
// up, or a message number such as 19, 52, 53); finish() is the second call,
// made after the editor closed.
class MapperLauncher {
public:
    virtual ~MapperLauncher() = default;
    virtual platform::WORD start(platform::HWND window) = 0;
    virtual void finish(platform::HWND window) = 0;
};

class MidiMapperCommand {
public:
    // `deviceCheck` runs the program's driver check again.
    MidiMapperCommand(drivers::DriverTable& driver, platform::HWND window,
                      std::function<void()> deviceCheck)
        : driver_(driver), window_(window), deviceCheck_(std::move(deviceCheck)) {}

    // 607; true while the editor is open.
    bool Run(MapperLauncher& launcher);
    // 2025: the editor closed.
    void Closed(MapperLauncher& launcher);
    bool editing() const { return editing_; }

private:
    void reopen();

    drivers::DriverTable& driver_;
    platform::HWND window_;
    std::function<void()> deviceCheck_;
    bool editing_ = false;
};

} // namespace sequencer
