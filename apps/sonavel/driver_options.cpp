#include "driver_options.h"

#include "platform/midi_output_form.h"
#include "platform/mmsystem.h"
#include "support/error_handler.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

namespace {

// Whether `path` can be written: an existing file is opened for writing
// without being changed; a new one is created and removed again.
int WritableError(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            return EISDIR;
        }
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) {
            return errno;
        }
        ::close(fd);
        return 0;
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errno;
    }
    ::close(fd);
    ::unlink(path.c_str());
    return 0;
}

// Whether a MIDI port's name contains `name`: device 0 takes the name of the
// port it stands for, so it is one of the ports exactly when that port exists.
bool PortExists() {
    platform::MIDIOUTCAPS device0;
    if (platform::midiOutGetDevCaps(0, &device0, sizeof device0) != platform::MMSYSERR_NOERROR) {
        return false;
    }
    const platform::UINT count = platform::midiOutGetNumDevs();
    for (platform::UINT device = 1; device < count; ++device) {
        platform::MIDIOUTCAPS port;
        if (platform::midiOutGetDevCaps(device, &port, sizeof port) == platform::MMSYSERR_NOERROR &&
            std::strncmp(port.szPname, device0.szPname, sizeof port.szPname) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

int CheckOutputReachable(const char* command) {
    platform::mm::OutputForm form;
    if (!platform::mm::ParseOutputForm(platform::SelectedMidiOutput(), &form)) {
        return kExitOk; // the soft synth: the driver reports what it lacks
    }
    using Kind = platform::mm::OutputForm::Kind;
    if (form.kind == Kind::Wav || form.kind == Kind::Capture) {
        if (const int error = WritableError(form.argument); error != 0) {
            std::fprintf(stderr, "sonavel %s: cannot write the %s file %s: %s\n", command,
                         form.kind == Kind::Wav ? "WAV" : "capture", form.argument.c_str(),
                         std::strerror(error));
            return kExitFileError;
        }
    } else if (form.kind == Kind::Port && !PortExists()) {
        std::fprintf(stderr, "sonavel %s: no MIDI port's name contains \"%s\"\n", command,
                     form.argument.c_str());
        return kExitFileError;
    }
    return kExitOk;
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
