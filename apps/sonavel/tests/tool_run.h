#pragma once
// Runs the built `sonavel` tool for the tests that check what it prints and how
// it exits. The test target defines SONAVEL_TOOL as the tool's path.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace sonavel_tool::test {

struct ToolRun {
    int status = -1; // the exit status; -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

// Runs the tool with its output streams sent to files in `scratch`; arguments
// are passed as they are, without a shell.
ToolRun runTool(const std::vector<std::string>& args, const std::filesystem::path& scratch);

// ---- Implementation -------------------------------------------------------------

inline std::string ReadWholeFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

inline ToolRun runTool(const std::vector<std::string>& args, const std::filesystem::path& scratch) {
    const std::filesystem::path out = scratch / "stdout.txt";
    const std::filesystem::path err = scratch / "stderr.txt";
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (std::freopen(out.c_str(), "w", stdout) == nullptr ||
            std::freopen(err.c_str(), "w", stderr) == nullptr) {
            ::_exit(126);
        }
        // No default settings to copy: a first start leaves the user's
        // configuration folder alone and prints nothing about it.
        ::setenv("SONAVEL_DATA_DIR", (scratch / "no-data").c_str(), 1);
        std::string tool = SONAVEL_TOOL;
        std::vector<std::string> copy = args;
        std::vector<char*> argv{tool.data()};
        for (auto& a : copy) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execv(tool.c_str(), argv.data());
        ::_exit(127);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    ToolRun r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = ReadWholeFile(out);
    r.err = ReadWholeFile(err);
    return r;
}

} // namespace sonavel_tool::test
