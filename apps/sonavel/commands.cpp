#include "commands.h"

#include <array>

namespace sonavel_tool {

std::span<const Command> Commands() {
    static constexpr std::array kCommands = {
        Command{"info", "FILE", "print the file's kind (first line \"kind: N\")", RunInfo},
    };
    return kCommands;
}

} // namespace sonavel_tool
