// sonavel: the suite's files without a window. Its host has no windows:
// message boxes go to standard error, every file dialog is cancelled, and a
// command's own loop delivers its timers.

#include "commands.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "support/host.h"

#include <cstdio>
#include <string_view>

namespace {

void printUsage(std::FILE* out) {
    std::fprintf(out, "usage: sonavel COMMAND [ARGS]\n\ncommands:\n");
    for (const auto& c : sonavel_tool::Commands()) {
        std::fprintf(out, "  %.*s %.*s\n      %.*s\n", static_cast<int>(c.name.size()),
                     c.name.data(), static_cast<int>(c.usage.size()), c.usage.data(),
                     static_cast<int>(c.summary.size()), c.summary.data());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printUsage(stderr);
        return sonavel_tool::kExitUsage;
    }
    const std::string_view name = argv[1];
    if (name == "help" || name == "--help" || name == "-h") {
        printUsage(stdout);
        return sonavel_tool::kExitOk;
    }
    // Page files left behind by a crashed run of any of the suite's programs.
    platform::RemoveStaleTempFiles();
    // A first start without any K3.INI gets the default settings in the user's
    // configuration folder, and is told where they went.
    if (platform::EnsureProfileFile() == platform::ProfileStart::kCopied) {
        std::fprintf(stderr,
                     "sonavel: no K3.INI was found; the default settings were copied to %s\n",
                     platform::DefaultProfilePath().c_str());
    }
    support::HeadlessHost host;
    for (const auto& c : sonavel_tool::Commands()) {
        if (c.name == name) {
            return c.run(sonavel_tool::Args(argv + 2, static_cast<std::size_t>(argc - 2)), host);
        }
    }
    std::fprintf(stderr, "sonavel: unknown command '%s'\n", argv[1]);
    printUsage(stderr);
    return sonavel_tool::kExitUsage;
}
