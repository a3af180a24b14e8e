#include "drivers/contract/driver_table.h"

#include "platform/files.h"
#include "platform/message_numbers.h"
#include "platform/messages.h"
#include "platform/profile.h"
#include "support/error_handler.h"

#include <cstdlib>
#include <dlfcn.h>
#include <string>
#include <sys/stat.h>

#ifndef SONAVEL_DRIVER_INSTALL_DIR
#define SONAVEL_DRIVER_INSTALL_DIR "/usr/local/lib/sonavel/drivers"
#endif

namespace drivers {

// The message handler asks programs for the device name with this number; the
// driver contract names the same message.
static_assert(UM_GETDEVICENAME == support::UM_GETDEVICENAME);
static_assert(support::kDeviceNameBuffer > kDeviceNameMax);

namespace {

constexpr std::string_view kSection = "Sonavel";
constexpr std::string_view kKey = "MIDIDLL";
constexpr std::string_view kDllSuffix = ".dll";
// Longer names are not driver names.
constexpr std::size_t kMaxNameLength = 64;

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

bool RegularFileExists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string LastDlError() {
    const char* text = ::dlerror();
    return text != nullptr ? std::string(text) : std::string("unknown error");
}

} // namespace

std::string DriverDirectory() {
    const char* dir = std::getenv("SONAVEL_DRIVER_DIR");
    if (dir != nullptr && *dir != '\0') {
        return dir;
    }
#ifdef SONAVEL_DRIVER_BUILD_DIR
    // A program run from the build tree, before any install, finds the drivers
    // this same build made.
    struct stat status {};
    if (::stat(SONAVEL_DRIVER_INSTALL_DIR, &status) != 0 &&
        ::stat(SONAVEL_DRIVER_BUILD_DIR, &status) == 0) {
        return SONAVEL_DRIVER_BUILD_DIR;
    }
#endif
    return SONAVEL_DRIVER_INSTALL_DIR;
}

std::string ResolveDriverName(std::string_view value, std::string_view folder) {
    std::string name;
    name.reserve(value.size());
    for (char c : value) {
        name.push_back(Lower(c));
    }
    if (name.size() > kDllSuffix.size() && name.ends_with(kDllSuffix)) {
        name.resize(name.size() - kDllSuffix.size());
    }
    if (name.empty() || name.size() > kMaxNameLength || folder.empty()) {
        return {};
    }
    for (char c : name) {
        if (!IsNameCharacter(c)) {
            return {}; // separators, dots, blanks, anything that is not a bare name
        }
    }
    std::string path(folder);
    if (path.back() != '/') {
        path.push_back('/');
    }
    return path + "lib" + name + ".so";
}

DriverTable::~DriverTable() {
    Unbind();
}

WORD DriverTable::Bind(const BindRequest& request) {
    Unbind();
    loadError_.clear();
    libraryPath_.clear();

    std::string name = request.driverName;
    if (name.empty()) {
        const std::string ini = platform::FindProfileFile(platform::kProfileName);
        if (ini.empty() || !RegularFileExists(ini)) {
            loadError_ = "K3.INI not found";
            // Message 37's heading shows the file error: the file was not found.
            platform::SetLastFileError(platform::dos::kFileNotFound);
            return msg::kNoProfile;
        }
        name = platform::GetPrivateProfileString(kSection, kKey, kDefaultDriver, ini);
    }
    const std::string folder = request.driverDir.empty() ? DriverDirectory() : request.driverDir;
    libraryPath_ = ResolveDriverName(name, folder);
    if (libraryPath_.empty()) {
        loadError_ = "not a driver name: " + name;
        return msg::kCannotLoadDriver;
    }
    if (!RegularFileExists(libraryPath_)) {
        loadError_ = "no such driver: " + libraryPath_;
        return msg::kCannotLoadDriver;
    }
    void* library = ::dlopen(libraryPath_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        loadError_ = LastDlError();
        return msg::kCannotLoadDriver;
    }
    for (const EntryName& entry : kEntryNames) {
        void* address = ::dlsym(library, std::string(entry.name).c_str());
        if (address == nullptr && !entry.otherSpelling.empty()) {
            address = ::dlsym(library, std::string(entry.otherSpelling).c_str());
        }
        if (address == nullptr) {
            loadError_ = "not a driver (no " + std::string(entry.name) + ")";
            clearEntries();
            ::dlclose(library);
            return msg::kCannotLoadDriver;
        }
        setOrdinal(entry.ordinal, address);
    }
    // The library's own start-up may refuse (for instance when it cannot register
    // its broadcast messages): then it is treated like a missing driver.
    if (auto* libMain = reinterpret_cast<decltype(&::LIBMAIN)>(::dlsym(library, "LIBMAIN"));
        libMain != nullptr && libMain() == 0) {
        if (auto* wep = reinterpret_cast<decltype(&::WEP)>(::dlsym(library, "WEP"))) {
            wep();
        }
        loadError_ = "the driver refused to load";
        clearEntries();
        ::dlclose(library);
        return msg::kCannotLoadDriver;
    }
    library_ = library;
    wep_ = reinterpret_cast<decltype(&::WEP)>(::dlsym(library, "WEP"));
    MPU_USE_LIBRARY();

    messages_.noteOn = platform::RegisterWindowMessage(SV30NOTEON);
    messages_.allOff = platform::RegisterWindowMessage(SV30ALLOFF);
    messages_.patch = platform::RegisterWindowMessage(SV30PATCH);
    messages_.pedal = platform::RegisterWindowMessage(SV30PEDAL);
    messages_.pitch = platform::RegisterWindowMessage(SV30PITCH);
    messages_.device = platform::RegisterWindowMessage(SV30DEVICE);
    return 0;
}

void DriverTable::Unbind() {
    if (library_ == nullptr) {
        return;
    }
    MPU_UNUSE_LIBRARY();
    if (wep_ != nullptr) {
        wep_();
    }
    clearEntries();
    ::dlclose(library_);
    library_ = nullptr;
    wep_ = nullptr;
    messages_ = {};
}

void DriverTable::clearEntries() {
    for (const EntryName& entry : kEntryNames) {
        setOrdinal(entry.ordinal, nullptr);
    }
}

void DriverTable::setOrdinal(int ordinal, void* address) {
    // dlsym hands out object pointers; POSIX guarantees they convert to function
    // pointers of the symbol's real type.
    auto as = [address]<typename F>(F& slot) { slot = reinterpret_cast<F>(address); };
    switch (ordinal) {
    case 1:
        as(MPU_RELEASE_RIGHTS);
        break;
    case 2:
        as(MPU_GET_RIGHTS);
        break;
    case 3:
        as(MPU_START_SEQUENCER);
        break;
    case 4:
        as(MPU_STOP_SEQUENCER);
        break;
    case 5:
        as(MPU_CURRENT_TEMPO);
        break;
    case 6:
        as(MPU_SET_TEMPO);
        break;
    case 7:
        as(MPU_PLAY_BUFFER_FULL);
        break;
    case 8:
        as(MPU_PUT_EVENT);
        break;
    case 9:
        as(MPU_PRESENT);
        break;
    case 10:
        as(MPU_CONDUCT_BUFFER_FULL);
        break;
    case 11:
        as(MPU_PUT_CONDUCT);
        break;
    case 12:
        as(MPU_DONE_PLAYING);
        break;
    case 13:
        as(MPU_CURRENT_TIME);
        break;
    case 14:
        as(MPU_GET_RECORD_DATA);
        break;
    case 15:
        as(MPU_SET_REAL_TIME_FLAGS);
        break;
    case 16:
        as(MPU_SEND_3_BYTES);
        break;
    case 17:
        as(MPU_SET_METRONOME);
        break;
    case 18:
        as(MPU_SET_MIDI_THRU);
        break;
    case 19:
        as(MPU_GET_DEVICE_CAPS);
        break;
    case 20:
        as(MPU_USE_LIBRARY);
        break;
    case 21:
        as(MPU_UNUSE_LIBRARY);
        break;
    case 22:
        as(MPU_EXTRA_FUNCTION);
        break;
    default:
        break;
    }
}

} // namespace drivers
