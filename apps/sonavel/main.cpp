// sonavel: the suite's files without a window. Its host has no windows:
// message boxes go to standard error, every file dialog is cancelled, and a
// command's own loop delivers its timers.

#include "commands.h"
#include "platform/files.h"
#include "platform/profile.h"
#include "support/host.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace {

void printCommand(std::FILE* out, const sonavel_tool::Command& c) {
    std::fprintf(out, "  %.*s %.*s\n      %.*s\n", static_cast<int>(c.name.size()), c.name.data(),
                 static_cast<int>(c.usage.size()), c.usage.data(),
                 static_cast<int>(c.summary.size()), c.summary.data());
}

void printUsage(std::FILE* out) {
    std::fprintf(out, "usage: sonavel COMMAND [ARGS]\n"
                      "       sonavel COMMAND --help\n"
                      "       sonavel --version\n\ncommands:\n");
    for (const auto& c : sonavel_tool::Commands()) {
        printCommand(out, c);
    }
}

// One command's help, on standard output.
int printCommandHelp(const sonavel_tool::Command& c) {
    std::printf("usage: sonavel %.*s %.*s\n\n%.*s\n", static_cast<int>(c.name.size()),
                c.name.data(), static_cast<int>(c.usage.size()), c.usage.data(),
                static_cast<int>(c.summary.size()), c.summary.data());
    return sonavel_tool::kExitOk;
}

bool isHelp(std::string_view word) {
    return word == "-h" || word == "--help";
}

const sonavel_tool::Command* findCommand(std::string_view name) {
    for (const auto& c : sonavel_tool::Commands()) {
        if (c.name == name) {
            return &c;
        }
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printUsage(stderr);
        return sonavel_tool::kExitUsage;
    }
    const std::string_view name = argv[1];
    if (name == "--version") {
        std::printf("sonavel %s\n", SONAVEL_VERSION);
        return sonavel_tool::kExitOk;
    }
    if (name == "help" || isHelp(name)) {
        // "sonavel help COMMAND" is that command's help.
        const sonavel_tool::Command* c = argc > 2 ? findCommand(argv[2]) : nullptr;
        if (c != nullptr) {
            return printCommandHelp(*c);
        }
        printUsage(stdout);
        return sonavel_tool::kExitOk;
    }
    const sonavel_tool::Command* command = findCommand(name);
    if (command == nullptr) {
        std::fprintf(stderr, "sonavel: unknown command '%s'\n", argv[1]);
        printUsage(stderr);
        return sonavel_tool::kExitUsage;
    }
    // -h or --help anywhere after the command asks for its help: no file of
    // that name is opened and nothing runs.
    if (std::any_of(argv + 2, argv + argc, [](const char* word) { return isHelp(word); })) {
        return printCommandHelp(*command);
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
    return command->run(sonavel_tool::Args(argv + 2, static_cast<std::size_t>(argc - 2)), host);
}
