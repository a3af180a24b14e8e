#include "driver_options.h"

#include "platform/mmsystem.h"
#include "support/error_handler.h"

#include <chrono>
#include <cstdio>
#include <string_view>
#include <thread>

namespace sonavel_tool {

namespace {
constexpr platform::DWORD kTimerPeriodMs = 100;
}

OptionMatch TakeDriverOption(Args args, std::size_t& i, DriverOptions& o) {
    const std::string_view word = args[i];
    if (word == "--offline") {
        o.offline = true;
        return OptionMatch::Taken;
    }
    if (word != "--driver" && word != "--out") {
        return OptionMatch::NotMine;
    }
    if (i + 1 == args.size()) {
        return OptionMatch::MissingValue;
    }
    (word == "--driver" ? o.driver : o.out) = args[++i];
    return OptionMatch::Taken;
}

bool SelectOutputAndClock(const DriverOptions& o, bool& offline) {
    if (!o.out.empty() && !platform::SelectMidiOutput(o.out)) {
        return false;
    }
    offline = o.offline || o.out.rfind("wav:", 0) == 0 || platform::VirtualClockInUse();
    platform::UseVirtualClock(offline);
    return true;
}

int BindAndCheckDriver(const char* command, const DriverOptions& o, drivers::DriverTable& driver,
                       platform::HWND window) {
    drivers::BindRequest request;
    request.driverName = o.driver;
    if (const platform::WORD failed = driver.Bind(request); failed != 0) {
        support::ERROR_HANDLER(window, failed, 0);
        if (!driver.loadError().empty()) {
            std::fprintf(stderr, "sonavel %s: %s\n", command, driver.loadError().c_str());
        }
        return kExitFileError;
    }
    (void)driver.MPU_GET_DEVICE_CAPS();
    const drivers::StatusPair present = drivers::StatusPair::Unpack(driver.MPU_PRESENT());
    if (present.message != 0) {
        support::ERROR_HANDLER(window, present.message, 0);
    }
    return present.success ? kExitOk : kExitBadInput;
}

void WaitTimerPeriod(bool offline) {
    if (offline) {
        platform::AdvanceVirtualClock(kTimerPeriodMs);
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(kTimerPeriodMs));
    }
}

} // namespace sonavel_tool
