#pragma once
// The MIDI mapper's channel table and its configuration file.
//
// The file is mapper.ini beside K3.INI, else $XDG_CONFIG_HOME/sonavel/mapper.ini
// (default ~/.config/sonavel/mapper.ini). Without either, every channel plays on
// output device 0. Its form:
//
//   ; Sonavel MIDI mapper: which output device plays each MIDI channel.
//   [Channels]
//   1 = 0          ; channel 1 on output device 0
//   2 = 1, 5       ; channel 2 on output device 1, as its channel 5
//   10 = 0, 10
//   16 = none      ; channel 16 is not played
//
// Keys are the channels 1-16, values an output device number (as
// midiOutGetDevCaps counts them) or "none", optionally followed by a comma and
// the channel 1-16 to play it on. Channels not named play on device 0 on their
// own channel. Blank lines and lines starting with ';' or '#' are skipped, as is
// a ';' comment after a value. Any other line, a section other than [Channels],
// a channel named twice or a value out of range makes the whole file unusable:
// opening the mapper then fails with MIDIERR_NOMAP.

#include "platform/mmsystem.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::mm {

inline constexpr int kChannelNotPlayed = -1;

struct ChannelRoute {
    int device = 0;           // output device number, or kChannelNotPlayed
    std::uint8_t channel = 0; // 0-15: the channel it is played on
};

struct MapperTable {
    std::array<ChannelRoute, 16> routes;
    MapperTable() {
        for (std::uint8_t c = 0; c < 16; ++c) {
            routes[c] = ChannelRoute{0, c};
        }
    }
};

// Parses the text of a mapper file; MIDIERR_NOMAP (with *out unchanged) when it
// cannot be understood.
MMRESULT ParseMapperTable(std::string_view text, MapperTable* out);

// Where the mapper file is looked for first (beside K3.INI when there is one)
// and where it lives otherwise. Program thread.
std::string MapperFilePath();

// Reads the table from MapperFilePath(); a missing file gives the default table.
// MIDIERR_NOMAP for a file that cannot be read or understood. Program thread.
MMRESULT LoadMapperTable(MapperTable* out);

} // namespace platform::mm
