#include "commands.h"

#include <array>

namespace sonavel_tool {

std::span<const Command> Commands() {
    static constexpr std::array kCommands = {
        Command{"info", "FILE", "print the file's kind (first line \"kind: N\")", RunInfo},
        Command{"dump-song", "FILE",
                "print a MIDI or song file as the sequencer reads it, as one JSON object",
                RunDumpSong},
        Command{"dump-score", "FILE",
                "print a score file as the notation program reads it, as one JSON object",
                RunDumpScore},
        Command{"convert", "IN OUT",
                "read a MIDI or song file and write it as a song file, or a score file and "
                "write it as a score file",
                RunConvert},
        Command{"scale",
                "[--tempo N] [--patch P] [--channel C] [--driver NAME] [--out FORM] [--offline]",
                "play a program change and keys 60 to 72 through the MIDI driver", RunScale},
        Command{"play", "FILE [--seconds N] [--driver NAME] [--out FORM] [--offline]",
                "play a MIDI or song file through the MIDI driver to its end", RunPlay},
    };
    return kCommands;
}

} // namespace sonavel_tool
