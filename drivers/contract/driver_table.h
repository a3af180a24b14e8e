#pragma once
// DriverTable: how a program finds its MIDI driver library and binds the 22 entry
// points by ordinal.
//
// Binding steps (Bind):
//  1. find K3.INI the way every program does (platform/profile.h); not found:
//     message 37;
//  2. read [Sonavel] MIDIDLL, default "K3_MULTI.DLL" (a caller may name the driver
//     itself instead, e.g. a command-line option; then K3.INI is not needed);
//  3. resolve the name inside the drivers folder only: a bare name of letters,
//     digits, '_' and '-', with or without ".DLL", in any case, names
//     lib<name in lower case>.so there ("K3_MULTI.DLL", "k3_multi.dll" and
//     "k3_multi" all name libk3_multi.so). A value with a path separator, or
//     anything else, is refused with message 36, as is a name with no such file;
//  4. load it; a library that cannot be loaded, lacks any of the 22 entry points
//     (a foreign library) or whose LIBMAIN answers 0: message 36;
//  5. call MPU_USE_LIBRARY;
//  6. register the six broadcast messages.
// Unbind calls MPU_UNUSE_LIBRARY and WEP, and unloads the library.
//
// The drivers folder is compiled in for installs and overridden by
// $SONAVEL_DRIVER_DIR (tests point it at the build tree's folder).
//
// Hosting. A driver library takes the multimedia layer, windows and messages, the
// profile and the shared segment from the program that loads it, so that program
// and driver see one clock, one set of devices and one message queue. A program
// that binds a driver is therefore linked with sonavel_driver_host() (CMake), which
// exports those platform calls to the library.
//
// Threads: the program thread only.

#include "drivers/contract/driver_contract.h"

#include <array>
#include <string>
#include <string_view>

namespace drivers {

// One row per ordinal: the exported name and, where drivers differ, the other
// spelling they use for it.
struct EntryName {
    int ordinal;
    std::string_view name;
    std::string_view otherSpelling; // empty when there is none
};

inline constexpr std::array<EntryName, 22> kEntryNames = {{
    {1, "MPU_RELEASE_RIGHTS", {}},
    {2, "MPU_GET_RIGHTS", {}},
    {3, "MPU_START_SEQUENCER", {}},
    {4, "MPU_STOP_SEQUENCER", {}},
    {5, "MPU_CURRENT_TEMPO", {}},
    {6, "MPU_SET_TEMPO", {}},
    {7, "MPU_PLAY_BUFFER_FULL", {}},
    {8, "MPU_PUT_EVENT", {}},
    {9, "MPU_PRESENT", {}},
    {10, "MPU_CONDUCT_BUFFER_FULL", {}},
    {11, "MPU_PUT_CONDUCT", {}},
    {12, "MPU_DONE_PLAYING", {}},
    {13, "MPU_CURRENT_TIME", {}},
    {14, "MPU_GET_RECORD_DATA", {}},
    {15, "MPU_SET_REAL_TIME_FLAGS", {}},
    {16, "MPU_SEND_3_BYTES", {}},
    {17, "MPU_SET_METRONOME", {}},
    {18, "MPU_SET_MIDI_THRU", {}},
    {19, "MPU_GET_DEVICE_CAPS", "MPU_GET_DEVICE_CAP"},
    {20, "MPU_USE_LIBRARY", {}},
    {21, "MPU_UNUSE_LIBRARY", {}},
    {22, "MPU_EXTRA_FUNCTION", {}},
}};

// The default value of MIDIDLL.
inline constexpr std::string_view kDefaultDriver = "K3_MULTI.DLL";

// The drivers folder: $SONAVEL_DRIVER_DIR, else the compiled-in install folder.
std::string DriverDirectory();

// The library file a MIDIDLL value names inside `folder`, or "" when the value is
// not a bare driver name. Does not look at the file system.
std::string ResolveDriverName(std::string_view value, std::string_view folder);

// The registered numbers of the broadcast messages (0 until bound).
struct BroadcastMessages {
    platform::UINT noteOn = 0;
    platform::UINT allOff = 0;
    platform::UINT patch = 0;
    platform::UINT pedal = 0;
    platform::UINT pitch = 0;
    platform::UINT device = 0;
};

struct BindRequest {
    // Driver name as MIDIDLL would give it; empty: read MIDIDLL from K3.INI.
    std::string driverName;
    // Folder to resolve it in; empty: DriverDirectory().
    std::string driverDir;
};

// One function pointer per ordinal, named as the entry points; null until bound.
// Owns the loaded library: not copyable, unbinds when destroyed.
class DriverTable {
public:
    DriverTable() = default;
    ~DriverTable();
    DriverTable(const DriverTable&) = delete;
    DriverTable& operator=(const DriverTable&) = delete;

    // Runs the binding steps. Returns 0 when bound, else the message number to
    // report (36 or 37) and leaves the table unbound. Binding a bound table
    // unbinds it first.
    WORD Bind(const BindRequest& request = {});
    void Unbind();
    bool bound() const { return library_ != nullptr; }
    // The library file bound (or last tried), and why loading it failed, if it did.
    const std::string& libraryPath() const { return libraryPath_; }
    const std::string& loadError() const { return loadError_; }
    const BroadcastMessages& messages() const { return messages_; }

    decltype(&::MPU_RELEASE_RIGHTS) MPU_RELEASE_RIGHTS = nullptr;           // 1
    decltype(&::MPU_GET_RIGHTS) MPU_GET_RIGHTS = nullptr;                   // 2
    decltype(&::MPU_START_SEQUENCER) MPU_START_SEQUENCER = nullptr;         // 3
    decltype(&::MPU_STOP_SEQUENCER) MPU_STOP_SEQUENCER = nullptr;           // 4
    decltype(&::MPU_CURRENT_TEMPO) MPU_CURRENT_TEMPO = nullptr;             // 5
    decltype(&::MPU_SET_TEMPO) MPU_SET_TEMPO = nullptr;                     // 6
    decltype(&::MPU_PLAY_BUFFER_FULL) MPU_PLAY_BUFFER_FULL = nullptr;       // 7
    decltype(&::MPU_PUT_EVENT) MPU_PUT_EVENT = nullptr;                     // 8
    decltype(&::MPU_PRESENT) MPU_PRESENT = nullptr;                         // 9
    decltype(&::MPU_CONDUCT_BUFFER_FULL) MPU_CONDUCT_BUFFER_FULL = nullptr; // 10
    decltype(&::MPU_PUT_CONDUCT) MPU_PUT_CONDUCT = nullptr;                 // 11
    decltype(&::MPU_DONE_PLAYING) MPU_DONE_PLAYING = nullptr;               // 12
    decltype(&::MPU_CURRENT_TIME) MPU_CURRENT_TIME = nullptr;               // 13
    decltype(&::MPU_GET_RECORD_DATA) MPU_GET_RECORD_DATA = nullptr;         // 14
    decltype(&::MPU_SET_REAL_TIME_FLAGS) MPU_SET_REAL_TIME_FLAGS = nullptr; // 15
    decltype(&::MPU_SEND_3_BYTES) MPU_SEND_3_BYTES = nullptr;               // 16
    decltype(&::MPU_SET_METRONOME) MPU_SET_METRONOME = nullptr;             // 17
    decltype(&::MPU_SET_MIDI_THRU) MPU_SET_MIDI_THRU = nullptr;             // 18
    decltype(&::MPU_GET_DEVICE_CAP) MPU_GET_DEVICE_CAPS = nullptr;          // 19
    decltype(&::MPU_USE_LIBRARY) MPU_USE_LIBRARY = nullptr;                 // 20
    decltype(&::MPU_UNUSE_LIBRARY) MPU_UNUSE_LIBRARY = nullptr;             // 21
    decltype(&::MPU_EXTRA_FUNCTION) MPU_EXTRA_FUNCTION = nullptr;           // 22

private:
    // Stores the address found for an ordinal in its typed slot.
    void setOrdinal(int ordinal, void* address);
    void clearEntries();

    void* library_ = nullptr; // dlopen handle
    decltype(&::WEP) wep_ = nullptr;
    std::string libraryPath_;
    std::string loadError_;
    BroadcastMessages messages_;
};

} // namespace drivers
