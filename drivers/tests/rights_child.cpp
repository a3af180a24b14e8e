// A second program for the rights tests: binds the driver like any program, with
// a window of its own, and does one thing with the rights. It takes its settings
// (K3.INI, drivers folder, shared segment, output) from the environment that the
// test hands down, and runs on the real clock: its output then stands for a device
// that the suite's programs share.
//
//   driver_rights_child ask         asks for the rights and MIDI thru, prints
//                                   "rights <success> <message>" and "thru <0|1>"
//   driver_rights_child hold        takes the rights, prints "held", keeps them
//                                   until its standard input closes, releases
//   driver_rights_child run         the same, with its sequencer started ("running")
//   driver_rights_child hold-exit   takes the rights, prints "held", ends at once
//   driver_rights_child hold-crash  takes the rights, prints "held", is killed
//   driver_rights_child run-crash   starts its sequencer, prints "running", is killed
//
// Exit status 0 when the steps could be taken, 1 when binding failed.

#include "drivers/contract/driver_table.h"
#include "platform/messages.h"
#include "platform/mmsystem.h"

#include <csignal>
#include <cstdio>
#include <string_view>
#include <unistd.h>

namespace {

void WaitForStdinToClose() {
    char buffer[64];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        return 64;
    }
    const std::string_view mode = argv[1];
    platform::UseVirtualClock(false);
    const platform::HWND window =
        platform::CreateWindowHandle(platform::WindowInfo{0, "RightsChild", "child", {}});
    drivers::DriverTable driver;
    if (window == 0 || driver.Bind() != 0) {
        std::printf("bind failed: %s\n", driver.loadError().c_str());
        return 1;
    }
    const auto rights = drivers::StatusPair::Unpack(driver.MPU_GET_RIGHTS(window));
    if (mode == "ask") {
        std::printf("rights %d %u\n", rights.success ? 1 : 0, unsigned(rights.message));
        std::printf("thru %d\n", driver.MPU_SET_MIDI_THRU(window, 1) == drivers::kYes ? 1 : 0);
        driver.MPU_RELEASE_RIGHTS(window);
        return 0;
    }
    if (!rights.success) {
        std::printf("refused %u\n", unsigned(rights.message));
        return 0;
    }
    if (mode == "hold" || mode == "run" || mode == "run-crash") {
        if (mode != "hold") {
            driver.MPU_PUT_EVENT(window, drivers::PlayEvent{drivers::kStatusNop, 200, 0, 0}.Pack(),
                                 0);
            driver.MPU_START_SEQUENCER(window, 0, 0, drivers::CLOCK_INTERNAL, 0, 4, 24, 120, 0, 0,
                                       0, 0, 0);
        }
        std::printf("%s\n", mode == "hold" ? "held" : "running");
        std::fflush(stdout);
        if (mode == "run-crash") {
            std::raise(SIGKILL);
        }
        WaitForStdinToClose();
        driver.MPU_STOP_SEQUENCER(window);
        driver.MPU_RELEASE_RIGHTS(window);
        return 0;
    }
    std::printf("held\n");
    std::fflush(stdout);
    if (mode == "hold-crash") {
        std::raise(SIGKILL);
    }
    ::_exit(0); // "hold-exit": no release, no unbinding
}
