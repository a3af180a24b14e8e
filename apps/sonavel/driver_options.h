#pragma once
// What the commands that play through the MIDI driver (scale, play) share: the
// --driver, --out and --offline options, the choice of clock that follows from
// them, and binding the driver with its start-up checks.

#include "commands.h"
#include "drivers/contract/driver_table.h"
#include "platform/win_types.h"

#include <string>

namespace sonavel_tool {

// The options' usage line.
inline constexpr char kDriverUsage[] =
    "[--driver NAME] [--out synth|wav:PATH|capture:PATH|port:NAME] [--offline]";

struct DriverOptions {
    std::string driver; // empty: MIDIDLL of K3.INI
    std::string out;    // empty: the default output ($SONAVEL_MIDI_OUT or the soft synth)
    bool offline = false;
};

enum class OptionMatch { NotMine, Taken, MissingValue };

// Takes args[i] (and its value, advancing i) when it is one of the driver
// options.
OptionMatch TakeDriverOption(Args args, std::size_t& i, DriverOptions& o);

// Selects the output and the clock: the virtual clock with --offline, for a WAV
// file, or when the process already runs on it. False when --out is not
// understood. `offline` tells which clock runs.
bool SelectOutputAndClock(const DriverOptions& o, bool& offline);

// Whether the output in force (--out, else $SONAVEL_MIDI_OUT, else the soft
// synth) can be reached, tested before the driver opens it: the folder of a
// wav: or capture: file takes the file, the port of port:NAME exists. The
// driver carries on without an output it cannot open, so a run would
// otherwise "play" to nowhere. kExitOk, or kExitFileError with one line on
// standard error saying why (for `command`).
int CheckOutputReachable(const char* command);

// Binds the driver (reporting 36 or 37 and the loader's reason for `command`),
// asks its capabilities and whether it can sound (reporting a warning or an
// error to `window`). kExitOk when it can play; kExitFileError when no driver
// could be bound, kExitBadInput when it cannot sound. A table
// that was bound stays bound for the caller to unbind.
int BindAndCheckDriver(const char* command, const DriverOptions& o, drivers::DriverTable& driver,
                       platform::HWND window);

// Waits one 100 ms timer period: on the virtual clock by moving it, else by
// sleeping.
void WaitTimerPeriod(bool offline);

} // namespace sonavel_tool
